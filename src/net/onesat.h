// 1Sat ordinals index client: which unspent outputs of an address carry an inscription or a
// token, so that coin selection never spends them as fee money. Keeps no state; runs on the
// coin refresh's worker threads without any lock.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>

// Outpoint keys ("txid:vout", lower-case txid as the index wrote it) of the address's unspent
// outputs with an origin, and of its unspent token outputs; the set is emptied first. True
// only when both listings were read to their last (short) page and every output with an
// origin had a usable "txid" and "vout"; a partial set stays on false (an unusable element
// does not stop the reading of the others).
bool ov_kelvo_ord_outpoints(const std::string& address, std::unordered_set<std::string>& outpoints);
// Adds the outpoint keys of one listing page (the txo listing, or the token listing when
// tokens) to outpoints; items is the page's element count; an element whose outpoint cannot
// be read clears elements_read. False when the body is not a JSON array. No network.
bool ov_kelvo_onesat_read_page(const std::string& body, bool tokens, std::unordered_set<std::string>& outpoints,
                               size_t& items, bool& elements_read);
