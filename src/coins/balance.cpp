/*
 * Works out the wallet's spendable balance from the coin caches and keeps the figure the header
 * shows. spendable_balance starts from the main address's cache entry and adds coins on own
 * house-oracle addresses and such change coins. Every coin it walks passes count_spendable_coin,
 * whose seen set drops an outpoint met again in either txid byte order. smooth_balance stores a
 * fresh figure in the cached balance, the face file and the held view. ov_kelvo_display_balance
 * reads the figure back for the header and falls back to the face file.
 */
#include "coins/balance.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/data_dir.h"
#include "base/held.h"
#include "base/held_view.h"
#include "base/hooks.h"
#include "base/secure.h"
#include "chain/address.h"
#include "chain/json_text.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "chain/utxo.h"
#include "coins/own_addresses.h"
#include "net/ord_cache.h"
#include "net/utxo_cache.h"
#include "platform/platform.h"
#include "wallet/file_io.h"
#include "wallet/json_io.h"
#include "wallet/wallet_keys.h"
#include "wallet/wallet_meta.h"

using nlohmann::json;

namespace {

constexpr int64_t kHouseCoinFloorSats = 1000;

// Only the found or not-found answer is used; the key, public key and hash it fills are discarded.
bool wallet_holds_key(const std::string& address)
{
    std::string priv, pub;
    OvHash160 key_hash{};
    OvWipeStrings wipe{{&priv}};
    return find_key_for_address(address, priv, pub, key_hash);
}

bool own_house_address(const std::string& address)
{
    return ov_kelvo_is_house_oracle(address) && wallet_holds_key(address);
}

// First cache entry for the main address, or nullptr; the caller checks valid.
const OvKelvoUtxoCacheEntry* main_entry()
{
    for (const OvKelvoUtxoCacheEntry& entry : ov_kelvo_utxo_cache)
        if (entry.address == ov_kelvo_main_address) return &entry;
    return nullptr;
}

// The main address is skipped here because spendable_balance counts it on its own; a 999-sat coin
// on an own oracle address adds nothing.
void count_house_entries(std::unordered_set<std::string>& seen, int64_t& sum)
{
    for (const OvKelvoUtxoCacheEntry& entry : ov_kelvo_utxo_cache) {
        if (!entry.valid || entry.address.empty() || entry.address == ov_kelvo_main_address) continue;
        if (!own_house_address(entry.address)) continue;
        for (const OvKelvoUtxo& coin : entry.coins)
            if (coin.satoshis >= kHouseCoinFloorSats) count_spendable_coin(seen, sum, coin, entry.address);
    }
}

// Change paying the main key hash is skipped, as the main address is counted apart; when the main
// address does not decode, no change coin is skipped on that ground.
void count_house_change(std::unordered_set<std::string>& seen, int64_t& sum)
{
    OvHash160 main_hash{};
    const bool main_decodes = ov_kelvo_address_decode(ov_kelvo_main_address, main_hash);
    for (const ChangeCoin& change : ov_kelvo_change_coins) {
        if ((main_decodes && change.key_hash == main_hash) || change.sats < kHouseCoinFloorSats) continue;
        const std::string address = ov_kelvo_address_from_hash160(change.key_hash);
        if (!own_house_address(address)) continue;
        count_spendable_coin(seen, sum, OvKelvoUtxo{change.txid, change.vout, change.sats, change.height}, address);
    }
}

// The header figure, worked out with the lock held: the cached balance of the held main
// address, else the face file of the bound wallet's address.
int64_t display_balance_locked()
{
    std::string address, paymail;
    bool hd = false;
    // -1 when no wallet is bound or its address is empty.
    if (!ov_kelvo_wallet_info(address, paymail, hd) || address.empty()) return -1;
    // The cached figure is used only when the held main address is the bound wallet's, so another
    // wallet's figure is never shown.
    if (ov_kelvo_cached_balance >= 0 && ov_kelvo_main_address == address) return ov_kelvo_cached_balance;
    return load_balance_face(address);
}

} // namespace

void count_spendable_coin(std::unordered_set<std::string>& seen, int64_t& sum, const OvKelvoUtxo& coin,
                          const std::string& address)
{
    if (ov_kelvo_outpoint_spent(coin.txid, coin.vout)) return;
    const bool ordinal = address.empty() ? ov_kelvo_is_ord_utxo_any(coin) : ov_kelvo_is_ord_utxo(address, coin);
    if (ordinal) return;
    // The outpoint is marked in both byte orders, so the same coin listed elsewhere with its txid
    // reversed fails this insert and is not added twice.
    if (!seen.insert(ov_kelvo_outpoint_key(coin.txid, coin.vout)).second) return;
    const std::string reversed = ov_kelvo_txid_reversed(coin.txid);
    if (!reversed.empty()) seen.insert(ov_kelvo_outpoint_key(reversed, coin.vout));
    sum += coin.satoshis;
}

int64_t spendable_balance()
{
    int64_t sum = 0;
    std::unordered_set<std::string> seen;
    const OvKelvoUtxoCacheEntry* main = main_entry();
    const bool have_main = main != nullptr && main->valid;
    // When the explorer balance is known, the main coins are not walked, so seen holds none of
    // them and only the house coins are deduplicated among themselves.
    if (have_main && main->balance >= 0) {
        sum += main->balance;
    } else if (have_main) {
        for (const OvKelvoUtxo& coin : main->coins) count_spendable_coin(seen, sum, coin, main->address);
    }
    count_house_entries(seen, sum);
    count_house_change(seen, sum);
    // -1 means unknown only with no valid main entry and nothing counted; a valid main entry
    // holding nothing gives 0.
    return !have_main && sum == 0 ? -1 : sum;
}

int64_t ov_kelvo_display_balance()
{
    // try_to_lock keeps the window thread from blocking behind a worker.
    std::unique_lock<std::recursive_mutex> hold(ov_kelvo_state_lock, std::try_to_lock);
    const auto view = ov_kelvo_held_view();
    if (!hold.owns_lock()) return view->display_balance;  // a worker holds it across a request
    // The snapshot counts as current only when generation, wallet id and main address all match;
    // otherwise the figure is recomputed.
    const bool view_current = view->generation == ov_kelvo_wallet_generation.load() &&
                              view->wallet_id == ov_kelvo_wallet_id && view->main_address == ov_kelvo_main_address;
    // The face file is read once per wallet and address; the cached figure is always at hand.
    if (view_current && view->display_settled && ov_kelvo_cached_balance < 0) return view->display_balance;
    const int64_t balance = display_balance_locked();
    ov_kelvo_held_view_set_display(balance);
    return balance;
}

int64_t smooth_balance(int64_t balance, int64_t spent)
{
    if (balance < 0) return balance;
    if (ov_kelvo_cached_balance >= 0 && spent > 0) {
        // With cached 50000 and spent 10000 the floor is 40000: a fresh 30000, below 32000, is
        // raised to 40000, while 33000 is kept.
        const int64_t floor = std::max<int64_t>(0, ov_kelvo_cached_balance - spent);
        if (balance < floor - kOvKelvoBalanceSlackSats) balance = floor;
    }
    ov_kelvo_cached_balance = balance;
    save_balance_face(balance);
    ov_kelvo_held_view_set_display(balance);
    return balance;
}

void log_balance_event(int64_t spent)
{
    // Returns before recomputing, so on a terminal nothing is smoothed or stored.
    if (ov_platform_stdout_is_terminal()) return;
    const int64_t balance = smooth_balance(spendable_balance(), spent);
    ov_kelvo_emit_log(ov_kelvo_balance_line(balance, ov_kelvo_wallet_id));
}

std::string balance_face_path()
{
    return ov_base_dir() + "/tx_hist/" + ov_kelvo_wallet_file_key() + "_face.json";
}

void save_balance_face(int64_t sats)
{
    if (sats < 0 || ov_kelvo_main_address.empty()) return;
    ov_platform_create_dirs(ov_base_dir() + "/tx_hist");
    const json face = {{"address", ov_kelvo_main_address}, {"sats", sats}};
    ov_kelvo_write_file(balance_face_path(), face.dump());
}

int64_t load_balance_face(const std::string& address)
{
    if (address.empty()) return -1;
    std::string text;
    json face;
    if (!ov_kelvo_read_file(balance_face_path(), text) || !ov_json_parse_whole(text, face) || !face.is_object())
        return -1;
    if (ov_json_text(face, "address") != address) return -1;
    auto sats = face.find("sats");
    // get<int64_t> is reached only for integers in range; a larger unsigned value is rejected
    // first, and any negative figure becomes -1.
    if (sats == face.end() || !sats->is_number_integer()) return -1;  // a fraction is not taken
    if (sats->is_number_unsigned() && sats->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return -1;
    return std::max<int64_t>(-1, sats->get<int64_t>());
}
