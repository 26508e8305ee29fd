#include "coins/broadcast.h"

#include "base/held.h"
#include "chain/hex.h"
#include "coins/broadcast_answers.h"
#include "coins/broadcast_services.h"
#include "coins/change_coins.h"
#include "net/woc.h"
#include "wallet/p2p_notice.h"

#include <algorithm>
#include <mutex>

std::string ov_kelvo_last_sent_txid;
const char* const ov_kelvo_spent_elsewhere_text =
    "error: that coin is already spent in an unconfirmed transaction. Nothing was sent.";

namespace {

// One broadcast in progress: what the services said so far.
struct BroadcastRun {
    const std::vector<TxInput>& inputs;
    const std::vector<TxOutput>& outputs;
    const OvHash160& change_key_hash;
    std::string txid{};         // local, lower-case
    std::string hex{};
    bool maybe_sent = false;    // a service may hold it: a lost answer, "already known", an orphan
    bool refused = false;       // a service read it and turned it down
    bool double_spend = false;  // ARC turned it down as a double spend
    std::string woc_error{};
    std::string arc_error{};
};

std::string local_txid(const OvBytes& raw)
{
    OvHash256 id = ov_sha256d(raw);
    std::reverse(id.begin(), id.end());
    return ov_kelvo_hex_encode(id.data(), id.size());
}

OvBroadcastResult success(const BroadcastRun& run)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_last_sent_txid = run.txid;
    record_change_outputs(run.inputs, run.outputs, run.txid, &run.change_key_hash);
    ov_kelvo_notify_paymail_receivers(run.hex, run.txid, run.outputs);
    return {"success: " + run.txid, OvBroadcastVerdict::taken, run.txid};
}

// The inputs stay spent and the change stays listed until the change prune, which asks the
// services again once the grace is over, gives the inputs back if the network dropped it.
OvBroadcastResult unconfirmed(const BroadcastRun& run)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    record_change_outputs(run.inputs, run.outputs, run.txid, &run.change_key_hash);
    return {ov_kelvo_not_confirmed_text(run.txid), OvBroadcastVerdict::unconfirmed, run.txid};
}

// A service holds it; a double spend that ARC flags means the network may still drop it.
OvBroadcastResult confirm_taken(const BroadcastRun& run)
{
    return arc_reports_conflict(run.txid) ? unconfirmed(run) : success(run);
}

OvBroadcastResult after_acceptance(const BroadcastRun& run)
{
    return ov_kelvo_broadcast_poll(run.txid) ? confirm_taken(run) : unconfirmed(run);
}

void note_failed_request(BroadcastRun& run, const std::string& error)
{
    if (ov_kelvo_http_text_is_refusal(error)) run.refused = true;
    if (ov_kelvo_http_text_may_have_sent(error)) run.maybe_sent = true;
}

bool qx_took(BroadcastRun& run)
{
    const OvSubmitAnswer answer = ov_kelvo_qx_submit(run.hex);
    if (answer.answered && ov_kelvo_qx_took(answer.body, run.txid)) return true;
    const std::string& said = answer.answered ? answer.body : answer.error;
    if (ov_kelvo_says_already_known(said)) run.maybe_sent = true;
    if (!answer.answered && ov_kelvo_http_text_may_have_sent(answer.error)) run.maybe_sent = true;
    return false;
}

// True when WhatsOnChain's answer decided the outcome (out is set).
bool woc_decided(BroadcastRun& run, OvBroadcastResult& out)
{
    const OvSubmitAnswer answer = ov_kelvo_woc_submit(run.hex);
    if (answer.answered) {
        if (ov_kelvo_same_txid(ov_kelvo_woc_answer_txid(answer.body), run.txid)) {
            out = after_acceptance(run);
            return true;
        }
        // It answered as if it took something, but not ours by name: it may hold it.
        run.maybe_sent = true;
        return false;
    }
    run.woc_error = answer.error;
    if (ov_kelvo_says_already_known(answer.error)) {
        run.maybe_sent = true;
        if (!ov_kelvo_broadcast_poll(run.txid)) return false;
        out = confirm_taken(run);
        return true;
    }
    if (answer.error.find("mempool-conflict") != std::string::npos) {
        run.refused = true;
        if (!ov_kelvo_woc_tx_quick(run.txid)) return false;
        out = confirm_taken(run);
        return true;
    }
    note_failed_request(run, answer.error);
    return false;
}

bool arc_error_is_refusal(const std::string& error)
{
    return ov_kelvo_arc_status_refuses(error.substr(0, error.find(':'))) || has_missing_inputs_text(error);
}

// True when ARC took it (out is set).
bool arc_decided(BroadcastRun& run, OvBroadcastResult& out)
{
    const OvSubmitAnswer answer = ov_kelvo_arc_submit(run.hex);
    std::string error = answer.error;
    if (answer.answered && ov_kelvo_arc_read_answer(answer.body, run.txid, error)) {
        out = after_acceptance(run);
        return true;
    }
    run.arc_error = error;
    if (ov_kelvo_says_orphan(error) || ov_kelvo_says_already_known(error)) {
        run.maybe_sent = true;
    } else if (ov_kelvo_says_double_spend(error)) {
        run.refused = true;
        run.double_spend = true;
    } else if (arc_error_is_refusal(error)) {
        run.refused = true;
    } else if (!answer.answered) {
        note_failed_request(run, error);
    }
    return false;
}

// No service took it: a possible delivery is polled for, a refusal is proven by asking both
// readers once, anything else is reported as it came.
OvBroadcastResult verdict(const BroadcastRun& run)
{
    if (run.maybe_sent) return ov_kelvo_broadcast_poll(run.txid) ? confirm_taken(run) : unconfirmed(run);
    const std::string& said = run.arc_error.empty() ? run.woc_error : run.arc_error;
    const std::string text = run.double_spend ? ov_kelvo_spent_elsewhere_text : "error: broadcast failed: " + said;
    if (!run.refused) return {text, OvBroadcastVerdict::failed, run.txid};
    switch (ov_kelvo_broadcast_lookup(run.txid)) {
    case 0: return confirm_taken(run);
    case 1: return {text, OvBroadcastVerdict::rejected, run.txid};
    default: return {text, OvBroadcastVerdict::failed, run.txid};
    }
}

} // namespace

std::string ov_kelvo_not_confirmed_text(const std::string& txid)
{
    return "error: the network has not confirmed that transaction yet (" + txid +
           "). Its coins stay set aside; check again before paying again.";
}

OvBroadcastResult ov_kelvo_broadcast_run(const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs,
                                         const OvHash160& change_key_hash)
{
    const OvBytes raw = ov_kelvo_serialize_tx(inputs, outputs, false);
    if (raw.empty()) return {"error: serialize failed.", OvBroadcastVerdict::failed, ""};
    BroadcastRun run{inputs, outputs, change_key_hash};
    run.txid = local_txid(raw);
    run.hex = ov_kelvo_hex_encode(raw);
    if (qx_took(run)) return success(run);
    OvBroadcastResult out;
    if (woc_decided(run, out) || arc_decided(run, out)) return out;
    return verdict(run);
}

std::string ov_kelvo_broadcast_tx(const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs,
                                  const OvHash160& change_key_hash, std::string* txid_out)
{
    if (txid_out) {
        const OvBytes raw = ov_kelvo_serialize_tx(inputs, outputs, false);
        *txid_out = raw.empty() ? std::string() : local_txid(raw);
    }
    return ov_kelvo_broadcast_run(inputs, outputs, change_key_hash).text;
}
