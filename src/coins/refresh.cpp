#include "coins/refresh.h"

#include <algorithm>

#include "base/clock.h"
#include "base/held.h"
#include "chain/spent_set.h"
#include "coins/change_coins.h"
#include "coins/own_addresses.h"
#include "net/ord_cache.h"
#include "net/utxo_cache.h"
#include "wallet/wallet_load.h"

namespace {

// Which wallet a fetch was made for, to tell after the unlocked fetch whether it still holds.
struct WalletMark {
    std::string file_key;
    uint32_t generation = 0;
};

WalletMark wallet_mark()
{
    return {ov_kelvo_wallet_file_key(), ov_kelvo_wallet_generation.load()};
}

bool same_wallet_after_fetch(const WalletMark& before)
{
    if (!ov_kelvo_wallet_load()) return false;
    const WalletMark now = wallet_mark();
    return now.file_key == before.file_key && now.generation == before.generation;
}

std::vector<OvKelvoUtxo> unspent_only(std::vector<OvKelvoUtxo> coins)
{
    coins.erase(std::remove_if(coins.begin(), coins.end(),
                               [](const OvKelvoUtxo& c) { return ov_kelvo_outpoint_spent(c.txid, c.vout); }),
                coins.end());
    return coins;
}

bool ord_entry_held(const std::string& address)
{
    return std::any_of(ov_kelvo_ord_set_cache.begin(), ov_kelvo_ord_set_cache.end(),
                       [&](const OvKelvoOrdSetEntry& e) { return e.address == address; });
}

// An item fetched without ordinals tells nothing about them: a set the index gave earlier keeps
// naming its outpoints, and the mark keeps every 1-sat coin out of fee funding for a while.
void merge_ordinals(const RefreshItem& item)
{
    if (item.ordinals_ok || !ord_entry_held(item.address)) {
        ov_kelvo_ord_cache_put(item.address, item.ord_outpoints, item.ordinals_ok);
        return;
    }
    ov_kelvo_ord_incomplete_mark.set = true;
    ov_kelvo_ord_incomplete_mark.at = ov_kelvo_steady_ns();
}

void merge_item(const RefreshItem& item)
{
    if (item.ok) {
        ov_kelvo_unmark_spent(item.coins, false);
        if (item.complete) prune_change_coins(item.address, item.coins, true);
    }
    ov_kelvo_utxo_cache_put(item.address, unspent_only(item.coins), item.ok, !item.complete,
                            item.ok && item.drop_mempool_spends, item.balance);
    merge_ordinals(item);
}

// The sync's answer once the items are merged: false only when no address answered.
bool fetch_outcome(const std::vector<RefreshItem>& items, std::string& error)
{
    const auto failed = std::find_if(items.begin(), items.end(), [](const RefreshItem& i) { return !i.ok; });
    if (failed == items.end()) return true;
    const bool any_ok = std::any_of(items.begin(), items.end(), [](const RefreshItem& i) { return i.ok; });
    const std::string reason = failed->error.empty() ? "no answer" : failed->error;
    if (any_ok) {
        error = reason;  // the pay flow words it; the coins that did answer are merged
        return true;
    }
    error = "could not reach the chain service: " + reason;
    return false;
}

} // namespace

void merge_refresh_items(std::vector<RefreshItem>& items)
{
    load_change_coins();
    for (const RefreshItem& item : items) merge_item(item);
}

bool ov_kelvo_sync_utxos(std::unique_lock<std::recursive_mutex>& lock, std::string& error)
{
    error.clear();
    if (!ov_kelvo_wallet_load()) {
        error = "no wallet";
        return false;
    }
    std::vector<std::string> addresses;
    ov_kelvo_own_addresses(addresses);
    const WalletMark before = wallet_mark();
    std::vector<RefreshItem> items;
    for (const std::string& address : addresses)
        if (!ov_kelvo_utxo_cache_fresh(address)) items.push_back(ov_kelvo_refresh_item(address));
    if (items.empty()) return true;

    lock.unlock();  // the caller's one hold: other threads may use the wallet during the fetch
    run_refresh_items(items, false, before.generation);
    lock.lock();
    if (!same_wallet_after_fetch(before)) {
        error = "wallet changed.";
        return false;
    }
    merge_refresh_items(items);
    return fetch_outcome(items, error);
}

void force_refresh_all(std::unique_lock<std::recursive_mutex>& lock)
{
    if (!ov_kelvo_wallet_load()) return;  // no addresses to ask for
    std::vector<std::string> addresses;
    ov_kelvo_own_addresses(addresses);
    const WalletMark before = wallet_mark();
    std::vector<std::vector<OvKelvoUtxo>> lists(addresses.size());
    std::vector<char> answered(addresses.size(), 0);

    lock.unlock();
    for (size_t i = 0; i < addresses.size(); ++i) answered[i] = gorilla_unspent_utxos(addresses[i], lists[i]);
    lock.lock();
    if (!same_wallet_after_fetch(before)) return;
    for (size_t i = 0; i < addresses.size(); ++i) {
        if (!answered[i]) continue;
        ov_kelvo_unmark_spent(lists[i], false);
        if (lists[i].empty()) continue;
        ov_kelvo_utxo_cache_put(addresses[i], lists[i], true, true, false, -1);
        prune_change_coins(addresses[i], lists[i], true);
    }
}
