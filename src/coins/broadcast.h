// The broadcast chain: one signed transaction sent to the network through the home server's
// QX submit, then WhatsOnChain, then ARC, its acceptance confirmed by polling, its change
// recorded. A payment is never reported failed while a service may hold it: such an outcome
// keeps the inputs set aside and says so, and only a refusal that no service contradicts
// lets a caller build another transaction with other coins.
#pragma once

#include "chain/hash.h"
#include "chain/tx.h"

#include <string>
#include <vector>

// The id of the last transaction this program reported as sent; never cleared.
// Guarded by ov_kelvo_state_lock.
extern std::string ov_kelvo_last_sent_txid;

// "error: that coin is already spent in an unconfirmed transaction. Nothing was sent."
extern const char* const ov_kelvo_spent_elsewhere_text;

// What became of one broadcast.
enum class OvBroadcastVerdict {
    taken,        // a service took it: "success: " + txid, change recorded
    unconfirmed,  // a service may hold it: inputs stay spent, change recorded, never pay again
    rejected,     // refused, and neither WhatsOnChain nor ARC holds it: safe to pay with other coins
    failed,       // not taken and nothing proves either way (no service read it, or 5xx answers)
};

struct OvBroadcastResult {
    std::string text;  // "success: " + txid or an "error: " text fit for the user
    OvBroadcastVerdict verdict = OvBroadcastVerdict::failed;
    std::string txid;  // the locally computed txid; empty when the transaction did not serialise
};

// Sends the signed transaction (outputs with change). On success or an unconfirmed outcome
// records its spent inputs and own outputs (change key hash for the bookkeeping).
// Caller holds ov_kelvo_state_lock for the whole call (requests and polls are made with it).
OvBroadcastResult ov_kelvo_broadcast_run(const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs,
                                         const OvHash160& change_key_hash);
// The same, answering only the text; txid_out (when given) receives the local txid before any
// request, whatever the outcome. Caller holds ov_kelvo_state_lock.
std::string ov_kelvo_broadcast_tx(const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs,
                                  const OvHash160& change_key_hash, std::string* txid_out = nullptr);
// "error: the network has not confirmed that transaction yet (TXID). Its coins stay set
// aside; check again before paying again."
std::string ov_kelvo_not_confirmed_text(const std::string& txid);
