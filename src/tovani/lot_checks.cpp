/*
 * Asks the home server and the 1Sat index about a trade before it is posted. Each check is a
 * single GET with a 12 s time-out. Freezing is read from the server's identity record, and
 * spentness from the index's txo record for the outpoint.
 */
#include "tovani/lot_checks.h"

#include "base/settings.h"
#include "tovani/http_json.h"
#include "tovani/url_safe.h"

bool tovani_identity_frozen(const std::string& identity_key, std::string& note)
{
    note.clear();
    if (!tovani_is_identity_key(identity_key)) return false;
    nlohmann::json doc;
    std::string url = ov_settings()->home_base + "/api/paymail/identity/" + tovani_url_segment(identity_key);
    // A failed request or a non-object answer reads as not frozen. The note is kept even when
    // "frozen" is false or missing.
    if (!tovani_http_get_json(url, doc, 12) || !doc.is_object()) return false;
    auto n = doc.find("frozenNote");
    if (n != doc.end() && n->is_string()) note = n->get<std::string>();
    auto f = doc.find("frozen");
    return f != doc.end() && f->is_boolean() && f->get<bool>();
}

bool tovani_utxo_unspent(const std::string& outpoint, std::string& why)
{
    why.clear();
    std::string txid;
    int32_t vout = 0;
    if (!tovani_parse_outpoint(outpoint, txid, vout)) {
        why = "bad utxo";
        return false;
    }
    nlohmann::json doc;
    // The index is always asked in "txid_vout" form, whichever separator the caller used.
    std::string key = txid + "_" + std::to_string(vout);
    if (!tovani_http_get_json(ov_settings()->onesat_base + "/txos/" + tovani_url_segment(key), doc, 12)) {
        why = "GorillaPool miss";
        return false;
    }
    auto spend = doc.is_object() ? doc.find("spend") : doc.end();
    // Only a 64-character string in "spend" counts as spent. A null or any other value reads as
    // unspent.
    if (doc.is_object() && spend != doc.end() && spend->is_string() && spend->get<std::string>().size() == 64) {
        why = "UTXO spent";
        return false;
    }
    return true;
}

bool tovani_parse_outpoint(const std::string& outpoint, std::string& txid, int32_t& vout)
{
    return tovani_strict_outpoint(outpoint, txid, vout);
}
