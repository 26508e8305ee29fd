/*
 * Turns the index's answered token-output array into lot entries. Each unspent object with a
 * 64-hex txid and an outpoint longer than 65 characters becomes a bsv-20 entry, with amount,
 * decimals and token id taken from the output record. When the element carries a script, its
 * inscription envelope is decoded and the body is cached under the outpoint; BSV-20 fields then
 * fill the name and icon, plus the id or decimals when missing. A JSON type error skips only its
 * own element.
 */
#include "inventory/lots_ingest.h"

#include "chain/inscription.h"
#include "chain/message.h"
#include "chain/outpoint.h"
#include "inventory/bsv20.h"
#include "inventory/content_cache.h"
#include "inventory/token_outputs.h"

namespace {

using nlohmann::json;

std::string ingest_text(const json& item, const char* name)
{
    // A missing member and a null one both read as empty text. Any other non-string type throws to
    // the per-element catch.
    auto it = item.find(name);
    if (it == item.end() || it->is_null()) return "";
    return it->get<std::string>();  // throws on another type: the element is passed over
}

bool ingest_is_p2pkh(const OvBytes& s, size_t at)
{
    if (s.size() < at + 25) return false;
    // The standard 25-byte P2PKH pattern at offset at: OP_DUP, OP_HASH160, a 20-byte push,
    // OP_EQUALVERIFY, OP_CHECKSIG.
    return s[at] == 0x76 && s[at + 1] == 0xa9 && s[at + 2] == 0x14 && s[at + 23] == 0x88 && s[at + 24] == 0xac;
}

// The envelope of a 1Sat output in either order: after the P2PKH part, or before it.
bool ingest_envelope(const OvBytes& script, std::string& type, OvBytes& body, std::string& text)
{
    size_t pos = 25;
    if (script.size() > 25 && ingest_is_p2pkh(script, 0))
        return ov_kelvo_parse_inscription(script, pos, type, &body, &text);
    pos = 0;
    if (!ov_kelvo_parse_inscription(script, pos, type, &body, &text)) return false;
    // In the suffix order the envelope must end exactly 25 bytes before the script's end. For
    // example, a 100-byte script passes only if parsing stops at 75 and a P2PKH follows.
    return script.size() == pos + 25 && ingest_is_p2pkh(script, pos);
}

void ingest_script(const std::string& script_b64, LocalOrd& lot)
{
    const OvBytes script = ov_kelvo_base64_decode(script_b64);
    std::string type;
    OvBytes body;
    std::string text;
    if (script.empty() || !ingest_envelope(script, type, body, text)) return;
    // Any body is cached, BSV-20 or not, with a missing type defaulting to application/bsv-20.
    if (!body.empty()) ov_kelvo_cache_put_content(lot.origin, type.empty() ? "application/bsv-20" : type, body);
    Bsv20Fields f;
    if (ov_kelvo_parse_bsv20(body, f)) {
        lot.name = f.name;
        lot.icon = f.icon;
        // The id and decimals from the output record take precedence over the body's, whereas name
        // and icon are always overwritten from the body.
        if (lot.token_id.empty()) lot.token_id = f.id.empty() ? lot.origin : f.id;
        if (lot.dec.empty()) lot.dec = f.dec;
    }
    if (lot.name.empty()) lot.name = ov_kelvo_name_from_text(text);
}

void ingest_item(const json& item, const std::string& address, std::vector<LocalOrd>& lots)
{
    // An element with a non-empty spend member is already spent and is skipped.
    if (!item.is_object() || !ingest_text(item, "spend").empty()) return;
    const std::string txid = ingest_text(item, "txid");
    std::string outpoint = ingest_text(item, "outpoint");
    const std::string owner = ingest_text(item, "owner");
    const std::string script = ingest_text(item, "script");
    ov_kelvo_cache_txo_tokens(item);
    auto v = item.find("vout");
    const int32_t vout = v != item.end() && v->is_number_integer() ? v->get<int32_t>() : 0;
    // When built here, a 64-hex txid plus "_0" gives 66 characters, which passes the length check
    // below.
    if (outpoint.empty() && ov_kelvo_is_hex64(txid)) outpoint = txid + "_" + std::to_string(vout);
    if (outpoint.size() <= 65 || !ov_kelvo_is_hex64(txid)) return;
    LocalOrd lot;
    lot.origin = outpoint;
    lot.txid = txid;
    lot.vout = vout;
    lot.type = "application/bsv-20";
    // If owner is present, even as null, its value is used, possibly empty. Only a missing member
    // falls back to the listing's address.
    lot.address = item.contains("owner") ? owner : address;
    lot.amt = ov_kelvo_txo_amount(item);
    lot.dec = ov_kelvo_txo_decimals(item);
    lot.token_id = ov_kelvo_txo_token_id(item);
    if (!script.empty()) ingest_script(script, lot);
    lots.push_back(std::move(lot));
}

}  // namespace

void ov_kelvo_ingest_token_txos(const OvKelvoIndexFetch& record, std::vector<LocalOrd>& lots)
{
    if (!record.tokens_ok || !record.tokens.is_array()) return;
    for (const json& item : record.tokens) {
        // The try sits inside the loop, so one bad element does not stop the rest.
        try {
            ingest_item(item, record.address, lots);
        } catch (const json::exception&) {
            // a member of the wrong type: the element is passed over
        }
    }
}
