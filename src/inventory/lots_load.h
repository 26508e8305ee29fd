// The lots loader: the wallet's lots (inscriptions, identity certificates and token balances)
// gathered from the 1Sat index, the explorer, the wallet's own records, its snapshot and inbox
// files, named, pruned and merged into one list for the List window.
//
// One run at a time: a second caller waits for the first run to end. The wallet lock is never
// held across a request; every retake is followed by a check that the same wallet is held and
// was neither wiped nor replaced meanwhile, else the run ends with "error: wallet changed."
// before it saves anything.
#pragma once

#include "inventory/lot_row.h"

#include <mutex>
#include <string>
#include <vector>

// Serialises lots runs. Lock order: before ov_kelvo_state_lock, never after it.
extern std::mutex ov_kelvo_lots_mutex;

// Clears and fills rows; returns "" on success, else "error: no Kelvo wallet.", "error: no
// watch addresses.", "error: wallet changed." or "error: 1Sat index unavailable. 1-sat coins
// are held back from spend." (the index answered for no address and no row was found). On an
// error rows hold what the run had built by then. The two flags are accepted for the window's
// call and change nothing. Takes ov_kelvo_lots_mutex, then ov_kelvo_state_lock; any thread
// but the window thread.
std::string ov_kelvo_list_ordinals(std::vector<OvKelvoOrdRow>& rows, bool visible = true, bool silent = false);
