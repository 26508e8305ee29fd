#include "wallet/wallet_wipe.h"

#include "base/held.h"
#include "base/held_view.h"
#include "base/secure.h"
#include "chain/keys.h"
#include "chain/spent_set.h"
#include "net/ord_cache.h"

namespace {

// What the program learned about the wallet beyond its file: the balance and the gap scan.
void wipe_learned()
{
    ov_kelvo_cached_balance = -1;
    // The gap scan reads and raises this only while it also holds ov_kelvo_state_lock, so
    // the wipe may reset it under that lock alone (taking the scan mutex here would invert
    // the lock order).
    ov_kelvo_gap_scan_next = 0;
}

void wipe_coin_state()
{
    ov_kelvo_spent_set.clear();  // the file and the grace stamps stay: they outlive the wallet
    // A change coin carries the private key that spends it.
    for (ChangeCoin& coin : ov_kelvo_change_coins) ov_kelvo_secure_clear(coin.priv_hex);
    ov_kelvo_change_coins.clear();
    ov_kelvo_last_broadcast_txid.clear();
    ov_kelvo_last_broadcast_at = 0;
    ov_kelvo_clear_addr_caches();
}

} // namespace

void ov_kelvo_clear_wallet_content()
{
    ov_kelvo_secure_clear(ov_kelvo_mnemonic);
    ov_kelvo_hd = false;
    ov_kelvo_backup = false;
    // Seed, master key and chain code, and the chain-level nodes derived from them.
    ov_kelvo_seed_cache_clear();
    ov_kelvo_identity_pub.clear();
    ov_kelvo_identity_address.clear();
    ov_kelvo_paymail_alias.clear();
    ov_kelvo_ord_avatar.clear();
    ov_kelvo_owned_ords.clear();
    ov_kelvo_contacts.clear();
    ov_kelvo_recv = {};
}

void ov_kelvo_clear_loaded_wallet()
{
    ov_kelvo_secure_clear(ov_kelvo_main_priv);
    ov_kelvo_main_pub.clear();
    ov_kelvo_main_address.clear();
    ov_kelvo_clear_wallet_content();
    ov_kelvo_show_index = 0;
}

void ov_kelvo_wipe_held_wallet()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);  // the caller's; cheap to re-take
    ov_kelvo_clear_loaded_wallet();
    wipe_learned();
    wipe_coin_state();
    // Last, so a scan that sees the new generation also sees the emptied state.
    ov_kelvo_wallet_generation.fetch_add(1);
    ov_kelvo_held_view_publish();
}
