/*
 * Withdraws the wallet's own buy offer. It posts the cancel first, and only when that succeeds
 * does it parse the offer and pay one of its signed coins back to the main address, which spends
 * an input and so keeps the half-signed transaction from ever completing. Finally it frees every
 * coin of the offer from the offer locks. Each candidate coin is loaded without the lock, and the
 * lock is then held while that coin is signed and broadcast.
 */
#include "tovani/offer_cancel.h"

#include "base/held.h"
#include "base/secure.h"
#include "chain/address.h"
#include "chain/outpoint.h"
#include "chain/sighash.h"
#include "coins/broadcast.h"
#include "coins/coin_select.h"
#include "tovani/offer_checks.h"
#include "tovani/outpoint_load.h"
#include "tovani/post_send.h"
#include "wallet/paymail.h"
#include "wallet/wallet_keys.h"
#include "wallet/wallet_load.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace {

// The coin as a signed one-input payment of all its value, less the fee, to the main address.
bool pay_back_tx(TxInput coin, std::vector<TxInput>& inputs, std::vector<TxOutput>& outputs, OvHash160& main_hash,
                 std::string& error)
{
    // Runs with ov_kelvo_state_lock held by pay_one_back; main_hash is filled here for the
    // broadcast's change handling.
    if (!ov_kelvo_wallet_load() || !ov_kelvo_hd || !ov_kelvo_address_decode(ov_kelvo_main_address, main_hash)) {
        error = "need an HD Kelvo wallet.";
        return false;
    }
    // A coin whose key hash the wallet cannot match is skipped by the caller, which moves on to
    // the next input.
    if (!ov_kelvo_key_for_hash160(coin.key_hash, coin.priv_hex, coin.pub_hex)) {
        error = "this wallet does not hold that coin.";
        return false;
    }
    inputs = {coin};
    OvTxInputsWipe wipe{inputs};
    // The local copy's key is wiped once it sits in inputs; the wipe guard clears inputs' keys
    // when this function returns.
    ov_wipe(coin.priv_hex);
    outputs = {{coin.satoshis, ov_kelvo_p2pkh_script(main_hash)}};
    // The fee is sized from a serialisation of the one-in one-out payment and then taken from its
    // single output; if what remains is below kOvKelvoMinChange, the coin is refused.
    const size_t size = ov_kelvo_serialize_tx(inputs, outputs, true).size();
    const int64_t fee = ov_kelvo_fee_for_size(static_cast<int64_t>(size));
    outputs[0].satoshis -= fee;
    if (outputs[0].satoshis < kOvKelvoMinChange) {
        error = "the coin does not cover its fee.";
        return false;
    }
    // Signed only after the fee is deducted, so the signature covers the final output value.
    if (!ov_kelvo_sign_input(inputs[0], inputs, outputs, inputs[0].key_hash, inputs[0].priv_hex, inputs[0].pub_hex)) {
        error = "could not sign.";
        return false;
    }
    return true;
}

// Pays the first signed input that loads and covers its fee back; "" with the coin and txid.
std::string pay_one_back(const std::vector<TxInput>& offer_inputs, std::string& coin_key, std::string& txid)
{
    // Returned when no input is signed; otherwise overwritten by the most recent failure, so the
    // text names why the last candidate failed.
    std::string error = "the offer has no coin of yours.";
    for (const TxInput& in : offer_inputs) {
        // Unsigned inputs are the seller's lot, which this wallet cannot pay back.
        if (in.unlocking_script.empty()) continue;
        TxInput coin;
        std::string type, meta;
        OvBytes content;
        if (!ov_kelvo_load_outpoint(in.txid, in.vout, coin, type, content, meta, error)) continue;
        std::vector<TxInput> inputs;
        std::vector<TxOutput> outputs;
        OvHash160 main_hash{};
        // Taken after the load request, so the network read runs without the lock; it is held
        // through signing and broadcast for this coin only.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        if (!pay_back_tx(coin, inputs, outputs, main_hash, error)) continue;
        const OvBroadcastResult sent = ov_kelvo_broadcast_run(inputs, outputs, main_hash);
        // Keys are wiped whatever the verdict.
        ov_kelvo_tx_inputs_wipe_keys(inputs);
        // Only a taken broadcast ends the loop; any other verdict tries the next signed input.
        if (sent.verdict != OvBroadcastVerdict::taken) {
            error = sent.text;
            continue;
        }
        coin_key = ov_kelvo_outpoint_text(in.txid, in.vout);
        txid = sent.txid;
        return "";
    }
    return error;
}

}  // namespace

std::string tovani_offer_cancel(const std::string& listing, const std::string& offer_txid,
                                const std::string& offer_hex)
{
    nlohmann::json body = {
        {"type", "tv_offer_cancel"}, {"handle", ov_kelvo_handle()}, {"listing", listing}, {"offer", offer_txid}};
    const std::string post = tovani_post_send(body, false);
    if (post.rfind("success", 0) != 0) return post;
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    tovani_offer_parse(offer_hex, inputs, outputs);
    std::string coin, txid;
    // An offer above kTovaniOfferMaxInputs is not tried, which caps the number of load requests.
    const std::string failed = inputs.size() > kTovaniOfferMaxInputs ? "the offer is too large to read."
                                                                      : pay_one_back(inputs, coin, txid);
    // The offer's coins are unlocked whether or not a coin went back, after the payback attempt.
    ov_kelvo_unlock_offer_coins(offer_hex);
    if (!failed.empty())
        return post + "\nThe offer is off the book, but none of its coins could be paid back (" + failed +
               "): until one of them is spent the signed offer could still be completed. Its coins are unlocked.";
    return post + "\nYour offer's coin " + coin + " went back to your main address (" + txid +
           "), so the signed offer can never complete; its other coins are unlocked.";
}
