// Outpoints this program has spent itself while the chain services may still list them as
// unspent: the spent set with its short grace stamps and its per-wallet file
// ord_snap/<key>_spent.json, and the per-wallet file key that names every per-wallet file.
#pragma once

#include "chain/utxo.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// Outpoint keys ("txid:vout") of spent outpoints; each marked outpoint under both txid byte orders.
// Guarded by ov_kelvo_state_lock.
extern std::unordered_set<std::string> ov_kelvo_spent_set;
// Outpoint key -> steady-clock ns of its latest mark. Memory only, survives the wallet wipe.
// Guarded by ov_kelvo_state_lock.
extern std::unordered_map<std::string, int64_t> ov_kelvo_spent_stamps;

// The grace after a mark during which a listing that still shows the coin does not unmark it.
constexpr int64_t kOvKelvoSpentGraceNs = 20'000'000'000;

// True when the outpoint is in the set under either byte order (memory only, no file read).
// Caller holds ov_kelvo_state_lock.
bool ov_kelvo_outpoint_spent(const std::string& txid, int32_t vout);
// True when either byte order of the outpoint was marked less than 20 s ago.
// Caller holds ov_kelvo_state_lock.
bool ov_kelvo_spent_recently(const std::string& txid, int32_t vout);
// Loads the file, adds both key forms stamped now and saves. Caller holds ov_kelvo_state_lock.
void ov_kelvo_mark_spent(const std::string& txid, int32_t vout);
// The same for every listed outpoint (txid, vout), with one file load and one save: a send
// marks all its inputs at once. Caller holds ov_kelvo_state_lock.
void ov_kelvo_mark_spent_all(const std::vector<std::pair<std::string, int32_t>>& outpoints);
// Takes the listed coins out of the set (without force, coins within their grace stay) and
// saves only when a key left the set. Caller holds ov_kelvo_state_lock.
void ov_kelvo_unmark_spent(const std::vector<OvKelvoUtxo>& coins, bool force);
// Bound wallet id, else identity address, else main address; bytes other than ASCII letters
// and digits become "_", at most 80 characters, "wallet" when empty. Caller holds ov_kelvo_state_lock.
std::string ov_kelvo_wallet_file_key();
// Path of the spent-outpoint file of the current file key. Caller holds ov_kelvo_state_lock.
std::string spent_snapshot_path();
// Writes the whole set to its file atomically (sorted keys); nothing under the key "wallet".
// A failed write keeps the old file and is reported on the status hook. Caller holds
// ov_kelvo_state_lock.
void ov_kelvo_save_spent_outpoints();
// Merges the file's non-empty string entries into the set. Caller holds ov_kelvo_state_lock.
void ov_kelvo_load_spent_outpoints();
