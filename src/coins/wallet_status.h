// The wallet status refresh that the user interface's status worker runs: reload what the
// wallet app changed, settle the paymail alias, refresh the coins of the own addresses that
// need it, work out the balance and announce it as event lines.
#pragma once

#include "base/held_view.h"

// Fills status (reset first). quick: only the main address is fetched, and the paymail claim
// is skipped when the wallet has several addresses; otherwise the receive-gap scan runs first
// and ordinals are fetched with the coins. Emits the "status" and "paymail" events; emits
// nothing when the wallet changed during the fetch. Takes its locks itself: the caller holds
// no ov_kelvo_state_lock. Worker thread.
void ov_kelvo_wallet_status(WalletStatus& status, bool quick);
