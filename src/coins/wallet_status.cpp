/*
 * Runs one wallet status pass. Outside quick mode it first scans the receive gap; then it reloads
 * the wallet and its meta under ov_kelvo_state_lock and picks which own addresses to refresh. It
 * drops the lock for the network fetch. Afterwards it relocks and merges the results only when
 * neither the wallet file key nor the wallet generation changed, then stores the balance, emits
 * events and publishes the held-view snapshot. Paymail claim data is copied under the lock, and
 * the claim runs after the final unlock.
 */
#include "coins/wallet_status.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/held.h"
#include "base/hooks.h"
#include "base/settings.h"
#include "chain/spent_set.h"
#include "coins/balance.h"
#include "coins/gap_scan.h"
#include "coins/own_addresses.h"
#include "coins/refresh.h"
#include "net/ord_cache.h"
#include "net/utxo_cache.h"
#include "wallet/label_registry.h"
#include "wallet/paymail.h"
#include "wallet/wallet_keys.h"
#include "wallet/wallet_load.h"
#include "wallet/wallet_meta.h"

namespace {

// What the paymail claim needs, copied under the lock and sent after it is released.
struct ClaimData {
    std::string alias, pubkey, address, avatar, ord_address;
};

bool ord_mark_recent()
{
    const OvKelvoOrdIncompleteMark& mark = ov_kelvo_ord_incomplete_mark;
    // The mark counts only while it is younger than kOvKelvoOrdFreshNs on the steady clock.
    return mark.set && ov_kelvo_steady_ns() - mark.at < kOvKelvoOrdFreshNs;
}

bool ord_entry_recent(const std::string& address)
{
    const int64_t now = ov_kelvo_steady_ns();
    return std::any_of(ov_kelvo_ord_set_cache.begin(), ov_kelvo_ord_set_cache.end(), [&](const OvKelvoOrdSetEntry& e) {
        return e.address == address && now - e.fetched_at < kOvKelvoOrdFreshNs;
    });
}

// The main address is always fetched; another one only outside quick mode, and only when its
// coins or its ordinal data are not current.
bool wants_refresh(const std::string& address, bool quick, bool incomplete_index)
{
    if (address == ov_kelvo_main_address) return true;
    if (quick) return false;
    if (!ov_kelvo_utxo_cache_fresh(address)) return true;
    // A non-main address whose coins are fresh is fetched only when there is no recent
    // incomplete-index mark and no recent ordinal cache entry for it.
    return !(incomplete_index || ord_mark_recent() || ord_entry_recent(address));
}

bool some_entry_valid(const std::vector<std::string>& addresses)
{
    for (const std::string& address : addresses) {
        // Only the first cache entry for each address is tested.
        auto entry = std::find_if(ov_kelvo_utxo_cache.begin(), ov_kelvo_utxo_cache.end(),
                                  [&](const OvKelvoUtxoCacheEntry& e) { return e.address == address; });
        if (entry != ov_kelvo_utxo_cache.end() && entry->valid) return true;
    }
    return false;
}

void emit_paymail_event()
{
    const std::string field =
        ov_kelvo_paymail_alias.empty() ? std::string() : ov_kelvo_paymail_alias + "@" + ov_settings()->paymail_domain;
    ov_kelvo_emit_event(OV_KELVO_EVENT_TAG, "paymail", field);
}

// Balance, events and snapshot once the fetched items are merged. Caller holds the lock.
void finish_status(WalletStatus& status, const std::vector<std::string>& addresses,
                   const std::vector<RefreshItem>& items)
{
    status.refreshed = some_entry_valid(addresses) ||
                       std::any_of(items.begin(), items.end(), [](const RefreshItem& i) { return i.ok; });
    // A negative value means no spendable balance could be worked out: the cached balance is
    // reported and nothing is saved.
    const int64_t spendable = spendable_balance();
    if (spendable >= 0) {
        ov_kelvo_cached_balance = spendable;
        save_balance_face(spendable);
        status.balance = spendable;
    } else {
        status.balance = ov_kelvo_cached_balance;
    }
    status.address = ov_kelvo_main_address;
    status.hd = ov_kelvo_hd;
    // The event shows "-" unless a balance was computed and some address actually refreshed.
    const std::string shown = spendable >= 0 && status.refreshed ? std::to_string(spendable) : "-";
    ov_kelvo_emit_event(OV_KELVO_EVENT_TAG, "status", ov_kelvo_main_address, shown, ov_kelvo_hd ? "hd" : "legacy");
    emit_paymail_event();
    ov_kelvo_held_view_set_status(status);
}

} // namespace

void ov_kelvo_wallet_status(WalletStatus& status, bool quick)
{
    status = WalletStatus{};
    // The gap scan runs before the lock is taken.
    if (!quick) scan_receive_gap();
    std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
    // No wallet: empty status and paymail events, a reset snapshot, and no fetch.
    if (!ov_kelvo_wallet_load()) {
        ov_kelvo_emit_event(OV_KELVO_EVENT_TAG, "status");
        ov_kelvo_emit_event(OV_KELVO_EVENT_TAG, "paymail");
        ov_kelvo_held_view_set_status(status);
        return;
    }
    ov_kelvo_load_wallet_meta();
    ov_kelvo_ensure_paymail(true);
    if (!ov_kelvo_identity_pub.empty()) ov_paymail_set_avatar();

    std::vector<std::string> addresses;
    ov_kelvo_own_addresses(addresses);
    // File key and generation are captured so that a wallet switch during the unlocked fetch can
    // be detected afterwards.
    const std::string file_key = ov_kelvo_wallet_file_key();
    const uint32_t generation = ov_kelvo_wallet_generation.load();
    const bool incomplete_index = ord_mark_recent();
    std::vector<RefreshItem> items;
    for (const std::string& address : addresses)
        if (wants_refresh(address, quick, incomplete_index)) items.push_back(ov_kelvo_refresh_item(address));

    status.loaded = true;
    status.hd = ov_kelvo_hd;
    status.address = ov_kelvo_main_address;
    // Only quick mode with more than one address sets this, and it later skips the paymail claim.
    status.several_addresses = quick && addresses.size() > 1;
    const ClaimData claim{ov_kelvo_paymail_alias, ov_kelvo_identity_pub, ov_kelvo_main_address, ov_kelvo_ord_avatar,
                          ov_kelvo_ordinals_address_unlocked()};

    lock.unlock();  // the fetch runs without the lock; the window thread reads the snapshot
    // The second flag is true only outside quick mode and without a recent incomplete-index mark.
    run_refresh_items(items, !quick && !incomplete_index, generation);
    // If the wallet changed, this returns without relocking: status keeps the fields set so far,
    // and no merge, event or snapshot follows.
    if (ov_kelvo_wallet_generation.load() != generation) return;
    lock.lock();
    // Checked again under the lock, since the wallet may change between the first check and
    // relocking.
    if (ov_kelvo_wallet_file_key() != file_key || ov_kelvo_wallet_generation.load() != generation) return;
    merge_refresh_items(items);
    finish_status(status, addresses, items);
    lock.unlock();

    if (!status.several_addresses)
        ov_kelvo_claim_paymail_if_changed(claim.alias, claim.pubkey, claim.address, claim.avatar, claim.ord_address);
    // Runs on every pass that reaches the end, whether or not the claim was made.
    ov_kelvo_paymail_quota();
}
