// The per-address coin cache: the coin list the chain services last gave for each of the
// wallet's addresses, plus the wallet's own pending change coins that pay the address.
#pragma once

#include "chain/utxo.h"

#include <cstdint>
#include <string>
#include <vector>

struct OvKelvoUtxoCacheEntry {
    std::string address;             // P2PKH address, compared exactly
    std::vector<OvKelvoUtxo> coins;  // in the order stored
    int64_t fetched_at = 0;          // steady-clock ns of the last store
    bool valid = false;              // holds a list from a successful fetch
    bool complete = false;           // a full list that may stand in for a new fetch
    int64_t balance = -1;            // satoshis from the balance query; -1 when none fetched
};

// At most one entry per address, in the order addresses were first stored. Emptied only by
// ov_kelvo_clear_addr_caches. Guarded by ov_kelvo_state_lock.
extern std::vector<OvKelvoUtxoCacheEntry> ov_kelvo_utxo_cache;

// A complete entry counts as fresh for this long after its store.
constexpr int64_t kOvKelvoUtxoFreshNs = 8'000'000'000;

// Stores a fetch result. store false (failed fetch) keeps an existing entry untouched or adds
// a not-valid one; store true replaces the coins (keeping old unspent ones when keep_old) and
// adds unspent pending change coins paying the address; a negative balance keeps the cached
// one. Caller holds ov_kelvo_state_lock.
void ov_kelvo_utxo_cache_put(const std::string& address, const std::vector<OvKelvoUtxo>& coins, bool store,
                             bool keep_old, bool complete, int64_t balance);
// True when the address's entry is valid, complete and stored less than 8 s ago.
// Caller holds ov_kelvo_state_lock.
bool ov_kelvo_utxo_cache_fresh(const std::string& address);
// Adds one coin (64-hex txid) to the address's entry unless it is there in either byte order;
// the entry becomes valid and incomplete. Caller holds ov_kelvo_state_lock.
void cache_add_utxo(const std::string& address, const OvKelvoUtxo& coin);
// Drops spent coins from every entry and marks every entry incomplete.
// Caller holds ov_kelvo_state_lock.
void prune_spent_cache_coins();
