/*
 * Stores each address's coin list in one global vector that is searched linearly. Fetched coins
 * are merged with still-unspent old ones and with the wallet's unspent pending change. A fetch
 * result goes through ov_kelvo_utxo_cache_put, while cache_add_utxo and prune_spent_cache_coins
 * edit lists locally and leave the entry incomplete, so ov_kelvo_utxo_cache_fresh turns false
 * until the next complete store. Every function expects the caller to hold ov_kelvo_state_lock.
 */
#include "net/utxo_cache.h"

#include "base/clock.h"
#include "base/held.h"
#include "chain/address.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"

#include <algorithm>

std::vector<OvKelvoUtxoCacheEntry> ov_kelvo_utxo_cache;

namespace {

// Returns a pointer into ov_kelvo_utxo_cache, which a later push_back may invalidate; the callers
// here append only when it is null.
OvKelvoUtxoCacheEntry* find_entry(const std::string& address)
{
    for (OvKelvoUtxoCacheEntry& e : ov_kelvo_utxo_cache)
        if (e.address == address) return &e;
    return nullptr;
}

bool holds_outpoint(const std::vector<OvKelvoUtxo>& coins, const std::string& txid, int32_t vout)
{
    for (const OvKelvoUtxo& c : coins)
        if (ov_kelvo_same_txid_vout(c.txid, c.vout, txid, vout)) return true;
    return false;
}

// Pending change coins of the wallet that pay this address and are neither spent nor listed.
void add_change_coins(const std::string& address, std::vector<OvKelvoUtxo>& coins)
{
    std::array<uint8_t, 20> hash{};
    bool decoded = false;
    bool tried = false;
    for (const ChangeCoin& change : ov_kelvo_change_coins) {
        if (ov_kelvo_outpoint_spent(change.txid, change.vout)) continue;
        if (holds_outpoint(coins, change.txid, change.vout)) continue;
        // The address is decoded at most once, and only when some change coin survives the spent
        // and duplicate checks; an address that fails to decode takes no change coins.
        if (!tried) {
            decoded = ov_kelvo_address_decode(address, hash);
            tried = true;
        }
        if (!decoded || hash != change.key_hash) continue;
        OvKelvoUtxo coin;
        coin.txid = change.txid;
        coin.vout = change.vout;
        coin.satoshis = change.sats;
        coin.height = change.height;
        coins.push_back(coin);
    }
}

} // namespace

void ov_kelvo_utxo_cache_put(const std::string& address, const std::vector<OvKelvoUtxo>& coins, bool store,
                             bool keep_old, bool complete, int64_t balance)
{
    OvKelvoUtxoCacheEntry* entry = find_entry(address);
    if (!store) {
        // A failed fetch never throws away what an earlier fetch found.
        if (entry) return;
        // The added entry keeps valid false, complete false and balance -1, so it never counts as
        // fresh.
        OvKelvoUtxoCacheEntry fresh;
        fresh.address = address;
        fresh.coins = coins;
        fresh.fetched_at = ov_kelvo_steady_ns();
        ov_kelvo_utxo_cache.push_back(std::move(fresh));
        return;
    }
    std::vector<OvKelvoUtxo> list = coins;
    if (keep_old && entry) {
        // Old unspent coins that the new list lacks are appended after the fetched ones.
        for (const OvKelvoUtxo& old : entry->coins) {
            if (ov_kelvo_outpoint_spent(old.txid, old.vout)) continue;
            if (holds_outpoint(list, old.txid, old.vout)) continue;
            list.push_back(old);
        }
    }
    // Change coins are added after the merge, so they are checked for duplicates against both
    // fetched and kept coins.
    add_change_coins(address, list);
    int64_t now = ov_kelvo_steady_ns();
    if (entry) {
        entry->coins = std::move(list);
        entry->fetched_at = now;
        entry->valid = true;
        entry->complete = complete;
        if (balance >= 0) entry->balance = balance;
        return;
    }
    OvKelvoUtxoCacheEntry fresh;
    fresh.address = address;
    fresh.coins = std::move(list);
    fresh.fetched_at = now;
    fresh.valid = true;
    fresh.complete = complete;
    // A new entry takes the balance as given, so -1 still means none was fetched.
    fresh.balance = balance;
    ov_kelvo_utxo_cache.push_back(std::move(fresh));
}

bool ov_kelvo_utxo_cache_fresh(const std::string& address)
{
    int64_t now = ov_kelvo_steady_ns();
    const OvKelvoUtxoCacheEntry* entry = find_entry(address);
    // Example: stored at 100 s and asked at 108 s, the 8 s difference is not below the limit, so
    // the entry is not fresh.
    return entry && entry->valid && entry->complete && now - entry->fetched_at < kOvKelvoUtxoFreshNs;
}

void cache_add_utxo(const std::string& address, const OvKelvoUtxo& coin)
{
    if (address.empty() || !ov_kelvo_is_hex64(coin.txid)) return;
    int64_t now = ov_kelvo_steady_ns();
    OvKelvoUtxoCacheEntry* entry = find_entry(address);
    if (!entry) {
        OvKelvoUtxoCacheEntry fresh;
        fresh.address = address;
        fresh.coins.push_back(coin);
        fresh.fetched_at = now;
        fresh.valid = true;
        ov_kelvo_utxo_cache.push_back(std::move(fresh));
        return;
    }
    if (!holds_outpoint(entry->coins, coin.txid, coin.vout)) entry->coins.push_back(coin);
    // The stamp is renewed but complete is cleared, so a lookup still calls for a full fetch.
    entry->fetched_at = now;
    entry->valid = true;
    entry->complete = false;
}

void prune_spent_cache_coins()
{
    for (OvKelvoUtxoCacheEntry& entry : ov_kelvo_utxo_cache) {
        auto spent = [](const OvKelvoUtxo& c) { return ov_kelvo_outpoint_spent(c.txid, c.vout); };
        entry.coins.erase(std::remove_if(entry.coins.begin(), entry.coins.end(), spent), entry.coins.end());
        entry.complete = false;
    }
}
