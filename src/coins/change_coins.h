// Local change coins: the own outputs of this wallet's recent sends, spendable at once, long
// before the chain services list them. They live in ov_kelvo_change_coins (base/held.h) and in
// the compact file ord_snap/<file key>_change.json, {"coins":[{"addr","sats","txid","vout"}]}
// (keys are not stored; they are found again from "addr"), until a complete network list of
// their address no longer shows them. A coin's private key is wiped whenever it leaves the list.
// Every function runs with ov_kelvo_state_lock held by the caller; the read-back and the prune
// make their requests with it held.
#pragma once

#include "base/held.h"
#include "chain/hash.h"
#include "chain/tx.h"
#include "chain/utxo.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// How long after the last broadcast its change coins stay, whatever the coin lists say.
constexpr int64_t kOvKelvoBroadcastGraceNs = 20'000'000'000;

// After a send: notes the last broadcast (a 64-hex txid), marks the inputs spent, drops spent
// coins from the coin cache and the change list, and records every output above 0 sats with an
// exact 25-byte P2PKH script paying an own key hash (is_own_key_hash with the inputs and the
// change key hash) as a change coin with its keys, also in its address's cache entry; saves.
void record_change_outputs(const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs,
                           const std::string& txid, const OvHash160* change_key_hash);
// Reads the transaction's raw bytes from WhatsOnChain (only when they hash to the txid) and
// records its P2PKH outputs above 0 sats that pay a key of the wallet (find_key_for_address)
// with their exact amounts, skipping spent and known outpoints. True when a coin was added.
// Writes no file and leaves the cache and the last-broadcast fields alone.
bool ingest_tx_outputs(const std::string& txid);
// Merges the file into the list: coins with a 64-hex txid, a vout from 0 to 2^31-1, sats
// above 0 and an own address whose key is found, not spent and not listed yet. A coin with a
// number out of range is skipped; a member of the wrong JSON type ends the reading.
void load_change_coins();
// Writes the list's unspent coins compact through a temporary file; nothing under the file key
// "wallet". A failed write keeps the old file and is reported through the status hook.
void save_change_coins();
// ord_snap/<file key>_change.json under the data folder.
std::string change_snapshot_path();

// What one prune knows while it judges the change coins of one address.
struct OvChangePrune {
    OvHash160 address_hash{};
    std::unordered_set<std::string> fresh_keys;  // outpoint keys of the fresh list, both byte orders
    int64_t now_ns = 0;                          // steady clock
    bool broadcast_went = false;                 // set when a coin of the last broadcast went after its grace
};
// True when the coin should leave the list: it pays the address and is spent, or is missing
// from the fresh list and is not a coin of the last broadcast within its grace.
bool is_stale_change_coin(const ChangeCoin& coin, OvChangePrune& prune);
// Drops the address's change coins that a complete fresh list no longer shows (a list that is
// not complete prunes nothing). When a coin of the last broadcast went after its grace and
// WhatsOnChain and ARC both answer not found for it, the fresh list's coins are taken off the
// spent set (the dropped send's inputs are spendable again). Saves when the count changed.
void prune_change_coins(const std::string& address, const std::vector<OvKelvoUtxo>& fresh, bool complete);

// Removes every change coin naming the outpoint in either byte order (memory only), wiping it.
void ov_kelvo_forget_change_coin(const std::string& txid, int32_t vout);
// Wipes the coin's private key.
void ov_kelvo_change_coin_wipe(ChangeCoin& coin);
