/*
 * Completes a buyer's offer on the seller's side as a chain of steps, each returning "" or a text
 * that stops the chain. parse_offer reads the inputs, and judge decodes, checks spends, loads
 * values, matches the lot to the listing or its reservation, and checks the buyer's inputs and
 * outputs. sign_lot then signs input 0, broadcast sends the trade, explorer_knows waits for it,
 * and settle_reservation moves or frees the reservation. tovani_fill_and_post adds a tv_fill post
 * carrying what is left and its scaled price. ov_kelvo_state_lock is held only in short stretches,
 * and every request runs outside it.
 */
#include "tovani/offer_fill.h"

#include "base/held.h"
#include "base/secure.h"
#include "base/text.h"
#include "chain/address.h"
#include "chain/outpoint.h"
#include "chain/sighash.h"
#include "coins/broadcast.h"
#include "coins/pay_text.h"
#include "coins/reserve_ledger.h"
#include "inventory/bsv20.h"
#include "inventory/explorer.h"
#include "net/http.h"
#include "net/woc.h"
#include "tovani/fill_lot.h"
#include "tovani/lot_rules.h"
#include "tovani/offer_checks.h"
#include "tovani/offer_terms.h"
#include "tovani/outpoint_load.h"
#include "tovani/post_send.h"
#include "tovani/test_seams.h"
#include "wallet/paymail.h"
#include "wallet/wallet_keys.h"
#include "wallet/wallet_load.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace {

std::mutex fill_settings_mutex;
// Copied out whole under its mutex, so a fill reads one consistent set of polling values.
TovaniFillSettings fill_settings;  // guarded by fill_settings_mutex

const char* const kNeedHd = "error: need an HD Kelvo wallet.";

// One fill's state from the parsed offer to the broadcast.
struct FillCall {
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    TovaniFillAsk ask;
    OvHash160 main_hash{};
    std::string listing;
    std::string lot_key;
    std::string origin;
    // Set by tovani_fill_lot when this wallet holds a reservation for the listing.
    bool reserved = false;
};

bool wallet_ready()
{
    return ov_kelvo_wallet_load() && ov_kelvo_hd;
}

// Passed as the ownership test to the output checks and the remainder search; it takes the lock on
// each call and wipes the private key it fetched.
bool own_hash(const OvHash160& hash)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    std::string priv, pub;
    OvWipeStrings wipe{{&priv}};
    return ov_kelvo_key_for_hash160(hash, priv, pub);
}

std::string parse_offer(const std::string& offer, FillCall& call)
{
    const std::string hex = ov_kelvo_hex_only(offer);
    // Same bounds as tovani_offer_parse, checked first so an empty or short offer gets its own
    // message.
    if (hex.size() < 80 || hex.size() % 2 != 0) return "error: that offer has no signed bytes.";
    if (!tovani_offer_parse(hex, call.inputs, call.outputs)) return "error: could not parse the offer transaction.";
    std::string error;
    if (!tovani_offer_input_shape(call.inputs, error)) return error;
    return "";
}

std::string spent_text(const std::vector<TxInput>& inputs)
{
    bool lot = false, buyer = false;
    for (const TxInput& in : inputs) {
        std::string spender;
        if (ov_kelvo_spent_status(in.txid, in.vout, spender) != OV_SPENT) continue;
        (in.unlocking_script.empty() ? lot : buyer) = true;
    }
    if (lot && buyer) return "error: this sale already went through.";
    if (lot) return "error: the reserved lot was already spent. This offer is dead.";
    if (buyer) return "error: the buyer spent those coins. Ask them to post a new offer.";
    return "";
}

std::string load_inputs(FillCall& call)
{
    for (size_t i = 0; i < call.inputs.size(); ++i) {
        TxInput loaded;
        std::string type, meta, error;
        OvBytes content;
        if (!ov_kelvo_load_outpoint(call.inputs[i].txid, call.inputs[i].vout, loaded, type, content, meta, error))
            return "error: " + error;
        // The offer carries only outpoints, so values, scripts and key hashes come from the loaded
        // outputs; the sighash and the checks need them.
        call.inputs[i].satoshis = loaded.satoshis;
        call.inputs[i].locking_script = loaded.locking_script;
        call.inputs[i].key_hash = loaded.key_hash;
        // Input 0's content and value are kept for the output checks and the picture origin check.
        if (i == 0) {
            call.ask.lot_content = std::move(content);
            call.ask.lot_sats = loaded.satoshis;
        }
    }
    return "";
}

std::string check_lot(FillCall& call, const std::string& caller_lot)
{
    const std::string candidate = ov_kelvo_outpoint_text(call.inputs[0].txid, call.inputs[0].vout);
    if (!tovani_fill_lot(call.listing, candidate, call.lot_key, call.origin, call.reserved))
        return "error: this wallet holds no reservation for that listing, and the offer's lot is not the one its "
               "own listing post names.";
    // tovani_fill_lot may succeed and still name a different lot key; the offer must spend exactly
    // that one.
    if (call.lot_key != candidate) return "error: that offer does not spend the reserved listing UTXO.";
    // Without a reservation, the caller's lot must also be the offer's lot.
    if (!call.reserved && ov_kelvo_utxo_key(caller_lot) != candidate)
        return "error: the offer's lot is not the listing's lot.";
    call.ask.origin = call.origin;
    return "";
}

std::string check_picture_origin(const FillCall& call)
{
    Bsv20Fields fields;
    // A body that parses as BSV-20 is a token lot, so the index check is skipped; a picture's
    // index origin must equal the listing origin's key.
    if (ov_kelvo_parse_bsv20(call.ask.lot_content, fields)) return "";
    std::string origin, error;
    if (!tovani_lot_index_origin(call.inputs[0].txid, call.inputs[0].vout, origin, error)) return "error: " + error;
    if (origin != ov_kelvo_utxo_key(call.origin)) return "error: the lot's origin is not the listed picture's.";
    return "";
}

std::string sign_lot(FillCall& call)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    std::string priv, pub;
    OvWipeStrings wipe{{&priv}};
    // The key lookup comes first, then the wallet check, both under one lock.
    if (!ov_kelvo_key_for_hash160(call.inputs[0].key_hash, priv, pub))
        return "error: this wallet does not hold the unsigned seller input.";
    if (!wallet_ready()) return kNeedHd;
    if (!ov_kelvo_sign_input(call.inputs[0], call.inputs, call.outputs, call.inputs[0].key_hash, priv, pub))
        return "error: could not sign the seller input.";
    return "";
}

// Polls the explorer for the trade; true once it serves it.
bool explorer_knows(const std::string& txid)
{
    const TovaniFillSettings settings = tovani_fill_settings();
    // With seen_rounds 3 there are at most three status requests and two pauses between them; with
    // 0 it returns false at once. A status of 0 means the explorer serves the trade.
    for (int round = 0; round < settings.seen_rounds; ++round) {
        if (round > 0) ov_kelvo_http_pause(settings.seen_pause_ms);
        if (ov_kelvo_woc_tx_status(txid) == 0) return true;
    }
    return false;
}

std::string not_seen_text(const std::string& txid)
{
    return "error: the trade was sent but not confirmed yet (" + txid +
           "). Check the listing again in a minute before completing anything.";
}

// Only the lot's key hash is this wallet's: a buyer's change never enters its change file.
std::string broadcast(const FillCall& call, std::string& txid)
{
    // Works on a copy, so call.inputs keep the buyer hashes the later steps read.
    std::vector<TxInput> sent = call.inputs;
    for (size_t i = 1; i < sent.size(); ++i) sent[i].key_hash = OvHash160{};
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    if (!wallet_ready()) return kNeedHd;
    const std::string text = ov_kelvo_broadcast_tx(sent, call.outputs, call.main_hash);
    if (text.rfind("success", 0) != 0) return text;
    // The txid is filled only on success; an empty txid tells the caller the trade was not sent.
    ov_kelvo_parse_success_txid(text, txid);
    return text;
}

void settle_reservation(const FillCall& call, const std::string& txid, std::string& new_outpoint,
                        std::string& remaining)
{
    std::string amount;
    // A negative index means no token remainder came back to this wallet: the reservation is
    // released and "0" is left. Otherwise it is moved to the remainder's new outpoint, and a
    // failed move releases it.
    const int at = tovani_token_remainder(call.outputs, own_hash, amount);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    if (at < 0) {
        ov_kelvo_tovani_reserve_release(call.listing);
        remaining = "0";
        return;
    }
    new_outpoint = ov_kelvo_outpoint_text(txid, at);
    remaining = amount;
    if (!ov_kelvo_tovani_reserve_rebind(call.listing, new_outpoint).empty())
        ov_kelvo_tovani_reserve_release(call.listing);
}

bool read_u64(const std::string& digits, uint64_t& value)
{
    value = 0;
    // Up to 19 digits keeps the value below 10^19, under the uint64_t maximum; the characters are
    // taken to be digits already.
    if (digits.empty() || digits.size() > 19) return false;
    for (char c : digits) value = value * 10 + static_cast<uint64_t>(c - '0');
    return true;
}

// What is left of the listing costs its share of the price, rounded down; no price without a
// listed quantity.
bool scaled_price(uint64_t price, const std::string& left, const std::string& listed, uint64_t& out)
{
    uint64_t r = 0, l = 0;
    if (!read_u64(listed, l) || l == 0) return false;
    if (!read_u64(left, r)) r = 0;
    // The 128-bit product cannot overflow: price 1000 with 30 of 100 left gives 1000*30/100 = 300;
    // a left value that does not read gives 0.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(r) * price / l;
    out = static_cast<uint64_t>(scaled);
    return true;
}

// Everything before the signature; "" when the offer may be signed.
std::string judge(FillCall& call, const std::string& lot, const std::string& buyer_ord)
{
    // Decoded before any request, so a bad address costs no network.
    if (!ov_kelvo_address_decode(buyer_ord, call.ask.buyer_ord))
        return "error: the offer's buyer address does not decode.";
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        if (!wallet_ready()) return kNeedHd;
        if (!ov_kelvo_address_decode(ov_kelvo_main_address, call.main_hash))
            return "error: messenger address decode failed.";
    }
    // Spends are checked before the loads, so a dead offer stops before one request per input.
    std::string text = spent_text(call.inputs);
    if (text.empty()) text = load_inputs(call);
    if (text.empty()) text = check_lot(call, lot);
    if (!text.empty()) return text;
    if (!tovani_check_buyer_inputs(call.inputs, call.outputs, text)) return text;
    if (!tovani_check_fill_outputs(call.outputs, call.ask, own_hash, text)) return text;
    return check_picture_origin(call);
}

}  // namespace

TovaniFillSettings tovani_fill_settings()
{
    std::lock_guard<std::mutex> guard(fill_settings_mutex);
    return fill_settings;
}

void tovani_fill_settings_set_for_test(const TovaniFillSettings& settings)
{
    std::lock_guard<std::mutex> guard(fill_settings_mutex);
    fill_settings = settings;
}

std::string ov_kelvo_fill_offer(const std::string& offer, const std::string& listing, const std::string& lot,
                                int64_t pay, const std::string& sold, const std::string& buyer_ord,
                                std::string* new_outpoint, std::string* remaining)
{
    // Cleared first, so a failure at any step leaves them empty.
    if (new_outpoint) new_outpoint->clear();
    if (remaining) remaining->clear();
    FillCall call;
    // Lowered before tovani_fill_lot and the reservation calls use it.
    call.listing = lower_string(listing);
    call.ask.pay = pay;
    call.ask.sold = sold;
    std::string text = parse_offer(offer, call);
    if (text.empty()) text = judge(call, lot, buyer_ord);
    if (text.empty()) text = sign_lot(call);
    if (!text.empty()) return text;
    std::string txid;
    text = broadcast(call, txid);
    if (txid.empty()) return text;
    // When the explorer does not see the trade in time, the reservation is left untouched and the
    // text names the txid.
    if (!explorer_knows(txid)) return not_seen_text(txid);
    std::string out_point, left;
    settle_reservation(call, txid, out_point, left);
    if (new_outpoint) *new_outpoint = out_point;
    if (remaining) *remaining = left;
    return text;
}

std::string tovani_fill_and_post(const TovaniFillJob& job)
{
    std::string new_outpoint, remaining;
    const std::string result = ov_kelvo_fill_offer(job.offer, job.listing, job.lot, job.pay_sats, job.sold,
                                                   job.buyer_ord, &new_outpoint, &remaining);
    if (result.rfind("success", 0) != 0) return result;
    const std::string listed = ov_kelvo_norm_digits(job.listing_qty);
    const std::string sold = ov_kelvo_norm_digits(job.sold);
    // Listed "100" and sold "30" leave "70"; sold equal to or above listed leaves "0".
    const std::string left = ov_kelvo_dec_less(sold, listed) ? ov_kelvo_dec_sub(listed, sold) : "0";
    nlohmann::json body = {{"type", "tv_fill"},  {"handle", ov_kelvo_handle()}, {"listing", job.listing},
                           {"qty", left},        {"sold", job.sold},            {"pay_sats", job.pay_sats},
                           {"buyer", job.buyer}, {"utxo", new_outpoint}};
    uint64_t price = 0;
    // price_sats is added only when the listed qty reads as a nonzero number; otherwise the key is
    // left out.
    if (scaled_price(job.price_sats, left, listed, price)) body["price_sats"] = price;
    const std::string post = tovani_post_send(body, false);
    if (post.rfind("success", 0) == 0) return result;
    // The trade has already gone through, so a failed post is appended to the success text instead
    // of replacing it.
    return result + "\nBook overlay: " + post;
}
