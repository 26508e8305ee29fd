#include "inventory/lots_txos.h"

#include "base/held.h"
#include "chain/art_tag.h"
#include "chain/ord_record.h"
#include "chain/outpoint.h"
#include "inventory/content_cache.h"
#include "inventory/owned_ords.h"
#include "inventory/token_outputs.h"
#include "net/ord_cache.h"

#include <algorithm>
#include <unordered_set>

namespace {

using nlohmann::json;

struct TxoToken {
    bool found = false;
    std::string id, amt, name, dec, icon;
};

void fill_if_empty(std::string& target, const std::string& source)
{
    if (target.empty()) target = source;
}

// txid and vout of the element, from "outpoint" when "txid" is not a txid. Throws on a member
// of the wrong type; the caller passes the element over.
void txo_place(const json& item, std::string& txid, int32_t& vout)
{
    if (item.contains("txid")) txid = item.at("txid").get<std::string>();
    if (item.contains("vout")) vout = item.at("vout").get<int32_t>();
    if (ov_kelvo_is_hex64(txid) || !item.contains("outpoint") || !item.at("outpoint").is_string()) return;
    std::string t;
    int32_t v = 0;
    if (!ov_kelvo_parse_outpoint(item.at("outpoint").get<std::string>(), t, v)) return;
    txid = t;
    vout = v;
}

// Art class and name, identity flag and display name; the class goes to the tag store when
// none is stored, and a stored tag stands in for a missing class.
void txo_describe(const json& item, OvKelvoOrdRow& row)
{
    std::string art_name;
    std::string id_name;
    row.art_class = ov_kelvo_ord_art_class(item, art_name);
    row.identity = ov_kelvo_ord_id_name(item, id_name);
    json cert;
    if (ov_kelvo_ord_id_cert(item, cert)) {
        row.identity = true;
        const std::string title = ov_kelvo_cert_title(cert);
        if (!title.empty()) id_name = title;
    }
    row.name = art_name;
    if (row.identity) {
        if (!id_name.empty()) row.name = id_name;
        row.art_class.clear();
    }
    if (row.art_class.empty()) row.art_class = ov_kelvo_get_art_tag(row.origin);
    else if (ov_kelvo_get_art_tag(row.origin).empty()) ov_kelvo_set_art_tag(row.origin, row.art_class);
}

OvKelvoOrdRow txo_row(const json& item, const std::string& address)
{
    OvKelvoOrdRow row;
    if (item.contains("satoshis") && item.at("satoshis").is_number())
        row.sats = static_cast<int64_t>(item.at("satoshis").get<double>());
    if (item.contains("height") && item.at("height").is_number())
        row.height = static_cast<int32_t>(item.at("height").get<double>());
    row.type = ov_kelvo_ord_content_type(item);
    row.address = address;
    return row;
}

void txo_apply_token(OvKelvoOrdRow& row, const TxoToken& token)
{
    if (row.type.find("bsv-20") == std::string::npos) row.type = "application/bsv-20";
    row.token_id = token.id;
    row.amt = token.amt;
    row.dec = token.dec;
    fill_if_empty(row.name, token.name);
    fill_if_empty(row.icon, token.icon);
}

bool txo_keep_owned(const OvKelvoOrdRow& row, bool token)
{
    LocalOrd rec;
    rec.origin = row.origin;
    rec.txid = row.txid;
    rec.vout = row.vout;
    rec.type = row.type;
    rec.address = row.address;
    if (token) {
        rec.amt = row.amt;
        rec.dec = row.dec;
        rec.token_id = row.token_id;
        rec.name = row.name;
        rec.icon = row.icon;
    }
    if (ov_kelvo_add_owned_ord(rec)) return true;
    LocalOrd* owned = ov_kelvo_find_owned_ord(row.origin);
    if (!owned || !owned->type.empty() || row.type.empty()) return false;
    owned->type = row.type;
    return true;
}

void txo_merge_row(std::vector<OvKelvoOrdRow>& rows, OvKelvoOrdRow row)
{
    OvKelvoOrdRow* old = ov_kelvo_find_by_outpoint(rows, row.origin);
    if (!old) {
        rows.push_back(std::move(row));
        return;
    }
    fill_if_empty(old->type, row.type);
    if (ov_kelvo_is_hex64(row.txid)) {
        old->txid = row.txid;
        old->vout = row.vout;
        // Height and satoshis describe that same output. A row taken from the snapshot or the
        // wallet's records knows neither, and a reload must show what the first load showed.
        old->height = row.height;
        old->sats = row.sats;
    }
    fill_if_empty(old->address, row.address);
    fill_if_empty(old->art_class, row.art_class);
    old->identity = old->identity || row.identity;
    if (row.identity && !row.name.empty()) old->name = row.name;
    else fill_if_empty(old->name, row.name);
}

// A data-less output the index lists is a plain coin: an owned stub for it that this wallet
// did not inscribe and that carries nothing is stale.
bool txo_drop_stub(const std::string& origin, const std::string& txid, int32_t vout)
{
    const bool hex = ov_kelvo_is_hex64(txid);
    auto it = std::find_if(ov_kelvo_owned_ords.begin(), ov_kelvo_owned_ords.end(), [&](const LocalOrd& o) {
        return ov_kelvo_same_outpoint(o.origin, origin) || (hex && o.txid == txid && o.vout == vout);
    });
    if (it == ov_kelvo_owned_ords.end() || it->created) return false;
    if (!it->type.empty() || !it->name.empty() || !it->icon.empty() || !it->amt.empty() || !it->token_id.empty())
        return false;
    ov_kelvo_owned_ords.erase(it);
    return true;
}

// A confirmed output the index lists as an ordinal of its own without data carries no
// inscription and never will: remembered, so that no run asks for its content or counts it
// as a possible token again. A transfer (origin elsewhere) or an unconfirmed one is not.
void txo_note_plain_coin(const json& item, const std::string& origin, const std::string& txid, int32_t vout)
{
    if (!ov_kelvo_is_hex64(txid) || !ov_kelvo_same_outpoint(origin, txid + "_" + std::to_string(vout))) return;
    auto height = item.find("height");
    if (height == item.end() || !height->is_number() || height->get<double>() < 1) return;
    ov_kelvo_cache_put_no_inscription(origin);
}

// One element; true when its outpoint could be read. Throws on a member of the wrong type.
bool txo_element(const json& item, const std::string& address, std::vector<OvKelvoOrdRow>& rows,
                 std::unordered_set<std::string>& keys, OvKelvoTxoPass& pass)
{
    TxoToken token;
    token.found = ov_kelvo_txo_token_fields(item, token.id, token.amt, token.name, token.dec, token.icon);
    std::string origin = ov_kelvo_ord_origin(item);
    std::string txid;
    int32_t vout = 0;
    txo_place(item, txid, vout);
    // Every readable outpoint keeps its coin out of fee funding, with data or without.
    const bool placed = ov_kelvo_is_hex64(txid);
    if (placed) keys.insert(ov_kelvo_outpoint_key(txid, vout));
    // A plain 1-sat output is listed as well: an owned lot sitting in it needs no spend check.
    if (placed) pass.listed_keys.insert(ov_kelvo_outpoint_key(txid, vout));
    // A token lot is the output that holds the amount, not the inscription's origin.
    if (token.found && ov_kelvo_is_hex64(txid)) origin = txid + "_" + std::to_string(vout);
    if (origin.empty()) return placed;
    if (!token.found && !ov_kelvo_ord_has_data(item)) {
        txo_note_plain_coin(item, origin, txid, vout);
        if (txo_drop_stub(origin, txid, vout)) pass.owned_changed = true;
        return placed;
    }
    OvKelvoOrdRow row = txo_row(item, address);
    row.origin = origin;
    row.txid = txid;
    row.vout = vout;
    txo_describe(item, row);
    if (token.found) txo_apply_token(row, token);
    if (txo_keep_owned(row, token.found)) pass.owned_changed = true;
    txo_merge_row(rows, std::move(row));
    return placed;
}

// The unspent token outputs of the address's BSV-20 listing; false when one could not be read.
bool txo_token_keys(const OvKelvoIndexFetch& fetch, std::unordered_set<std::string>& keys)
{
    bool all_read = true;
    for (const json& item : fetch.tokens) {
        std::string txid;
        int32_t vout = 0;
        try {
            if (!item.is_object() || !item.value("spend", std::string()).empty()) continue;
            txo_place(item, txid, vout);
        } catch (const json::exception&) {
            txid.clear();
        }
        if (ov_kelvo_is_hex64(txid)) keys.insert(ov_kelvo_outpoint_key(txid, vout));
        else all_read = false;
    }
    return all_read;
}

}  // namespace

void ov_kelvo_lots_add_txo_arrays(const std::vector<OvKelvoIndexFetch>& fetches, std::vector<OvKelvoOrdRow>& rows,
                                  OvKelvoTxoPass& pass)
{
    for (const OvKelvoIndexFetch& fetch : fetches) {
        if (!fetch.txos_ok) continue;
        json items;
        try {
            items = json::parse(fetch.txos_body);
        } catch (const json::exception&) {
            continue;
        }
        if (!items.is_array()) continue;
        pass.answered = true;
        std::unordered_set<std::string> keys;
        // Coin selection trusts a complete entry to name every inscribed coin of the address:
        // both listings read to their end and no element passed over.
        bool complete = fetch.txos_complete && fetch.tokens_ok && fetch.tokens_complete;
        for (const json& item : items) {
            try {
                if (!item.is_object() || !txo_element(item, fetch.address, rows, keys, pass)) complete = false;
            } catch (const json::exception&) {
                complete = false;  // an element with a member of the wrong type is passed over
            }
        }
        if (fetch.tokens_ok && !txo_token_keys(fetch, keys)) complete = false;
        ov_kelvo_ord_cache_put(fetch.address, keys, complete);
    }
}
