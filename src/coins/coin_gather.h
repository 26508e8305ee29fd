// Coin gathering: every coin the wallet may spend, as a transaction input with the key that
// signs it, past the spent set, the ordinal outpoints, the reservation ledgers, the trading
// holds, the offer locks and the caller's exclusions, in the order selection takes them.
#pragma once

#include "chain/tx.h"

#include <cstdint>
#include <string>
#include <vector>

// Fills inputs with the spendable coins of the recent change and of the cached lists of the
// wallet's funds and identity addresses (HD) or main address (single key), confirmed before
// unconfirmed, larger first, and total with their sum; true when one was gathered. excluded
// (may be null) names coins the caller keeps back as ledger keys "txid_vout"; allow_held lets
// the trading app's held coins through. When the trading app's holds file exists but does not
// read, nothing is gathered and error names the file: those coins may be committed, so callers
// stop at once. Otherwise error stays empty. A gathered change coin leaves the in-memory change
// list; offer locks on spent coins leave their file. When nothing is gathered, the outputs of
// the last broadcast are read back from WhatsOnChain (a request with the lock held).
// Caller holds ov_kelvo_state_lock; the caller wipes the inputs' keys (OvTxInputsWipe).
bool ov_kelvo_gather_inputs(std::vector<TxInput>& inputs, int64_t& total, std::string& error,
                            const std::vector<std::string>* excluded, bool allow_held);

// True while the transaction is the last broadcast (either byte order, any case) and less than
// 20 s have passed since it went out. Caller holds ov_kelvo_state_lock.
bool is_recent_own_output(const std::string& txid);
