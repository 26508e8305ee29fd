/*
 * Pays a list of outputs in up to three attempts that share one PayCall. Each attempt syncs coins,
 * confirms the wallet is unchanged, gathers inputs, builds, signs and broadcasts. It then keeps
 * the transaction so that a later check can find it on the network. The broadcast verdict chooses
 * success, a retry with other coins, a retry after a forced refresh, or the end. Finding no coins
 * escalates from stale caches to a forced refresh to a worded text. The fee-coin helper pays a
 * split to an own key through the same flow.
 */
#include "coins/pay_flow.h"

#include "base/held.h"
#include "chain/address.h"
#include "chain/sighash.h"
#include "chain/spent_set.h"
#include "coins/balance.h"
#include "coins/broadcast.h"
#include "coins/change_address.h"
#include "coins/coin_gather.h"
#include "coins/coin_select.h"
#include "coins/pay_steps.h"
#include "coins/pay_text.h"
#include "coins/refresh.h"
#include "net/utxo_cache.h"
#include "wallet/wallet_load.h"

namespace {

constexpr int kAttempts = 3;
const char* const kWalletChanged = "error: wallet changed.";

// One payment's state across its attempts.
struct PayCall {
    std::unique_lock<std::recursive_mutex>& lock;
    const std::vector<TxOutput>& requested;
    const std::vector<std::string>* excluded;
    int64_t sum = 0;
    int64_t fee = 0;
    OvHash160 change_key_hash{};
    OvPayWalletMark mark{};
    OvPayKept kept{};
    // Each escalation step of the no-coins path runs at most once per payment.
    bool stale_done = false;
    bool forced_done = false;
    std::string fetch_error{};  // a refresh of this call that could not fetch, for the no-coins text
};

bool has_excluded(const PayCall& call)
{
    return call.excluded && !call.excluded->empty();
}

// The late-success check; true with the text when the kept transaction is on the network.
bool late_success(PayCall& call, std::string& text)
{
    text = ov_kelvo_pay_late_success(call.kept);
    if (text.empty()) return false;
    // Logged as the outputs' sum plus the fee of the last built transaction.
    log_balance_event(call.sum + call.fee);
    return true;
}

// The sync, then the wallet check; true with the text when the payment must end.
bool refresh_ends(PayCall& call, std::string& text)
{
    std::string error;
    const bool synced = ov_kelvo_sync_utxos(call.lock, error);
    // A sync that succeeds yet reports an error does not end the payment; its text is kept for a
    // later no-coins message.
    if (synced && !error.empty()) call.fetch_error = error;
    if (!synced) {
        text = "error: " + error;
        return true;
    }
    // The mark catches a wallet that changed while the lock was released for fetching.
    if (ov_kelvo_pay_wallet_same(call.mark)) return false;
    text = kWalletChanged;
    return true;
}

bool forced_refresh_ends(PayCall& call, std::string& text)
{
    force_refresh_all(call.lock);
    if (ov_kelvo_pay_wallet_same(call.mark)) return false;
    text = kWalletChanged;
    return true;
}

// Nothing gathered: the caches made stale, then a forced refresh, then the worded text.
bool no_coins_ends(PayCall& call, std::string& text)
{
    if (late_success(call, text)) return true;
    if (!call.stale_done) {
        call.stale_done = true;
        ov_kelvo_make_caches_stale();
        // Returning false runs the next attempt, whose sync refetches the stale entries. With no
        // coins every time, attempt 1 makes the caches stale, attempt 2 forces a refresh and
        // attempt 3 gives the worded text.
        return false;
    }
    if (!call.forced_done) {
        call.forced_done = true;
        return forced_refresh_ends(call, text);
    }
    text = ov_kelvo_no_coins_text(has_excluded(call), ov_kelvo_cached_balance, call.fetch_error);
    return true;
}

bool sign_all(std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs)
{
    for (TxInput& in : inputs)
        if (!ov_kelvo_sign_input(in, inputs, outputs, in.key_hash, in.priv_hex, in.pub_hex)) return false;
    return true;
}

// After a broadcast: true with the text when the payment ends, false to try again.
bool broadcast_ends(PayCall& call, const OvBroadcastResult& result, const std::vector<TxInput>& inputs,
                    std::string& text)
{
    if (result.verdict == OvBroadcastVerdict::taken) {
        log_balance_event(call.sum + call.fee);
        text = result.text;
        return true;
    }
    switch (ov_kelvo_pay_next(result)) {
    case OvPayNext::retry_other_coins:
        // The refused inputs are marked spent so the next gathering picks other coins.
        mark_inputs_spent(inputs);
        return false;
    case OvPayNext::retry_after_refresh:
        ov_kelvo_mark_spent_all(ov_kelvo_tx_input_outpoints(inputs));
        prune_spent_cache_coins();
        return forced_refresh_ends(call, text);
    case OvPayNext::done:
        break;
    }
    // Only a failed verdict checks the network for the kept transaction before the refusal text is
    // returned.
    if (result.verdict == OvBroadcastVerdict::failed && late_success(call, text)) return true;
    text = result.text;
    return true;
}

// One attempt; true with the text when the payment ends.
bool attempt_ends(PayCall& call, int attempt, std::string& text)
{
    if (refresh_ends(call, text)) return true;
    std::vector<TxInput> inputs;
    OvTxInputsWipe wipe{inputs};
    int64_t total = 0;
    std::string error;
    // False with an empty error means no coins were gathered, which takes the escalation path
    // instead of ending.
    if (!ov_kelvo_gather_inputs(inputs, total, error, call.excluded, false)) {
        if (!error.empty()) {
            text = "error: " + error;
            return true;
        }
        return no_coins_ends(call, text);
    }
    std::vector<TxOutput> outputs;
    int64_t fee = 0;
    if (!ov_kelvo_build_tx(inputs, outputs, call.change_key_hash, call.requested, fee, error, 0)) {
        if (late_success(call, text)) return true;
        // A build failure retries while attempts remain; on the third attempt the selection text
        // ends the payment.
        if (attempt < kAttempts) return false;
        text = ov_kelvo_select_failed_text(has_excluded(call), error);
        return true;
    }
    // Stored before the broadcast so that the logged amount includes this attempt's fee.
    call.fee = fee;
    if (!sign_all(inputs, outputs)) {
        text = "error: signing failed.";
        return true;
    }
    const OvBroadcastResult result = ov_kelvo_broadcast_run(inputs, outputs, call.change_key_hash);
    // Kept even when the broadcast fails, so each late-success check asks about the latest
    // transaction.
    ov_kelvo_pay_keep(call.kept, result.txid, inputs, outputs, call.change_key_hash);
    return broadcast_ends(call, result, inputs, text);
}

int64_t outputs_sum(const std::vector<TxOutput>& outputs)
{
    int64_t sum = 0;
    for (const TxOutput& out : outputs) sum += out.satoshis;
    return sum;
}

} // namespace

std::string ov_kelvo_pay_outputs(std::unique_lock<std::recursive_mutex>& lock, const std::vector<TxOutput>& outputs,
                                 const std::vector<std::string>* excluded)
{
    PayCall call{lock, outputs, excluded};
    call.sum = outputs_sum(outputs);
    if (!ov_kelvo_wallet_load()) return "error: no Orvanet Kelvo wallet. Use kelvo create first.";
    if (!ov_kelvo_hd) return "error: need an HD Kelvo wallet.";
    call.mark = ov_kelvo_pay_wallet_mark();
    std::string error;
    if (!choose_change_address(call.change_key_hash, error)) return "error: " + error;
    std::string text;
    for (int attempt = 1; attempt <= kAttempts; ++attempt)
        if (attempt_ends(call, attempt, text)) return text;
    // The loop can end with the last attempt asking for a retry, so the network is checked once
    // more before the generic error.
    if (late_success(call, text)) return text;
    return "error: broadcast failed after retry.";
}

std::string ov_kelvo_ensure_fee_coin(std::unique_lock<std::recursive_mutex>& lock, int64_t need,
                                     const OvHash160& key_hash)
{
    std::string error;
    if (!ov_kelvo_sync_utxos(lock, error)) return "error: " + error;
    std::vector<TxInput> inputs;
    OvTxInputsWipe wipe{inputs};
    int64_t total = 0;
    // No gathered coins means nothing to split, which is not an error here.
    if (!ov_kelvo_gather_inputs(inputs, total, error, nullptr, false)) return "";
    std::vector<int64_t> sats;
    for (const TxInput& in : inputs) sats.push_back(in.satoshis);
    const int64_t split = ov_kelvo_fee_split_sats(sats, need);
    if (split == 0) return "";
    // The gathered keys are wiped before paying, since the payment gathers its own inputs.
    ov_kelvo_tx_inputs_wipe_keys(inputs);
    const std::string paid = ov_kelvo_pay_outputs(lock, {{split, ov_kelvo_p2pkh_script(key_hash)}}, nullptr);
    // Any reply starting with "success" counts as done and gives "".
    return paid.compare(0, 7, "success") == 0 ? "" : paid;
}
