#include "coins/coin_select.h"

#include "base/secure.h"
#include "chain/address.h"
#include "chain/outpoint.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// No amount, of an output or of the inputs together, can be more than every coin there is.
constexpr int64_t kMaxMoney = 21'000'000LL * 100'000'000LL;

struct Selection {
    std::vector<TxInput> inputs;
    int64_t total = 0;
    int unconfirmed = 0;
};

// Moves the candidate into the selection. The trial serialisation fails exactly when the txid is
// not 64 hex digits (the selection's own txids passed this test already), so that is tested
// instead of serialising twice.
bool include_input(Selection& sel, TxInput& candidate)
{
    if (!ov_kelvo_is_hex64(candidate.txid)) return false;
    if (candidate.satoshis < 0 || candidate.satoshis > kMaxMoney) return false;
    if (sel.total > std::numeric_limits<int64_t>::max() - candidate.satoshis) return false;
    sel.total += candidate.satoshis;
    if (candidate.height == 0) ++sel.unconfirmed;
    sel.inputs.push_back(std::move(candidate));
    return true;
}

// Enough once the inputs pay the outputs, the fee and room for a change output.
bool covers_with_change(const Selection& sel, const std::vector<TxOutput>& outputs, int64_t sum)
{
    const OvBytes estimate = ov_kelvo_serialize_tx(sel.inputs, outputs, true);
    if (estimate.empty()) return false;
    const int64_t size = static_cast<int64_t>(estimate.size()) + kOvKelvoP2pkhOutputBytes;
    return sel.total >= sum + ov_kelvo_fee_for_size(size);
}

// Sum of the requested outputs; false for a negative amount, an empty script or an impossible sum.
bool sum_outputs(const std::vector<TxOutput>& outputs, int64_t& sum)
{
    sum = 0;
    for (const TxOutput& o : outputs) {
        if (o.satoshis < 0 || o.locking_script.empty() || o.satoshis > kMaxMoney - sum) return false;
        sum += o.satoshis;
    }
    return true;
}

void take_forced(Selection& sel, std::vector<TxInput>& candidates, size_t forced, bool& ok)
{
    ok = true;
    const size_t n = std::min(forced, candidates.size());
    for (size_t j = 0; j < n && ok; ++j) ok = include_input(sel, candidates[j]);
}

void take_until_enough(Selection& sel, std::vector<TxInput>& candidates, size_t first,
                       const std::vector<TxOutput>& outputs, int64_t sum)
{
    if (covers_with_change(sel, outputs, sum)) return;
    for (size_t j = first; j < candidates.size(); ++j) {
        if (candidates[j].height == 0 && sel.unconfirmed >= kOvKelvoMaxUnconfirmedInputs) continue;
        if (include_input(sel, candidates[j]) && covers_with_change(sel, outputs, sum)) return;
    }
}

bool fail(std::vector<TxInput>& candidates, Selection& sel, std::string& error, std::string text)
{
    ov_kelvo_tx_inputs_wipe_keys(candidates);
    ov_kelvo_tx_inputs_wipe_keys(sel.inputs);
    candidates.clear();
    error = std::move(text);
    return false;
}

std::string insufficient_text(int64_t need, int64_t have)
{
    return "insufficient funds. Need " + std::to_string(need) + " sats, you have " + std::to_string(have) +
           " in your Kelvo wallet.";
}

} // namespace

int64_t ov_kelvo_fee_for_size(int64_t size)
{
    if (size < 1) return 1;
    return (size * kOvKelvoFeePerKb + 999) / 1000;
}

bool ov_kelvo_build_tx(std::vector<TxInput>& candidates, std::vector<TxOutput>& outputs,
                       const OvHash160& change_key_hash, const std::vector<TxOutput>& requested, int64_t& fee,
                       std::string& error, size_t forced)
{
    fee = 0;
    error.clear();
    outputs = requested;
    Selection sel;
    int64_t sum = 0;
    if (outputs.empty()) return fail(candidates, sel, error, "nothing to pay.");
    if (!sum_outputs(outputs, sum)) return fail(candidates, sel, error, "invalid inscription output.");
    bool forced_ok = true;
    take_forced(sel, candidates, forced, forced_ok);
    if (!forced_ok) return fail(candidates, sel, error, "could not include inscription input.");
    take_until_enough(sel, candidates, std::min(forced, candidates.size()), outputs, sum);

    // The candidates left out hold keys this payment never uses.
    ov_kelvo_tx_inputs_wipe_keys(candidates);
    candidates = std::move(sel.inputs);
    sel.inputs.clear();

    const OvBytes plain = ov_kelvo_serialize_tx(candidates, outputs, true);
    if (plain.empty()) return fail(candidates, sel, error, "failed to build transaction.");
    const int64_t plain_fee = ov_kelvo_fee_for_size(static_cast<int64_t>(plain.size()));
    if (sel.total < sum + plain_fee) return fail(candidates, sel, error, insufficient_text(sum + plain_fee, sel.total));

    outputs.push_back({0, ov_kelvo_p2pkh_script(change_key_hash)});
    const int64_t change_fee =
        ov_kelvo_fee_for_size(static_cast<int64_t>(ov_kelvo_serialize_tx(candidates, outputs, true).size()));
    const int64_t change = sel.total - sum - change_fee;
    if (change >= kOvKelvoMinChange) {
        outputs.back().satoshis = change;
        fee = change_fee;
        return true;
    }
    // Too little for a change output that pays its own bytes and reads as money: the miners take it.
    outputs.pop_back();
    fee = sel.total - sum;
    return true;
}
