// The lots snapshot: the lots loader's memory of one wallet between runs, one compact JSON
// file per wallet key in <data>/ord_snap. Written to a temporary file unique to the writer
// and renamed into place. Runs on the lots worker; the loader holds ov_kelvo_state_lock.
#pragma once

#include "base/held.h"

#include <string>
#include <vector>

struct OrdSnapshot {
    std::vector<LocalOrd> lots;          // only origin, txid, vout, type, name, icon, address kept
    std::vector<std::string> token_ids;  // "txid_vout" texts met by earlier runs
    std::vector<std::string> txids;      // 64-character txids of lots met by earlier runs
    std::vector<std::string> gone;       // outpoint texts found spent or gone
};

// <data>/ord_snap/<wallet key>.json; creates nothing.
std::string ov_kelvo_snapshot_path(const std::string& wallet_key);
// Empties the snapshot, then fills it from the file (nothing for an empty key or no file).
// Reading stops at a JSON syntax error or a lot member of the wrong type, keeping what came
// before it.
void ov_kelvo_load_snapshot(const std::string& wallet_key, OrdSnapshot& snapshot);
// Writes the snapshot (nothing for an empty key); failures are silent and leave the old file.
void ov_kelvo_save_snapshot(const std::string& wallet_key, const OrdSnapshot& snapshot);
