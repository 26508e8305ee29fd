/*
 * Checks that a listing's outpoint holds what the listing claims, and builds the BSV-20 transfer
 * inscription used for token lots. tovani_listing_lot_check loads the outpoint and reads it with
 * tovani_lot_read, which checks lot size, token versus picture, token id and amount. It then
 * compares the token id with the listing's origin, and the held amount with the listed qty. Errors
 * come back as user-facing texts beginning "error: ", and an empty string means the lot passed.
 * tovani_lot_index_origin supplies the index origin that pictures are matched by.
 */
#include "tovani/lot_rules.h"

#include "base/settings.h"
#include "chain/inscription.h"
#include "chain/outpoint.h"
#include "tovani/http_json.h"
#include "tovani/outpoint_load.h"
#include "tovani/url_safe.h"

#include <nlohmann/json.hpp>

namespace {

constexpr int kIndexTimeoutS = 12;

const char* const kNotOneSat = "error: that listing UTXO is not a single-satoshi lot.";
const char* const kTokenAsPicture = "error: that listing UTXO holds tokens, not a picture.";
const char* const kNotToken = "error: that listing UTXO is not a BSV-21 transfer.";
const char* const kNoTokenId = "error: that token has no id (BSV-20 v1 tokens are not traded here).";
const char* const kBadAmount = "error: that listing UTXO's token amount is unreadable.";

// Unlike the overlay's text_of, a non-negative integer is rendered as decimal text, so "qty": 5
// and "qty": "5" read alike. Negatives, reals and other types give "".
std::string text_of(const nlohmann::json& post, const char* key)
{
    auto it = post.find(key);
    if (it == post.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
    if (it->is_number_integer() && it->get<int64_t>() >= 0) return std::to_string(it->get<int64_t>());
    return "";
}

}  // namespace

bool tovani_lot_read(const TxInput& lot, const OvBytes& content, const std::string& metadata, const std::string& kind,
                     TovaniLot& out, std::string& error)
{
    out = TovaniLot{};
    // Only a lot of exactly kTovaniLotSats satoshis can be traded, whether token or picture.
    if (lot.satoshis != kTovaniLotSats) {
        error = kNotOneSat;
        return false;
    }
    out.token = ov_kelvo_parse_bsv20(content, out.fields);
    // The declared kind must agree with the content: a token listed as "picture", a non-token
    // listed as "bsv21", or a token without an id each fail.
    if (out.token && kind == "picture") error = kTokenAsPicture;
    else if (!out.token && kind == "bsv21") error = kNotToken;
    else if (out.token && out.fields.id.empty()) error = kNoTokenId;
    if (!error.empty()) return false;
    // A picture always counts as one unit, with its token fields cleared.
    if (!out.token) {
        out.fields = Bsv20Fields{};
        out.amount = "1";
        return true;
    }
    out.amount = ov_kelvo_norm_digits(out.fields.amt);
    if (out.amount.empty()) {
        error = kBadAmount;
        return false;
    }
    // A token without its own name takes one from the metadata text.
    out.name = out.fields.name.empty() ? ov_kelvo_name_from_text(metadata) : out.fields.name;
    return true;
}

bool tovani_lot_origin_matches(const TovaniLot& lot, const std::string& index_origin,
                               const std::string& listing_origin)
{
    // Tokens are matched by their id and pictures by the origin the index reports. Both sides pass
    // through ov_kelvo_utxo_key, and an empty side never matches.
    const std::string named = lot.token ? lot.fields.id : index_origin;
    return !named.empty() && !listing_origin.empty() && ov_kelvo_utxo_key(named) == ov_kelvo_utxo_key(listing_origin);
}

bool tovani_lot_index_origin(const std::string& txid, int32_t vout, std::string& origin, std::string& error)
{
    origin.clear();
    error.clear();
    nlohmann::json doc;
    const std::string url = ov_settings()->onesat_base + "/txos/" + tovani_url_segment(ov_kelvo_outpoint_text(txid, vout));
    if (!tovani_http_get_json(url, doc, kIndexTimeoutS) || !doc.is_object()) {
        error = "could not confirm the inscription's origin on the 1Sat index yet. Wait a few seconds.";
        return false;
    }
    auto at = doc.find("origin");
    // Only an "origin" object holding a strict outpoint string counts, and it is rewritten in
    // ov_kelvo_outpoint_text form.
    if (at != doc.end() && at->is_object()) {
        auto outpoint = at->find("outpoint");
        std::string otxid;
        int32_t ovout = 0;
        if (outpoint != at->end() && outpoint->is_string() &&
            tovani_strict_outpoint(outpoint->get<std::string>(), otxid, ovout))
            origin = ov_kelvo_outpoint_text(otxid, ovout);
    }
    if (origin.empty()) error = "the 1Sat index knows no inscription origin for that listing UTXO.";
    return !origin.empty();
}

std::string ov_kelvo_transfer_json(const std::string& token_id, const std::string& name, const Bsv20Fields& lot,
                                   const std::string& amt)
{
    nlohmann::json body = {{"p", "bsv-20"}, {"op", "transfer"}, {"id", token_id}, {"amt", amt}};
    // Optional fields are added only when non-empty, so absent metadata leaves no empty keys in
    // the inscription.
    const std::pair<const char*, const std::string*> optional[] = {
        {"name", &name}, {"icon", &lot.icon}, {"sym", &lot.sym}, {"dec", &lot.dec}};
    for (const auto& [key, value] : optional)
        if (!value->empty()) body[key] = *value;
    // Compact output, and invalid UTF-8 is replaced rather than raising an exception.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

OvBytes tovani_transfer_script(const OvHash160& receiver, const std::string& transfer_json)
{
    return ov_kelvo_inscription_script(receiver, "application/bsv-20", OvBytes(transfer_json.begin(), transfer_json.end()),
                                       "", "");
}

std::string tovani_listing_lot_check(const nlohmann::json& post)
{
    if (!post.is_object()) return "error: bad listing UTXO.";
    std::string txid, type, metadata, error;
    int32_t vout = 0;
    if (!tovani_strict_outpoint(text_of(post, "utxo"), txid, vout)) return "error: bad listing UTXO.";
    TxInput input;
    OvBytes content;
    if (!ov_kelvo_load_outpoint(txid, vout, input, type, content, metadata, error)) return "error: " + error;
    TovaniLot lot;
    if (!tovani_lot_read(input, content, metadata, text_of(post, "kind"), lot, error)) return error;
    // Only token lots are origin-checked here, against their id, so the empty index origin is
    // never consulted.
    if (lot.token && !tovani_lot_origin_matches(lot, "", text_of(post, "origin")))
        return "error: listing origin does not match the UTXO token.";
    const std::string qty = ov_kelvo_norm_digits(text_of(post, "qty"));
    // An empty or zero qty after normalising is refused.
    if (qty.empty() || qty == "0") return "error: enter how many to list.";
    // Compared as decimal texts: a lot holding "5" against a qty of "7" fails.
    if (ov_kelvo_dec_less(lot.amount, qty)) return "error: that UTXO only holds " + lot.amount + ".";
    return "";
}
