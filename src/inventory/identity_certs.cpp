/*
 * Finds identity certificates issued to the wallet's addresses. Candidate txids come from the
 * explorer's unconfirmed history of the configured oracle address and from the home server's list;
 * they are lower-cased, deduplicated through a shared set and capped at OV_KELVO_CERT_TXIDS. Each
 * transaction is read through the explorer cache. Every 1-satoshi output whose inscription pays
 * one of the addresses and whose body is an "OV-Identity" "id_issue" record becomes a row, and its
 * content is stored in the content cache.
 */
#include "inventory/identity_certs.h"

#include "base/held.h"
#include "base/settings.h"
#include "base/text.h"
#include "chain/address.h"
#include "chain/hex.h"
#include "chain/json_text.h"
#include "chain/ord_record.h"
#include "chain/outpoint.h"
#include "coins/output_sats.h"
#include "inventory/bsv20.h"
#include "inventory/content_cache.h"
#include "inventory/explorer.h"
#include "inventory/ord_script.h"
#include "net/http.h"

#include <mutex>

namespace {

using nlohmann::json;

// Seconds allowed for each txid-list request.
constexpr int kSourceTimeoutS = 12;

// The candidate txid of one element; false when its "tx_hash" or "txid" is not a text.
bool candidate_of(const json& e, std::string& out)
{
    // A string element is itself the candidate; an element that is neither a string nor an object,
    // or an object with neither key, gives "" with true, which the 64-hex check later drops.
    out.clear();
    if (e.is_string()) {
        out = e.get<std::string>();
        return true;
    }
    if (!e.is_object()) return true;
    for (const char* key : {"tx_hash", "txid"}) {
        auto it = e.find(key);
        if (it == e.end()) continue;
        // "tx_hash" is tried before "txid"; a non-text value under the first key present returns
        // false, which ends the whole collection.
        if (!it->is_string()) return false;
        out = it->get<std::string>();
        return true;
    }
    return true;
}

void ask_source(const std::string& url, std::set<std::string>& seen, std::vector<std::string>& list)
{
    std::string body, error;
    if (!ov_kelvo_http_get(url, body, error, kSourceTimeoutS, false)) return;
    json doc = json::parse(body, nullptr, false);
    // An unparsable answer adds nothing, and the request's error text is dropped.
    if (!doc.is_discarded()) ov_kelvo_collect_txids(seen, list, doc);
}

// Index of the first address whose hash160 is the owner; -1 when none.
int paid_address(const std::vector<std::string>& addresses, const OvHash160& owner)
{
    for (size_t i = 0; i < addresses.size(); ++i) {
        OvHash160 hash{};
        if (ov_kelvo_address_decode(addresses[i], hash) && hash == owner) return static_cast<int>(i);
    }
    return -1;
}

std::string cert_title(const json& record, const std::string& own_key, const std::string& text_field)
{
    const std::string label = ov_kelvo_cert_kind_label(ov_json_text(record, "kind"));
    // A kind without a label falls back to a name taken from the inscription's text field.
    if (label.empty()) return ov_kelvo_name_from_text(text_field);
    const std::string subject = lower_string(ov_json_text(record, "subject"));
    // The bare label is used when the subject is missing or is the user's own key; the caller
    // lower-cases own_key so the two compare alike.
    if (own_key.empty() || subject.empty() || subject == own_key) return label;
    std::string handle = ov_json_text(record, "subject_handle");
    // Only the part of the handle before '@' is shown, so "x@host" gives "label (x)"; an empty
    // handle leaves the bare label.
    handle = handle.substr(0, handle.find('@'));
    return handle.empty() ? label : label + " (" + handle + ")";
}

// The certificate record of an inscription body, or null.
bool cert_record(const OvBytes& body, json& record)
{
    // Only a body that starts with '{' is parsed, so other content costs no JSON parse.
    if (body.empty() || body[0] != '{') return false;
    record = json::parse(body.begin(), body.end(), nullptr, false);
    return record.is_object() && ov_json_text(record, "protocol") == "OV-Identity" &&
           ov_json_text(record, "type") == "id_issue";
}

void read_output(const std::string& txid, int index, const json& o, const std::vector<std::string>& addresses,
                 const std::string& own_key, std::vector<OvKelvoOrdRow>& rows)
{
    // Only outputs of exactly 1 satoshi are read.
    if (ov_kelvo_json_output_sats(o) != 1 || !o.is_object()) return;
    auto spk = o.find("scriptPubKey");
    if (spk == o.end() || !spk->is_object()) return;
    const std::string hex = ov_json_text(*spk, "hex");
    OvKelvoScriptInscription insc;
    if (hex.empty() || !ov_kelvo_script_inscription(ov_kelvo_hex_decode(hex), insc)) return;
    // The inscription's owner hash must equal the decoded hash of one of the addresses; the first
    // such address becomes the row's address.
    const int at = paid_address(addresses, insc.owner);
    json record;
    if (at < 0 || !cert_record(insc.body, record)) return;
    OvKelvoOrdRow row;
    row.txid = lower_string(txid);
    row.vout = index;
    // The origin is the lower-cased txid and the output index joined by '_', the same form as the
    // content cache's stem.
    row.origin = row.txid + "_" + std::to_string(index);
    row.sats = 1;
    row.type = insc.type;
    row.address = addresses[static_cast<size_t>(at)];
    row.name = cert_title(record, own_key, insc.text);
    row.identity = true;
    // The content is cached under the origin, so a later load needs no request.
    ov_kelvo_cache_put_content(row.origin, row.type, insc.body);
    rows.push_back(std::move(row));
}

void read_tx(const std::string& txid, const std::vector<std::string>& addresses, const std::string& own_key,
             std::vector<OvKelvoOrdRow>& rows)
{
    json doc;
    if (!ov_kelvo_fetch_tx_json(txid, doc) || !doc.is_object() || !doc.contains("vout") || !doc["vout"].is_array())
        return;
    const json& outs = doc["vout"];
    for (size_t pos = 0; pos < outs.size(); ++pos) {
        const json& o = outs[pos];
        const bool has_n = o.is_object() && o.contains("n") && o["n"].is_number_integer();
        // The output index comes from "n" when it is an integer, and otherwise from the output's
        // position in "vout".
        read_output(txid, has_n ? o["n"].get<int>() : static_cast<int>(pos), o, addresses, own_key, rows);
    }
}

}  // namespace

void ov_kelvo_collect_txids(std::set<std::string>& seen, std::vector<std::string>& list, const json& answer)
{
    if (!answer.is_object()) return;
    const json* items = nullptr;
    // "txids" is preferred; "result" is read only when "txids" is absent or is not an array.
    if (answer.contains("txids") && answer["txids"].is_array()) items = &answer["txids"];
    else if (answer.contains("result") && answer["result"].is_array()) items = &answer["result"];
    if (!items) return;
    for (const json& e : *items) {
        // Once the list reaches OV_KELVO_CERT_TXIDS entries, later elements are ignored.
        if (list.size() >= OV_KELVO_CERT_TXIDS) return;
        std::string candidate;
        if (!candidate_of(e, candidate)) return;
        candidate = lower_string(candidate);
        // Candidates are lower-cased before the checks, so upper- and lower-case forms of one txid
        // count once.
        if (!ov_kelvo_is_hex64(candidate) || !seen.insert(candidate).second) continue;
        list.push_back(candidate);
    }
}

void ov_kelvo_scan_identity_certs(const std::vector<std::string>& addresses, std::vector<OvKelvoOrdRow>& rows)
{
    // Rows are cleared first, and an empty address list returns without making any request.
    rows.clear();
    if (addresses.empty()) return;
    std::string own_key;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // The identity key is copied under the state lock and lower-cased outside it.
        own_key = ov_kelvo_identity_pub;
    }
    own_key = lower_string(own_key);
    const auto settings = ov_settings();
    std::set<std::string> seen;
    std::vector<std::string> list;
    OvHash160 oracle{};
    // The explorer is asked only when the oracle address decodes.
    if (ov_kelvo_address_decode(settings->identity_oracle_address, oracle))
        ask_source(settings->woc_base + "/address/" + ov_kelvo_url_encode(settings->identity_oracle_address) +
                       "/unconfirmed/history?limit=12",
                   seen, list);
    // The home server is asked only while the list is below the cap; both sources share seen, so a
    // txid listed by both is kept once.
    if (list.size() < OV_KELVO_CERT_TXIDS)
        ask_source(settings->home_base + "/qx/oracle/ident/txids?limit=12", seen, list);
    for (const std::string& txid : list) read_tx(txid, addresses, own_key, rows);
}
