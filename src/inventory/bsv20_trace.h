// Following one BSV-20 token output forward through its spends on the explorer, to the
// unspent token outputs that now pay one of the wallet's addresses. Used by the token-trace
// workers when the 1Sat index gave no token balances; shares nothing but the explorer caches.
#pragma once

#include "base/held.h"

#include <cstdint>
#include <string>
#include <vector>

// Most outpoints one trace visits.
constexpr int OV_KELVO_TRACE_MAX = 48;

// Appends one LocalOrd (type "application/bsv-20") per unspent token output found at a wallet
// address. Stops early when generation is not 0 and the wallet generation moved. Nothing for a
// start shorter than 66 characters or an empty address list. Any thread, no lock held.
void ov_kelvo_trace_bsv20(const std::string& start, const std::vector<std::string>& wallet_addresses,
                          std::vector<LocalOrd>& out, bool follow_token_id, uint32_t generation);
