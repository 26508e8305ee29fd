/*
 * Reads a posted buy offer from its hex and answers three questions about it: which outpoints to
 * free from the offer locks, whether it spends a given listing's lot, and what it can still
 * become. All three rely on one rule: an input without an unlocking script is the seller's lot,
 * and a signed one is a buyer coin. Only ov_kelvo_offer_status makes requests, one per input.
 */
#include "tovani/offer_checks.h"

#include "base/held.h"
#include "chain/hex.h"
#include "chain/outpoint.h"
#include "coins/offer_locks.h"
#include "inventory/explorer.h"
#include "tovani/outpoint_load.h"
#include "tovani/url_safe.h"

#include <mutex>

namespace {

// 80 hex digits are 40 bytes; shorter text is refused before decoding.
constexpr size_t kMinOfferHexDigits = 80;

// Lowers only A to F, so a txid in any case compares against the listing's txid from
// tovani_strict_outpoint.
std::string lower_txid(const std::string& txid)
{
    std::string out = txid;
    for (char& c : out) {
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool is_spent(const TxInput& input)
{
    std::string spender;
    return ov_kelvo_spent_status(input.txid, input.vout, spender) == OV_SPENT;
}

}  // namespace

bool tovani_offer_parse(const std::string& offer_hex, std::vector<TxInput>& inputs, std::vector<TxOutput>& outputs)
{
    inputs.clear();
    outputs.clear();
    const std::string hex = ov_kelvo_hex_only(offer_hex);
    // An odd digit count cannot decode to whole bytes, so it is refused here.
    if (hex.size() < kMinOfferHexDigits || hex.size() % 2 != 0) return false;
    OvBytes raw = ov_kelvo_hex_decode(hex);
    return !raw.empty() && ov_kelvo_parse_tx(raw, inputs, outputs);
}

void ov_kelvo_unlock_offer_coins(const std::string& offer_hex)
{
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    if (!tovani_offer_parse(offer_hex, inputs, outputs)) return;
    std::vector<std::string> outpoints;
    for (const TxInput& in : inputs) {
        // Only inputs with a 64-hex txid and a non-negative vout become lock keys.
        if (ov_kelvo_is_hex64(in.txid) && in.vout >= 0) outpoints.push_back(ov_kelvo_outpoint_text(in.txid, in.vout));
    }
    if (outpoints.empty()) return;
    // The lock is taken only for the removal, after the offer is parsed.
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_remove_offer_locks(outpoints);
}

bool ov_kelvo_offer_spends_listing(const std::string& offer_hex, const std::string& listing_utxo)
{
    std::string lot_txid;
    int32_t lot_vout = 0;
    if (!tovani_strict_outpoint(listing_utxo, lot_txid, lot_vout)) return false;
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    if (!tovani_offer_parse(offer_hex, inputs, outputs)) return false;
    for (const TxInput& in : inputs) {
        // Only an unsigned input counts, so a buyer coin that happens to share the outpoint does
        // not match.
        if (in.unlocking_script.empty() && in.vout == lot_vout && lower_txid(in.txid) == lot_txid) return true;
    }
    return false;
}

unsigned ov_kelvo_offer_status(const std::string& offer_hex)
{
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    if (!tovani_offer_parse(offer_hex, inputs, outputs) || inputs.size() > kTovaniOfferMaxInputs)
        return TOVANI_OFFER_UNREADABLE;
    bool lot_gone = false;
    bool buyer_gone = false;
    for (const TxInput& in : inputs) {
        // Every input is queried; when both kinds are spent, the lot wins: LOT_GONE is returned,
        // not BUYER_GONE.
        if (!is_spent(in)) continue;
        if (in.unlocking_script.empty()) lot_gone = true;
        else buyer_gone = true;
    }
    if (lot_gone) return TOVANI_OFFER_LOT_GONE;
    return buyer_gone ? TOVANI_OFFER_BUYER_GONE : TOVANI_OFFER_LIVE;
}
