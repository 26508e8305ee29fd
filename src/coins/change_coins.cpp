/*
 * Keeps the in-memory list of this wallet's own change outputs consistent with the spent set, the
 * coin cache and a per-wallet JSON snapshot. After a send, record_change_outputs loads the
 * snapshot, marks the inputs spent, drops spent coins, adds new own P2PKH outputs and saves.
 * ingest_tx_outputs adds own outputs of a fetched transaction. prune_change_coins later removes
 * coins that a complete fresh address list no longer shows. Every removal goes through
 * remove_change_coins_if, which wipes the dropped coin's private key.
 */
#include "coins/change_coins.h"

#include "base/clock.h"
#include "base/data_dir.h"
#include "base/hooks.h"
#include "base/secure.h"
#include "base/text.h"
#include "chain/address.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "coins/ledger_file.h"
#include "coins/tx_probe.h"
#include "net/utxo_cache.h"
#include "platform/platform.h"
#include "wallet/json_io.h"
#include "wallet/wallet_keys.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

using nlohmann::json;

namespace {

constexpr size_t kP2pkhSize = 25;

// The key hash of an exact 25-byte P2PKH script.
bool p2pkh_hash(const OvBytes& script, OvHash160& hash)
{
    if (script.size() != kP2pkhSize) return false;
    // This is the standard P2PKH pattern: OP_DUP, OP_HASH160, a 20-byte push, the key hash in
    // bytes 3 to 22, then OP_EQUALVERIFY and OP_CHECKSIG.
    if (script[0] != 0x76 || script[1] != 0xa9 || script[2] != 0x14 || script[23] != 0x88 || script[24] != 0xac)
        return false;
    std::copy(script.begin() + 3, script.begin() + 23, hash.begin());
    return true;
}

bool has_change_coin(const std::string& txid, int32_t vout)
{
    // Each adder checks this before adding, so none of them adds an outpoint that is already
    // listed.
    for (const ChangeCoin& c : ov_kelvo_change_coins)
        if (ov_kelvo_same_txid_vout(c.txid, c.vout, txid, vout)) return true;
    return false;
}

// Removes the coins the test picks, wiping each; the rest keep their order. Returns how many went.
template <typename Drop>
size_t remove_change_coins_if(Drop drop)
{
    // The list is rebuilt and swapped in, keeping the survivors' order. Dropping the second of
    // three coins leaves the first and third in order and returns 1.
    std::vector<ChangeCoin> kept;
    kept.reserve(ov_kelvo_change_coins.size());
    size_t removed = 0;
    for (ChangeCoin& coin : ov_kelvo_change_coins) {
        if (drop(coin)) {
            ov_kelvo_change_coin_wipe(coin);
            ++removed;
            continue;
        }
        kept.push_back(std::move(coin));  // moves the key's buffer; no copy of it is left behind
    }
    ov_kelvo_change_coins.swap(kept);
    return removed;
}

// A coin with the keys of an own address, found by address (the keys move into the coin).
bool coin_with_found_keys(const std::string& address, ChangeCoin& coin)
{
    std::string priv, pub;
    // The guard wipes priv on every exit, including a failed lookup; on success its text has
    // already moved into the coin.
    OvWipeStrings wipe{{&priv}};
    OvHash160 hash{};
    if (!find_key_for_address(address, priv, pub, hash)) return false;
    coin.priv_hex = std::move(priv);
    coin.pub_hex = std::move(pub);
    coin.key_hash = hash;
    return true;
}

// Keys of the first input that pays from the hash with a private key, else those found for the
// hash's address; a coin whose keys are not found keeps empty ones (the gathering then uses the
// main key).
void give_keys(const std::vector<TxInput>& inputs, const OvHash160& hash, ChangeCoin& coin)
{
    coin.key_hash = hash;
    for (const TxInput& in : inputs) {
        // An input with the same key hash and a non-empty private key supplies the keys directly,
        // so no key search is needed.
        if (in.key_hash != hash || in.priv_hex.empty()) continue;
        coin.priv_hex = in.priv_hex;
        coin.pub_hex = in.pub_hex;
        return;
    }
    coin_with_found_keys(ov_kelvo_address_from_hash160(hash), coin);
}

void record_output(const std::vector<TxInput>& inputs, const TxOutput& out, int32_t vout, const std::string& txid,
                   const OvHash160* change_key_hash)
{
    OvHash160 hash{};
    // Zero-value and non-P2PKH outputs are never recorded, and an outpoint that is already listed
    // is not added again.
    if (out.satoshis <= 0 || !p2pkh_hash(out.locking_script, hash)) return;
    if (!is_own_key_hash(hash, inputs, change_key_hash) || has_change_coin(txid, vout)) return;
    ChangeCoin coin;
    coin.txid = txid;
    coin.vout = vout;
    coin.sats = out.satoshis;
    give_keys(inputs, hash, coin);
    ov_kelvo_change_coins.push_back(std::move(coin));
    OvKelvoUtxo cached;
    cached.txid = txid;
    cached.vout = vout;
    cached.satoshis = out.satoshis;
    cached.height = 0;
    cache_add_utxo(address_for_key_hash(hash), cached);
}

bool is_last_broadcast(const std::string& txid)
{
    if (ov_kelvo_last_broadcast_txid.empty()) return false;
    const std::string id = lower_string(txid), last = lower_string(ov_kelvo_last_broadcast_txid);
    // Compares in lowercase, against both the stored and the reversed byte order of the last
    // broadcast.
    return id == last || id == ov_kelvo_txid_reversed(last);
}

// One element of the change file as a coin; false ends the reading (a member of the wrong
// type). skip is set for a coin that is read but not taken.
bool read_file_coin(const json& item, ChangeCoin& coin, std::string& addr, bool& skip)
{
    skip = false;
    if (!ov_json_text_member(item, "txid", coin.txid) || !ov_json_text_member(item, "addr", addr)) return false;
    int64_t vout = -1, sats = 0;
    auto v = item.find("vout"), s = item.find("sats");
    // A vout or sats of the wrong JSON type returns false and stops the whole load. An absent or
    // out-of-range number only sets skip: vout -1 or sats 0 skips the coin, while "vout":"1" ends
    // the reading.
    if ((v != item.end() && !v->is_number()) || (s != item.end() && !s->is_number())) return false;
    const bool vout_ok = v != item.end() && ov_kelvo_json_whole_in(*v, 0, std::numeric_limits<int32_t>::max(), vout);
    const bool sats_ok = s != item.end() && ov_kelvo_json_whole_in(*s, 1, std::numeric_limits<int64_t>::max(), sats);
    skip = !vout_ok || !sats_ok;
    coin.vout = static_cast<int32_t>(vout);
    coin.sats = sats;
    return true;
}

void fresh_outpoint_keys(const std::vector<OvKelvoUtxo>& fresh, std::unordered_set<std::string>& keys)
{
    for (const OvKelvoUtxo& c : fresh) {
        // Both byte orders go in, so a fresh list keeps a coin whose txid is stored the other way
        // round.
        keys.insert(ov_kelvo_outpoint_key(c.txid, c.vout));
        const std::string reversed = ov_kelvo_txid_reversed(c.txid);
        if (!reversed.empty()) keys.insert(ov_kelvo_outpoint_key(reversed, c.vout));
    }
}

} // namespace

void ov_kelvo_change_coin_wipe(ChangeCoin& coin)
{
    ov_wipe(coin.priv_hex);
}

void record_change_outputs(const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs,
                           const std::string& txid, const OvHash160* change_key_hash)
{
    // Loading first merges the file's coins into memory, so the final save, which writes the whole
    // list, keeps coins that were only on disk.
    load_change_coins();
    if (ov_kelvo_is_hex64(txid)) {
        ov_kelvo_last_broadcast_txid = txid;
        ov_kelvo_last_broadcast_at = ov_kelvo_steady_ns();
    }
    // The inputs are marked spent before the removal below, so the change coins this send consumed
    // leave the list and are wiped.
    ov_kelvo_mark_spent_all(ov_kelvo_tx_input_outpoints(inputs));
    prune_spent_cache_coins();
    remove_change_coins_if([](const ChangeCoin& c) { return ov_kelvo_outpoint_spent(c.txid, c.vout); });
    for (size_t j = 0; j < outputs.size(); ++j)
        record_output(inputs, outputs[j], static_cast<int32_t>(j), txid, change_key_hash);
    save_change_coins();
}

bool ingest_tx_outputs(const std::string& txid)
{
    if (!ov_kelvo_is_hex64(txid)) return false;
    OvBytes raw;
    std::string error;
    if (!ov_kelvo_fetch_tx_verified(txid, raw, error)) return false;
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    if (!ov_kelvo_parse_tx(raw, inputs, outputs)) return false;
    bool added = false;
    for (size_t j = 0; j < outputs.size(); ++j) {
        const int32_t vout = static_cast<int32_t>(j);
        OvHash160 hash{};
        if (outputs[j].satoshis <= 0 || !p2pkh_hash(outputs[j].locking_script, hash)) continue;
        if (ov_kelvo_outpoint_spent(txid, vout) || has_change_coin(txid, vout)) continue;
        ChangeCoin coin;
        // Only outputs whose address key is found are taken. Nothing is saved or cached here; a
        // later save_change_coins persists them.
        if (!coin_with_found_keys(ov_kelvo_address_from_hash160(hash), coin)) continue;
        coin.txid = txid;
        coin.vout = vout;
        coin.sats = outputs[j].satoshis;
        ov_kelvo_change_coins.push_back(std::move(coin));
        added = true;
    }
    return added;
}

std::string change_snapshot_path()
{
    return ov_base_dir() + "/ord_snap/" + ov_kelvo_wallet_file_key() + "_change.json";
}

void load_change_coins()
{
    json doc;
    if (ov_kelvo_ledger_read(change_snapshot_path(), true, doc) != OvLedgerRead::ok || !doc.is_object()) return;
    auto list = doc.find("coins");
    if (list == doc.end() || !list->is_array()) return;
    for (const json& item : *list) {
        if (!item.is_object()) continue;
        ChangeCoin coin;
        std::string addr;
        bool skip = false;
        if (!read_file_coin(item, coin, addr, skip)) break;
        if (skip || !ov_kelvo_is_hex64(coin.txid) || addr.empty()) continue;
        // A coin that is already in memory is skipped, so repeated loads add no duplicates.
        if (ov_kelvo_outpoint_spent(coin.txid, coin.vout) || has_change_coin(coin.txid, coin.vout)) continue;
        if (!coin_with_found_keys(addr, coin)) continue;
        ov_kelvo_change_coins.push_back(std::move(coin));
    }
}

void save_change_coins()
{
    // Without a wallet identity there is no file of its own; a shared one would mix wallets.
    if (ov_kelvo_wallet_file_key() == "wallet") return;
    ov_platform_create_dirs(ov_base_dir() + "/ord_snap");
    json list = json::array();
    for (const ChangeCoin& c : ov_kelvo_change_coins) {
        // Spent coins are left out of the file even while still in memory, and a key hash without
        // an address is skipped.
        if (!ov_kelvo_is_hex64(c.txid) || c.sats <= 0 || ov_kelvo_outpoint_spent(c.txid, c.vout)) continue;
        const std::string addr = ov_kelvo_address_from_hash160(c.key_hash);
        if (addr.empty()) continue;
        list.push_back({{"txid", c.txid}, {"vout", c.vout}, {"sats", c.sats}, {"addr", addr}});
    }
    std::string err;
    if (!ov_kelvo_ledger_write(change_snapshot_path(), ov_kelvo_ledger_bytes({{"coins", list}}, -1), err))
        ov_kelvo_emit_status("error: the change coins were not saved: " + err);
}

bool is_stale_change_coin(const ChangeCoin& coin, OvChangePrune& prune)
{
    // Checks run in order: a coin of another address is kept, a spent one dropped, one in the
    // fresh list kept. A coin not from the last broadcast is dropped, and one from it stays only
    // within the grace. A coin from a send 5 s old stays; at 25 s it goes and broadcast_went is
    // set.
    if (coin.key_hash != prune.address_hash) return false;
    if (ov_kelvo_outpoint_spent(coin.txid, coin.vout)) return true;
    if (prune.fresh_keys.count(ov_kelvo_outpoint_key(coin.txid, coin.vout))) return false;
    const std::string reversed = ov_kelvo_txid_reversed(coin.txid);
    if (!reversed.empty() && prune.fresh_keys.count(ov_kelvo_outpoint_key(reversed, coin.vout))) return false;
    if (!is_last_broadcast(coin.txid)) return true;
    // Within the grace the lists may simply not show the send yet, whatever a service says.
    if (prune.now_ns - ov_kelvo_last_broadcast_at < kOvKelvoBroadcastGraceNs) return false;
    prune.broadcast_went = true;
    return true;
}

void prune_change_coins(const std::string& address, const std::vector<OvKelvoUtxo>& fresh, bool complete)
{
    // A partial list cannot prove absence, so it removes nothing.
    if (!complete) return;
    OvChangePrune prune;
    if (!ov_kelvo_address_decode(address, prune.address_hash)) return;
    fresh_outpoint_keys(fresh, prune.fresh_keys);
    prune.now_ns = ov_kelvo_steady_ns();
    const size_t removed = remove_change_coins_if([&](const ChangeCoin& c) { return is_stale_change_coin(c, prune); });
    // Only a send that neither service knows was dropped; one service's silence is not proof.
    if (prune.broadcast_went && ov_kelvo_tx_dropped(ov_kelvo_last_broadcast_txid)) ov_kelvo_unmark_spent(fresh, true);
    // Saves only when a coin went, so an unchanged prune leaves the file alone.
    if (removed > 0) save_change_coins();
}

void ov_kelvo_forget_change_coin(const std::string& txid, int32_t vout)
{
    // This changes memory only. The file keeps the coin until the next save, and a load before
    // then brings it back unless it is spent or its key is not found.
    remove_change_coins_if([&](const ChangeCoin& c) { return ov_kelvo_same_txid_vout(c.txid, c.vout, txid, vout); });
}
