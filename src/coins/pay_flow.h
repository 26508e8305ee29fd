// The pay flow: a list of outputs paid from the bound wallet's coins with change to an own
// address, signed, broadcast, and recorded, in up to three attempts that repair the coin state
// between them. A payment is never made twice: another transaction is built only after the
// previous one was refused and no service holds it. Runs on a worker thread with
// ov_kelvo_state_lock held through the caller's lock object; released only while coins are
// fetched.
#pragma once

#include "chain/hash.h"
#include "chain/tx.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Pays the outputs in order, change appended after them, never spending an excluded coin
// ("txid_vout" ledger keys; may be null). Answers "success: " + txid or an "error: " text for
// the user. The lock object owns ov_kelvo_state_lock on entry and on return.
std::string ov_kelvo_pay_outputs(std::unique_lock<std::recursive_mutex>& lock, const std::vector<TxOutput>& outputs,
                                 const std::vector<std::string>* excluded);
// Splits a 2,000-sat fee coin off to the own key hash when the wallet has no small coin to spare
// and enough to split (see ov_kelvo_fee_split_sats). "" when nothing had to be paid or the split
// was sent; otherwise the error text. Same lock object contract.
std::string ov_kelvo_ensure_fee_coin(std::unique_lock<std::recursive_mutex>& lock, int64_t need,
                                     const OvHash160& key_hash);
