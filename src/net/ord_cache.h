// The ordinal-outpoint cache: per address, the outpoints that the 1Sat index names as holding
// an inscription or a token, and the tests that keep such coins out of fee funding.
//
// Rules of the two tests (a coin that the tests call an ordinal is never spent as fee):
// - An outpoint that any stored set names (any address, any age, complete or not, either txid
//   byte order) is an ordinal: an output that once carried an inscription always does.
//   This is deliberately stricter than asking only the coin's own fresh set in the byte order
//   the index wrote: a wrong "ordinal" leaves one coin out of a payment, a wrong "spendable"
//   burns an inscription or a token as fee money. Keep it so.
// - Otherwise a coin of more than 1 satoshi is not an ordinal.
// - A 1-satoshi coin is an ordinal unless a fresh (stored less than 20 s ago), complete set of
//   its own address leaves it out, and no incomplete answer was stored in the last 20 s.
// - ov_kelvo_is_ord_utxo_any learns the coin's address from the coin cache: the addresses whose
//   coin-cache entries (any age) list the outpoint. A coin that no entry lists, or that some
//   listing address has no fresh complete set for, is an ordinal when it holds 1 satoshi.
#pragma once

#include "chain/utxo.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct OvKelvoOrdSetEntry {
    std::string address;                      // compared exactly
    std::unordered_set<std::string> outpoints;  // outpoint keys as the index wrote the txid
    bool complete = false;                    // the index answered in full
    int64_t fetched_at = 0;                   // steady-clock ns of the store
};

// Moment of the latest store of an incomplete answer; while set and less than 20 s old every
// 1-satoshi coin of every address is an ordinal.
struct OvKelvoOrdIncompleteMark {
    bool set = false;
    int64_t at = 0;
};

// At most one entry per address; a store removes the old one and appends the new one.
// Guarded by ov_kelvo_state_lock.
extern std::vector<OvKelvoOrdSetEntry> ov_kelvo_ord_set_cache;
// Guarded by ov_kelvo_state_lock.
extern OvKelvoOrdIncompleteMark ov_kelvo_ord_incomplete_mark;

// How long a stored set decides for its address, and how long the incomplete mark holds.
constexpr int64_t kOvKelvoOrdFreshNs = 20'000'000'000;

// Replaces the address's entry with the set stamped now; an incomplete set arms the
// incomplete mark. Caller holds ov_kelvo_state_lock.
void ov_kelvo_ord_cache_put(const std::string& address, const std::unordered_set<std::string>& outpoints,
                            bool complete);
// True when the coin of this address must stay out of fee funding (rules above).
// Caller holds ov_kelvo_state_lock.
bool ov_kelvo_is_ord_utxo(const std::string& address, const OvKelvoUtxo& coin);
// The same test for a coin whose address is not at hand (rules above).
// Caller holds ov_kelvo_state_lock.
bool ov_kelvo_is_ord_utxo_any(const OvKelvoUtxo& coin);
// Empties the coin cache and the ordinal cache and clears the incomplete mark (wallet wipe).
// Caller holds ov_kelvo_state_lock.
void ov_kelvo_clear_addr_caches();
