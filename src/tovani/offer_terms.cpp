/*
 * Judges a half-signed buy offer before the seller signs its lot input. tovani_offer_input_shape
 * wants input 0 unsigned and every later input already unlocked. tovani_check_buyer_inputs
 * verifies each later input's signature over the sighash digest of the loaded coins.
 * tovani_check_fill_outputs checks output 0, a token lot's split and the payment.
 * tovani_token_remainder finds the remainder output that goes back to the seller. Scripts are
 * recognised here as plain 25-byte P2PKH, or as BSV-20 transfers read through
 * tovani_read_ord_script.
 */
#include "tovani/offer_terms.h"

#include "chain/address.h"
#include "chain/ecdsa.h"
#include "chain/inscription.h"
#include "chain/sighash.h"
#include "inventory/bsv20.h"
#include "tovani/offer_checks.h"
#include "tovani/outpoint_load.h"

#include <openssl/bn.h>

#include <algorithm>

namespace {

constexpr size_t kP2pkhBytes = 25;
constexpr size_t kCompressedKeyBytes = 33;
constexpr uint8_t kSighashAllForkId = 0x41;

std::string input_name(size_t i)
{
    return "buyer input " + std::to_string(i);
}

// Exactly OP_DUP OP_HASH160 push20 <hash> OP_EQUALVERIFY OP_CHECKSIG; a script with anything
// appended, such as an inscription, fails.
bool is_plain_p2pkh(const OvBytes& script)
{
    return script.size() == kP2pkhBytes && script[0] == 0x76 && script[1] == 0xa9 && script[2] == 0x14 &&
           script[23] == 0x88 && script[24] == 0xac;
}

bool p2pkh_hash(const OvBytes& script, OvHash160& hash)
{
    if (!is_plain_p2pkh(script)) return false;
    std::copy(script.begin() + 3, script.begin() + 23, hash.begin());
    return true;
}

// Only the first 25 bytes must be P2PKH to the hash, so output 0 may carry an inscription envelope
// after them.
bool starts_with_p2pkh_to(const OvBytes& script, const OvHash160& hash)
{
    if (script.size() < kP2pkhBytes) return false;
    return is_plain_p2pkh(OvBytes(script.begin(), script.begin() + kP2pkhBytes)) &&
           std::equal(hash.begin(), hash.end(), script.begin() + 3);
}

// r||s of a DER signature in its one canonical encoding; empty for anything else.
OvBytes strict_der_rs(const OvBytes& der)
{
    // Parses with OpenSSL and requires the whole buffer to be consumed, then re-encodes and
    // demands byte equality, so padded, non-minimal or trailing-byte encodings of the same (r, s)
    // are refused.
    const unsigned char* p = der.data();
    OvEcdsaSig sig(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())));
    if (!sig || p != der.data() + der.size()) return {};
    unsigned char* again = nullptr;
    const int len = i2d_ECDSA_SIG(sig.get(), &again);
    const bool same = len == static_cast<int>(der.size()) && std::equal(der.begin(), der.end(), again);
    OPENSSL_free(again);
    if (!same) return {};
    // r and s are left-padded to 32 bytes each, giving the 64-byte form passed to
    // ov_ecdsa_verify_digest.
    OvBytes rs(64);
    BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), rs.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), rs.data() + 32, 32);
    return rs;
}

// push(signature) push(key) and nothing more.
bool split_unlocking(const OvBytes& script, OvBytes& sig, OvBytes& pub)
{
    size_t pos = 0;
    // The final pos check rejects anything after the two pushes.
    return ov_kelvo_read_push(script, pos, sig) && ov_kelvo_read_push(script, pos, pub) && pos == script.size();
}

bool check_buyer_input(const TxInput& in, size_t i, const OvSighashHashes& hashes, std::string& error)
{
    if (!is_plain_p2pkh(in.locking_script)) {
        error = "error: " + input_name(i) + " is not a plain P2PKH coin.";
        return false;
    }
    OvBytes sig, pub;
    // A signature push shorter than 2 bytes cannot hold a DER body plus the sighash byte.
    if (!split_unlocking(in.unlocking_script, sig, pub) || pub.size() != kCompressedKeyBytes || sig.size() < 2) {
        error = "error: " + input_name(i) + " is not unlocked by one signature and one key.";
        return false;
    }
    // key_hash comes from the coin as loaded from the chain, not from the offer.
    if (ov_hash160(pub) != in.key_hash) {
        error = "error: " + input_name(i) + " is signed by a key that does not own that coin.";
        return false;
    }
    // Only SIGHASH_ALL|FORKID is taken, so the buyer's signature commits to every input and output
    // of the offer.
    if (sig.back() != kSighashAllForkId) {
        error = "error: " + input_name(i) + " is not signed with SIGHASH_ALL|FORKID.";
        return false;
    }
    // The trailing sighash byte is stripped before the DER check.
    const OvBytes rs = strict_der_rs(OvBytes(sig.begin(), sig.end() - 1));
    // Each input is hashed against its own loaded locking script; the shared hashes cover the
    // whole final transaction.
    const OvHash256 digest = ov_kelvo_sighash_digest(hashes, in, in.locking_script);
    if (rs.empty() || !ov_ecdsa_verify_digest(digest.data(), rs, pub)) {
        error = "error: " + input_name(i) + " carries a signature that does not verify.";
        return false;
    }
    return true;
}

struct TokenOut {
    bool is_transfer = false;
    std::string id;
    std::string amt;  // normalised
    OvHash160 key_hash{};
};

// The output as a BSV-20 transfer (any envelope placement the ordinal reader takes).
TokenOut token_out(const TxOutput& out)
{
    TokenOut t;
    TovaniOrdScript ord;
    Bsv20Fields fields;
    // A script of 25 bytes or fewer has no room for an envelope, so a bare P2PKH output is never a
    // transfer.
    if (out.locking_script.size() <= kP2pkhBytes || !tovani_read_ord_script(out.locking_script, ord)) return t;
    if (!ov_kelvo_parse_bsv20(ord.content, fields) || fields.op != "transfer") return t;
    t.is_transfer = true;
    t.id = fields.id;
    t.amt = ov_kelvo_norm_digits(fields.amt);
    t.key_hash = ord.key_hash;
    return t;
}

// The token id of the lot: its body's, when the listing names it; "" otherwise (a token
// without an id is not traded).
std::string lot_token_id(const Bsv20Fields& lot, const std::string& origin)
{
    // Origin "" or equal to the body's id keeps that id; any other origin gives "", which
    // check_token_outputs refuses.
    return origin.empty() || origin == lot.id ? lot.id : "";
}

bool check_token_outputs(const std::vector<TxOutput>& outputs, const Bsv20Fields& body, const TovaniFillAsk& ask,
                         const TovaniOwnHash& own, int& remainder_at, std::string& error)
{
    Bsv20Fields lot = body;
    lot.id = lot_token_id(body, ask.origin);
    const std::string sold = ov_kelvo_norm_digits(ask.sold);
    const std::string available = ov_kelvo_norm_digits(lot.amt);
    if (lot.id.empty()) {
        error = "error: the lot's token id is missing or not the listing's.";
        return false;
    }
    // Example: a lot of 100 with sold 150 is refused, as is sold "0" or empty.
    if (sold.empty() || sold == "0" || ov_kelvo_dec_less(available, sold)) {
        error = "error: the offer's quantity " + sold + " does not fit the lot of " + available + ".";
        return false;
    }
    const TokenOut first = token_out(outputs[0]);
    if (!first.is_transfer || first.id != lot.id || first.amt != sold) {
        error = "error: output 0 does not carry the " + sold + " tokens bought.";
        return false;
    }
    // Example: a lot of 100 and sold 30 leave rest "70", which must come back as one 1-sat
    // transfer of 70 of this id to the seller.
    const std::string rest = ov_kelvo_dec_sub(available, sold);
    remainder_at = -1;
    // Output 0 is skipped; the loop stops at the first match and does not run when rest is "0".
    for (size_t j = 1; rest != "0" && j < outputs.size() && remainder_at < 0; ++j) {
        const TokenOut t = token_out(outputs[j]);
        if (outputs[j].satoshis == 1 && t.is_transfer && t.id == lot.id && t.amt == rest && own(t.key_hash))
            remainder_at = static_cast<int>(j);
    }
    if (rest != "0" && remainder_at < 0) {
        error = "error: the offer does not give the remaining " + rest + " tokens back to this wallet.";
        return false;
    }
    // Every transfer of this id except the remainder is summed; output 0 already holds sold, so
    // e.g. another output moving 5 makes 35, not 30, and the offer is refused.
    std::string moved = "0";
    for (size_t j = 0; j < outputs.size(); ++j) {
        const TokenOut t = token_out(outputs[j]);
        if (static_cast<int>(j) == remainder_at || !t.is_transfer || t.id != lot.id) continue;
        moved = ov_kelvo_dec_add(moved, t.amt);
    }
    if (moved != sold) {
        error = "error: the offer moves " + moved + " tokens to others, not the " + sold + " sold.";
        return false;
    }
    return true;
}

bool pays_seller(const std::vector<TxOutput>& outputs, int64_t pay, const TovaniOwnHash& own)
{
    // Output 0 is the buyer's, so the search starts at 1; one own plain P2PKH output worth at
    // least pay is enough.
    for (size_t j = 1; j < outputs.size(); ++j) {
        OvHash160 hash{};
        if (outputs[j].satoshis >= pay && p2pkh_hash(outputs[j].locking_script, hash) && own(hash)) return true;
    }
    return false;
}

}  // namespace

bool tovani_offer_input_shape(const std::vector<TxInput>& inputs, std::string& error)
{
    if (inputs.size() > kTovaniOfferMaxInputs) {
        error = "error: offers of more than " + std::to_string(kTovaniOfferMaxInputs) + " inputs are not filled.";
        return false;
    }
    // Input 0 is the lot the seller signs; any later unsigned input would have the seller sign a
    // coin besides the lot.
    if (inputs.empty() || !inputs[0].unlocking_script.empty()) {
        error = "error: the offer's input 0 is not the unsigned lot.";
        return false;
    }
    for (size_t i = 1; i < inputs.size(); ++i) {
        if (inputs[i].unlocking_script.empty()) {
            error = "error: the offer asks this wallet to sign input " + std::to_string(i) + " besides the lot.";
            return false;
        }
    }
    return true;
}

bool tovani_check_buyer_inputs(const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs,
                               std::string& error)
{
    OvSighashHashes hashes;
    // The hashes are built over all inputs, the unsigned input 0 included, and fail on a malformed
    // outpoint.
    if (!ov_kelvo_sighash_hashes(inputs, outputs, hashes)) {
        error = "error: the offer spends a malformed outpoint.";
        return false;
    }
    // Input 0 is skipped: it is the seller's own lot, still unsigned.
    for (size_t i = 1; i < inputs.size(); ++i)
        if (!check_buyer_input(inputs[i], i, hashes, error)) return false;
    return true;
}

bool tovani_check_fill_outputs(const std::vector<TxOutput>& outputs, const TovaniFillAsk& ask, const TovaniOwnHash& own,
                               std::string& error)
{
    if (ask.lot_sats != 1) {
        error = "error: the lot is not a single satoshi.";
        return false;
    }
    if (outputs.empty() || outputs[0].satoshis != 1 ||
        !starts_with_p2pkh_to(outputs[0].locking_script, ask.buyer_ord)) {
        error = "error: output 0 is not the buyer's 1-sat output to their ordinals address.";
        return false;
    }
    Bsv20Fields lot;
    const std::string sold = ov_kelvo_norm_digits(ask.sold);
    int remainder_at = -1;
    // A body that parses as BSV-20 takes the token checks; anything else is a picture, which needs
    // sold empty or "1" and an output 0 that is not a transfer.
    if (ov_kelvo_parse_bsv20(ask.lot_content, lot)) {
        if (!check_token_outputs(outputs, lot, ask, own, remainder_at, error)) return false;
    } else if (!(sold.empty() || sold == "1") || token_out(outputs[0]).is_transfer) {
        error = "error: pictures sell as the whole inscription.";
        return false;
    }
    // The payment is checked for both kinds of lot.
    if (!pays_seller(outputs, ask.pay, own)) {
        error = "error: the offer does not pay this wallet the accepted " + std::to_string(ask.pay) + " sats.";
        return false;
    }
    return true;
}

int tovani_token_remainder(const std::vector<TxOutput>& outputs, const TovaniOwnHash& own, std::string& amount)
{
    // Cleared so that -1 leaves amount empty.
    amount.clear();
    for (size_t j = 0; j < outputs.size(); ++j) {
        // Unlike check_token_outputs, this does not compare id or amount: the first 1-sat BSV-20
        // output to an own key wins, output 0 included.
        if (outputs[j].satoshis != 1) continue;
        TovaniOrdScript ord;
        Bsv20Fields fields;
        if (outputs[j].locking_script.size() <= kP2pkhBytes || !tovani_read_ord_script(outputs[j].locking_script, ord))
            continue;
        if (!ov_kelvo_parse_bsv20(ord.content, fields) || !own(ord.key_hash)) continue;
        amount = ov_kelvo_norm_digits(fields.amt);
        return static_cast<int>(j);
    }
    return -1;
}
