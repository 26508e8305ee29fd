// The transaction ids of an address's history on the explorer, for the ordinals inventory.
#pragma once

#include <string>
#include <unordered_set>
#include <vector>

// Adds up to limit txids (64 characters) of the address's history at the path suffix
// ("/unconfirmed/history", "/confirmed/history", "/history"), the answer's last first, each
// once across calls sharing seen. Nothing when the list is full or the request fails (25 s).
// No lock.
void ov_kelvo_address_history(const std::string& address, const std::string& suffix, int limit,
                              std::vector<std::string>& txids, std::unordered_set<std::string>& seen);
// The same from an answer body already in hand. No network.
void ov_kelvo_address_history_from(const std::string& body, int limit, std::vector<std::string>& txids,
                                   std::unordered_set<std::string>& seen);
