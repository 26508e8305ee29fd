/*
 * Holds, per address, the outpoint sets the ordinal index returned, and answers whether a coin
 * must stay out of fee funding. ov_kelvo_ord_cache_put replaces the address's entry and, for an
 * incomplete answer, arms the shared mark. Both tests first search every stored set, then settle
 * 1-satoshi coins by the mark and by fresh complete sets; the _any form finds the coin's addresses
 * in the coin cache. All state is global and is touched only under the caller's lock.
 */
#include "net/ord_cache.h"

#include "base/clock.h"
#include "chain/outpoint.h"
#include "net/utxo_cache.h"

#include <algorithm>

std::vector<OvKelvoOrdSetEntry> ov_kelvo_ord_set_cache;
OvKelvoOrdIncompleteMark ov_kelvo_ord_incomplete_mark;

namespace {

bool fresh(int64_t stamp, int64_t now)
{
    // The comparison is strict: a set stamped at 0 is still fresh at 19'999'999'999 ns and stale
    // at 20'000'000'000 ns.
    return now - stamp < kOvKelvoOrdFreshNs;
}

bool mark_active(int64_t now)
{
    // The flag is tested first because clearing the caches resets only the flag, so a recent stamp
    // alone does not arm the mark.
    return ov_kelvo_ord_incomplete_mark.set && fresh(ov_kelvo_ord_incomplete_mark.at, now);
}

// True when any stored set names the outpoint, in either txid byte order.
bool named_by_any_set(const OvKelvoUtxo& coin)
{
    for (const OvKelvoOrdSetEntry& e : ov_kelvo_ord_set_cache)
        if (ov_kelvo_keys_hold_outpoint(e.outpoints, coin.txid, coin.vout)) return true;
    return false;
}

// True when a fresh, complete set of the address exists (so its absence of a coin means
// the coin carries nothing).
bool fresh_complete_set(const std::string& address, int64_t now)
{
    // The first fresh entry for the address decides. Because each address has at most one entry, a
    // stale entry gives false.
    for (const OvKelvoOrdSetEntry& e : ov_kelvo_ord_set_cache)
        if (e.address == address && fresh(e.fetched_at, now)) return e.complete;
    return false;
}

// Addresses whose coin-cache entries list the coin (an outpoint pays one fixed script, so
// even an old entry names its address correctly).
std::vector<std::string> coin_addresses(const OvKelvoUtxo& coin)
{
    std::vector<std::string> found;
    for (const OvKelvoUtxoCacheEntry& entry : ov_kelvo_utxo_cache)
        for (const OvKelvoUtxo& c : entry.coins)
            if (ov_kelvo_same_txid_vout(c.txid, c.vout, coin.txid, coin.vout)) {
                found.push_back(entry.address);
                break;
            }
    return found;
}

} // namespace

void ov_kelvo_ord_cache_put(const std::string& address, const std::unordered_set<std::string>& outpoints,
                            bool complete)
{
    int64_t now = ov_kelvo_steady_ns();
    auto same = [&](const OvKelvoOrdSetEntry& e) { return e.address == address; };
    ov_kelvo_ord_set_cache.erase(std::remove_if(ov_kelvo_ord_set_cache.begin(), ov_kelvo_ord_set_cache.end(), same),
                                 ov_kelvo_ord_set_cache.end());
    OvKelvoOrdSetEntry entry;
    entry.address = address;
    entry.outpoints = outpoints;
    entry.complete = complete;
    entry.fetched_at = now;
    ov_kelvo_ord_set_cache.push_back(std::move(entry));
    // A complete store never disarms the mark; it lapses only after 20 s or through
    // ov_kelvo_clear_addr_caches.
    if (!complete) {
        ov_kelvo_ord_incomplete_mark.set = true;
        ov_kelvo_ord_incomplete_mark.at = now;
    }
}

bool ov_kelvo_is_ord_utxo(const std::string& address, const OvKelvoUtxo& coin)
{
    int64_t now = ov_kelvo_steady_ns();
    if (named_by_any_set(coin)) return true;
    if (coin.satoshis != 1) return false;
    if (mark_active(now)) return true;
    return !fresh_complete_set(address, now);
}

bool ov_kelvo_is_ord_utxo_any(const OvKelvoUtxo& coin)
{
    int64_t now = ov_kelvo_steady_ns();
    if (named_by_any_set(coin)) return true;
    if (coin.satoshis != 1) return false;
    if (mark_active(now)) return true;
    std::vector<std::string> addresses = coin_addresses(coin);
    if (addresses.empty()) return true;
    for (const std::string& address : addresses)
        if (!fresh_complete_set(address, now)) return true;
    return false;
}

void ov_kelvo_clear_addr_caches()
{
    ov_kelvo_utxo_cache.clear();
    ov_kelvo_ord_set_cache.clear();
    ov_kelvo_ord_incomplete_mark.set = false;
}
