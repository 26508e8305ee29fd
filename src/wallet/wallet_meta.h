// What the wallet header shows before and after the keys load, and the meta reload that
// takes into the held wallet what Kelvo changed in the file meanwhile (receive counters,
// avatar, paymail alias).
#pragma once

#include <string>

// The main address, the full paymail (alias "@" domain, or "") and the HD flag of the held
// wallet, else as the bound wallet's file saves them (when it is not locked). False, with
// empty outputs, when neither gives a wallet. Derives nothing. Takes ov_kelvo_state_lock.
bool ov_kelvo_wallet_info(std::string& address, std::string& paymail, bool& hd);
// While a wallet is held: raises the receive counters to the file's (never lowers them), takes
// the file's avatar (empty when it has none) and its alias (kept when it has none), and
// recomputes the keys when recv[1] changed. Caller holds ov_kelvo_state_lock.
void ov_kelvo_load_wallet_meta();
