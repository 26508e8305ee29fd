/*
 * Builds a buyer's half-signed offer in three phases around ov_kelvo_state_lock. check_parties
 * decodes the addresses and takes a wallet mark under the lock, and read_lot then does the network
 * checks with the lock let go and derives the outputs through tovani_offer_outputs. With the lock
 * held again, ov_kelvo_build_offer rechecks the wallet against the mark and ensures a fee coin,
 * and fund_and_sign gathers and signs the buyer's coins around the unsigned lot at input 0. Before
 * the lock is let go at return, it puts those coins in the offer locks. OfferCall carries the
 * state from one phase to the next.
 */
#include "tovani/offer_build.h"

#include "base/held.h"
#include "chain/address.h"
#include "chain/hex.h"
#include "chain/outpoint.h"
#include "chain/sighash.h"
#include "coins/coin_gather.h"
#include "coins/coin_select.h"
#include "coins/offer_locks.h"
#include "coins/pay_flow.h"
#include "coins/pay_text.h"
#include "coins/refresh.h"
#include "inventory/explorer.h"
#include "tovani/lot_checks.h"
#include "tovani/offer_checks.h"
#include "tovani/offer_release.h"
#include "tovani/outpoint_load.h"
#include "wallet/wallet_keys.h"
#include "wallet/wallet_load.h"

#include <mutex>

namespace {

// fund refreshes the coins and retries the gather and build up to this many times before it gives
// up with the last build error.
constexpr int kFundingAttempts = 3;
const char* const kNeedHd = "error: need an HD Kelvo wallet.";

using StateLock = std::unique_lock<std::recursive_mutex>;

// What the offer is for, gathered before the network steps.
struct OfferCall {
    std::string lot_txid;
    int32_t lot_vout = 0;
    TovaniOfferParties parties;
    // The key hash of the wallet's main address, where the buyer's change goes.
    OvHash160 change{};
    // Taken under the lock once every party check has passed, and compared by
    // ov_kelvo_pay_wallet_same after each stretch run without the lock, so a wallet swapped
    // meanwhile aborts the offer.
    OvPayWalletMark mark;
    // The listed outpoint as loaded; read_lot clears its script and keys so it stays the unsigned
    // input 0.
    TxInput lot;
    std::vector<TxOutput> outputs;  // before change
};

// Loads the wallet and requires it to be HD; called again after the lock is retaken, because the
// wallet can change while it is let go.
bool held_hd_wallet()
{
    return ov_kelvo_wallet_load() && ov_kelvo_hd;
}

// The wallet and address checks made under the lock, in the order the buyer meets them.
std::string check_parties(OfferCall& call, int64_t pay_sats, const std::string& pay_addr,
                          const std::string& ord_addr, const std::string& listing_utxo)
{
    if (!held_hd_wallet()) return kNeedHd;
    if (pay_sats < 1) return "error: pay amount is dust.";
    if (!ov_kelvo_address_decode(pay_addr, call.parties.seller_pay))
        return "error: seller payment address is not a 1\xE2\x80\xA6 longcode.";
    // A failed decode here is the wallet's own main address, not the seller's input.
    if (!ov_kelvo_address_decode(ov_kelvo_main_address, call.change)) return "error: messenger address decode failed.";
    std::string error;
    // The buyer's ordinals hash comes from the wallet's ordinals key, not from any address passed
    // in.
    if (!ov_kelvo_ordinals_key_hash(call.parties.buyer_ord, error)) return "error: " + error;
    if (!ov_kelvo_address_decode(ord_addr, call.parties.seller_ord))
        return "error: seller ordinals address is not a 1\xE2\x80\xA6 longcode.";
    if (!tovani_parse_outpoint(listing_utxo, call.lot_txid, call.lot_vout)) return "error: bad listing UTXO.";
    call.mark = ov_kelvo_pay_wallet_mark();
    return "";
}

// The network half, run without the lock: the lot must be unspent, load, pass the lot rules
// and name the listing's origin; then the outputs it is bought with.
std::string read_lot(OfferCall& call, const std::string& origin, const std::string& kind, const std::string& qty,
                     int64_t pay_sats)
{
    std::string spender;
    // Checked before anything is loaded so a sold lot fails fast; only a reported OV_SPENT stops
    // the offer, and any other status goes on.
    if (ov_kelvo_spent_status(call.lot_txid, call.lot_vout, spender) == OV_SPENT)
        return "error: that listing UTXO was already spent.";
    std::string type, metadata, error;
    OvBytes content;
    if (!ov_kelvo_load_outpoint(call.lot_txid, call.lot_vout, call.lot, type, content, metadata, error))
        return "error: " + error;
    TovaniLot lot;
    if (!tovani_lot_read(call.lot, content, metadata, kind, lot, error)) return error;
    std::string index_origin;
    // Pictures fetch the index origin; token lots are matched on their id, so the request is
    // skipped and index_origin stays empty.
    if (!lot.token && !tovani_lot_index_origin(call.lot_txid, call.lot_vout, index_origin, error))
        return "error: " + error;
    if (!tovani_lot_origin_matches(lot, index_origin, origin))
        return lot.token ? "error: listing origin does not match the UTXO token."
                         : "error: that listing UTXO does not hold the listed inscription.";
    if (!tovani_offer_outputs(lot, qty, pay_sats, call.parties, call.outputs, error)) return error;
    // Clearing the script and keys keeps input 0 unsigned; tovani_offer_finish refuses with
    // "seller input must stay unsigned." if any of them remain.
    call.lot.unlocking_script.clear();
    call.lot.priv_hex.clear();
    call.lot.pub_hex.clear();
    return "";
}

// Outpoint texts of every input after the first, i.e. the buyer's coins; the lot at index 0 is
// left out because it is never put in the offer locks.
std::vector<std::string> buyer_outpoints(const std::vector<TxInput>& inputs)
{
    std::vector<std::string> out;
    for (size_t i = 1; i < inputs.size(); ++i) out.push_back(ov_kelvo_outpoint_text(inputs[i].txid, inputs[i].vout));
    return out;
}

// Chooses the buyer's coins around the lot (input 0), in up to three attempts that refresh the
// coins first, the fee coins last. On success inputs holds the chosen inputs with their keys.
std::string fund(StateLock& lock, OfferCall& call, std::vector<TxInput>& inputs, std::vector<TxOutput>& outputs)
{
    const std::vector<std::string> lot_key = {ov_kelvo_outpoint_text(call.lot_txid, call.lot_vout)};
    std::string error;
    for (int attempt = 1; attempt <= kFundingAttempts; ++attempt) {
        // Each attempt refreshes the coins first and then rechecks the wallet mark, since the
        // refresh takes the lock by reference.
        if (!ov_kelvo_sync_utxos(lock, error)) return "error: " + error;
        if (!ov_kelvo_pay_wallet_same(call.mark)) return "error: wallet changed.";
        // Keys left from the previous attempt's inputs are wiped before the gather replaces them.
        ov_kelvo_tx_inputs_wipe_keys(inputs);
        int64_t total = 0;
        if (!ov_kelvo_gather_inputs(inputs, total, error, &lot_key, false))
            return error.empty() ? "error: need BSV for the price and miner fee." : "error: " + error;
        // The small coins the fee-coin step left for the tv_buy post go in only when the rest
        // cannot pay: the post may not spend a coin of its offer.
        ov_kelvo_fee_spare_last(inputs);
        inputs.insert(inputs.begin(), call.lot);
        int64_t fee = 0;
        // On success the built transaction, change included, is in outputs; on failure the loop
        // refreshes and tries again.
        if (ov_kelvo_build_tx(inputs, outputs, call.change, call.outputs, fee, error, 1)) return "";
        if (attempt == kFundingAttempts) return "error: " + error;
    }
    // Reached only when kFundingAttempts is below 1, because the last attempt returns from inside
    // the loop.
    return "error: " + error;
}

std::string fund_and_sign(StateLock& lock, OfferCall& call)
{
    std::vector<TxInput> inputs;
    // Wipes the inputs' keys on every return path, success included.
    OvTxInputsWipe wipe{inputs};
    std::vector<TxOutput> outputs;
    const std::string funded = fund(lock, call, inputs, outputs);
    if (!funded.empty()) return funded;
    // The build must have kept the lot as input 0; otherwise the seller could not find its input.
    if (inputs.empty() || inputs[0].vout != call.lot_vout || inputs[0].txid != call.lot_txid)
        return "error: seller UTXO dropped from the offer.";
    // With kTovaniOfferMaxInputs at 50 and the lot taking one slot, at most 49 buyer coins fit,
    // which is the count the message gives.
    if (inputs.size() > kTovaniOfferMaxInputs)
        return "error: the offer would need more than " + std::to_string(kTovaniOfferMaxInputs - 1) +
               " of your coins. Send your balance to yourself in one payment first.";
    const std::vector<std::string> locked = buyer_outpoints(inputs);
    // Locked while ov_kelvo_state_lock is still held, so no payment can pick these coins before
    // the offer is posted.
    const std::string lock_error = ov_kelvo_add_offer_locks(locked);
    if (!lock_error.empty()) return lock_error;
    const std::string hex = tovani_offer_finish(inputs, outputs);
    // A failed finish frees the coins again; only a built offer is noted.
    if (hex.rfind("error: ", 0) == 0) ov_kelvo_remove_offer_locks(locked);
    else tovani_note_built_offer(locked);
    return hex;
}

OvBytes p2pkh(const OvHash160& hash)
{
    return ov_kelvo_p2pkh_script(hash);
}

}  // namespace

// Example: a token lot of amount "100" and qty "30" yields a transfer of 30 to the buyer, the
// payment, then a transfer of 70 back to the seller; qty "100" yields no remainder output. A
// picture yields only the buyer's 1 sat and the payment.
bool tovani_offer_outputs(const TovaniLot& lot, const std::string& qty, int64_t pay_sats,
                          const TovaniOfferParties& parties, std::vector<TxOutput>& outputs, std::string& error)
{
    outputs.clear();
    if (pay_sats < 1) {
        error = "error: pay amount is dust.";
        return false;
    }
    const std::string wanted = ov_kelvo_norm_digits(qty);
    if (!lot.token) {
        // An empty normalised qty counts as the whole picture, as does "1".
        if (!wanted.empty() && wanted != "1") {
            error = "error: pictures sell as the whole inscription.";
            return false;
        }
        outputs.push_back({kTovaniLotSats, p2pkh(parties.buyer_ord)});
        outputs.push_back({pay_sats, p2pkh(parties.seller_pay)});
        return true;
    }
    if (wanted.empty() || wanted == "0") {
        error = "error: enter how many tokens to buy.";
        return false;
    }
    // True when the lot holds less than wanted: amount "5" with qty "7" is refused.
    if (ov_kelvo_dec_less(lot.amount, wanted)) {
        error = "error: that listing only has " + lot.amount + " left.";
        return false;
    }
    const std::string& id = lot.fields.id;
    outputs.push_back(
        {kTovaniLotSats, tovani_transfer_script(parties.buyer_ord, ov_kelvo_transfer_json(id, lot.name, lot.fields, wanted))});
    outputs.push_back({pay_sats, p2pkh(parties.seller_pay)});
    const std::string rest = ov_kelvo_dec_sub(lot.amount, wanted);
    // The remainder output exists only when something is left, so outputs hold two entries for a
    // full buy and three otherwise.
    if (rest != "0")
        outputs.push_back(
            {kTovaniLotSats, tovani_transfer_script(parties.seller_ord, ov_kelvo_transfer_json(id, lot.name, lot.fields, rest))});
    return true;
}

// Computes the sighash parts once over the final inputs and outputs, then signs every input after
// the first; a buyer input with no key fails the whole offer, so nothing half-signed is returned.
std::string tovani_offer_finish(std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs)
{
    if (inputs.empty() || !inputs[0].priv_hex.empty() || !inputs[0].unlocking_script.empty())
        return "error: seller input must stay unsigned.";
    OvSighashHashes hashes;
    if (!ov_kelvo_sighash_hashes(inputs, outputs, hashes)) return "error: could not sign the buyer inputs.";
    for (size_t i = 1; i < inputs.size(); ++i) {
        TxInput& in = inputs[i];
        if (in.priv_hex.empty() || !ov_kelvo_sign_input_hashed(in, hashes, in.key_hash, in.priv_hex, in.pub_hex))
            return "error: could not sign the buyer inputs.";
    }
    const OvBytes raw = ov_kelvo_serialize_tx(inputs, outputs, false);
    if (raw.empty()) return "error: serialize failed.";
    return ov_kelvo_hex_encode(raw);
}

std::string ov_kelvo_build_offer(const std::string& listing_utxo, const std::string& origin, const std::string& kind,
                                 const std::string& qty, int64_t pay_sats, const std::string& pay_addr,
                                 const std::string& ord_addr)
{
    // Held for the party checks, let go around read_lot's requests, then held again until the
    // offer is signed and its coins locked.
    StateLock lock(ov_kelvo_state_lock);
    OfferCall call;
    std::string text = check_parties(call, pay_sats, pay_addr, ord_addr, listing_utxo);
    if (!text.empty()) return text;
    lock.unlock();
    text = read_lot(call, origin, kind, qty, pay_sats);
    lock.lock();
    if (!text.empty()) return text;
    // Rechecked because the wallet may have been reloaded or swapped while the lock was let go.
    if (!held_hd_wallet()) return kNeedHd;
    if (!ov_kelvo_pay_wallet_same(call.mark)) return "error: wallet changed.";
    // May pay a fee coin to the wallet's own main address before funding; its failure text is
    // returned as is.
    text = ov_kelvo_ensure_fee_coin(lock, pay_sats, call.change);
    if (!text.empty()) return text;
    return fund_and_sign(lock, call);
}
