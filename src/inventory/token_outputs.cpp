/*
 * Reads token data out of the 1Sat index's txo objects, where id, amount, decimals, name and icon
 * may sit at the top level, under data.bsv20 or data.bsv21, or in a bsv-20 inscription body. Each
 * reader checks these places in a fixed order. ov_kelvo_cache_txo_tokens records a txo's amount
 * and decimals in two global maps keyed by lower-case outpoint text. ov_kelvo_fill_row_token later
 * prefers those cached values over the owned entry and the inscription's own fields. The maps keep
 * their entries until ov_kelvo_clear_token_caches empties them.
 */
#include "inventory/token_outputs.h"

#include "base/text.h"
#include "chain/outpoint.h"

std::unordered_map<std::string, std::string> ov_kelvo_token_amounts;
std::unordered_map<std::string, std::string> ov_kelvo_token_decimals;

namespace {

using nlohmann::json;

// Null when obj is not an object, the key is missing, or its value is not an object, so callers
// can chain lookups through index JSON of any shape.
const json* member_object(const json& obj, const char* key)
{
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it != obj.end() && it->is_object() ? &*it : nullptr;
}

// obj[key] as text; false when present with another type.
bool text_of(const json& obj, const char* key, std::string& out)
{
    // An absent key counts as success with out empty; only a key of another type fails, e.g.
    // {"id":5} gives false, {} gives true and "".
    out.clear();
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
}

// The inscription body of "data"."insc"."json", when it is an object.
const json* insc_json(const json& data)
{
    const json* insc = member_object(data, "insc");
    return insc ? member_object(*insc, "json") : nullptr;
}

// The inscription body is chosen only when neither data.bsv20 nor data.bsv21 is an object and its
// "p" is the text "bsv-20"; a non-text "p" gives no source.
const json* token_source(const json& data)
{
    if (const json* o = member_object(data, "bsv20")) return o;
    if (const json* o = member_object(data, "bsv21")) return o;
    const json* body = insc_json(data);
    std::string p;
    if (body && text_of(*body, "p", p) && p == "bsv-20") return body;
    return nullptr;
}

bool fill_text(const json& from, const char* key, std::string& field)
{
    // A filled field is kept and the key is not read, so a wrong-typed member fails the caller
    // only when its value was needed.
    if (!field.empty()) return true;
    return text_of(from, key, field);
}

std::string balance_text(const json& txo)
{
    // Text passes through as it stands; an unsigned or non-negative integer becomes decimal text;
    // a negative number, a float or any other type gives "", e.g. -5 gives "".
    auto it = txo.find("balance");
    if (it == txo.end()) return "";
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_unsigned()) return std::to_string(it->get<uint64_t>());
    if (it->is_number_integer() && it->get<int64_t>() >= 0) return std::to_string(it->get<int64_t>());
    return "";
}

void record_under(const std::string& key, const std::string& amt, const std::string& dec)
{
    // Keys shorter than 66 bytes are not recorded. Keys are lower-cased so hex of either case
    // finds the entry; the amount always overwrites, while empty decimals leave an earlier entry
    // in place.
    if (key.size() < 66) return;
    const std::string k = ov_kelvo_lower(key);
    ov_kelvo_token_amounts[k] = amt;
    if (!dec.empty()) ov_kelvo_token_decimals[k] = dec;
}

std::string cached(const std::unordered_map<std::string, std::string>& cache, const std::string& origin,
                   const std::string& txid, int32_t vout)
{
    // The txid_vout key is tried only for a 64-hex txid and wins over origin; e.g. txid "AB…" with
    // vout 1 looks up "ab…_1" first.
    if (ov_kelvo_is_hex64(txid)) {
        auto it = cache.find(ov_kelvo_lower(txid) + "_" + std::to_string(vout));
        if (it != cache.end()) return it->second;
    }
    if (origin.size() >= 66) {
        auto it = cache.find(ov_kelvo_lower(origin));
        if (it != cache.end()) return it->second;
    }
    return "";
}


}  // namespace

void ov_kelvo_clear_token_caches()
{
    ov_kelvo_token_amounts.clear();
    ov_kelvo_token_decimals.clear();
}

bool ov_kelvo_txo_token_fields(const json& txo, std::string& id, std::string& amt, std::string& name,
                               std::string& dec, std::string& icon)
{
    id.clear(), amt.clear(), name.clear(), dec.clear(), icon.clear();
    const json* data = member_object(txo, "data");
    const json* src = data ? token_source(*data) : nullptr;
    if (!src) return false;
    std::string raw_name;
    if (!text_of(*src, "id", id) || !text_of(*src, "name", raw_name) || !text_of(*src, "icon", icon)) return false;
    amt = ov_kelvo_norm_digits(ov_kelvo_json_amt(*src));
    name = ov_kelvo_clean_name(raw_name);
    dec = ov_kelvo_json_dec(*src);
    // The inscription body only fills gaps left by the chosen source; when the source is that body
    // itself, this pass reads the same members again and changes nothing.
    if (const json* body = insc_json(*data)) {
        std::string body_name;
        if (!fill_text(*body, "id", id)) return false;
        if (name.empty() && !text_of(*body, "name", body_name)) return false;
        if (name.empty()) name = ov_kelvo_clean_name(body_name);
        if (!fill_text(*body, "icon", icon)) return false;
        if (dec.empty()) dec = ov_kelvo_json_dec(*body);
        if (amt.empty()) amt = ov_kelvo_norm_digits(ov_kelvo_json_amt(*body));
    }
    // A source with a name or icon but neither id nor amount still yields false.
    return !id.empty() || !amt.empty();
}

std::string ov_kelvo_txo_amount(const json& txo)
{
    if (!txo.is_object()) return "";
    const std::string own = ov_kelvo_json_amt(txo);
    if (!own.empty()) return ov_kelvo_norm_digits(own);
    const std::string balance = balance_text(txo);
    if (!balance.empty()) return ov_kelvo_norm_digits(balance);
    const json* data = member_object(txo, "data");
    if (!data) return "";
    for (const char* key : {"bsv20", "bsv21"}) {
        const json* o = member_object(*data, key);
        const std::string a = o ? ov_kelvo_json_amt(*o) : "";
        if (!a.empty()) return ov_kelvo_norm_digits(a);
    }
    return "";
}

std::string ov_kelvo_txo_decimals(const json& txo)
{
    if (!txo.is_object()) return "";
    const std::string own = ov_kelvo_json_dec(txo);
    if (!own.empty()) return own;
    const json* data = member_object(txo, "data");
    if (!data) return "";
    // A present data.bsv20 object ends the search even when its "dec" is empty; data.bsv21 is read
    // only when bsv20 is absent.
    if (const json* o = member_object(*data, "bsv20")) return ov_kelvo_json_dec(*o);
    if (const json* o = member_object(*data, "bsv21")) return ov_kelvo_json_dec(*o);
    return "";
}

std::string ov_kelvo_txo_token_id(const json& txo)
{
    if (!txo.is_object()) return "";
    std::string id;
    if (!text_of(txo, "id", id)) return "";
    const json* data = member_object(txo, "data");
    // A top-level id of 66 or more characters, or any id on a txo without a data object, is
    // returned as it stands, possibly empty. Otherwise the nested source's "id" replaces it, and
    // text_of makes that "" when the member is absent. With no nested source the short id stays.
    if (id.size() >= 66 || !data) return id;
    const json* src = member_object(*data, "bsv20");
    if (!src) src = member_object(*data, "bsv21");
    if (src && !text_of(*src, "id", id)) return "";
    return id;
}

void ov_kelvo_cache_txo_tokens(const json& txo)
{
    const std::string amt = ov_kelvo_txo_amount(txo);
    // Without an amount nothing is recorded, so decimals alone are never cached.
    if (amt.empty()) return;
    std::string outpoint, txid;
    if (!text_of(txo, "outpoint", outpoint) || !text_of(txo, "txid", txid)) return;
    const std::string dec = ov_kelvo_txo_decimals(txo);
    record_under(outpoint, amt, dec);
    // A missing or non-integer "vout" counts as 0. record_under lower-cases the key, so txid "AB…"
    // with vout 2 is stored as "ab…_2".
    int64_t vout = 0;
    auto it = txo.find("vout");
    if (it != txo.end() && it->is_number_integer()) vout = it->get<int64_t>();
    if (ov_kelvo_is_hex64(txid)) record_under(txid + "_" + std::to_string(vout), amt, dec);
}

std::string ov_kelvo_cached_token_amount(const std::string& origin, const std::string& txid, int32_t vout)
{
    return cached(ov_kelvo_token_amounts, origin, txid, vout);
}

std::string ov_kelvo_cached_token_decimals(const std::string& origin, const std::string& txid, int32_t vout)
{
    return cached(ov_kelvo_token_decimals, origin, txid, vout);
}

void ov_kelvo_fill_row_token(OvKelvoOrdRow& row, const Bsv20Fields& fields, const LocalOrd* owned)
{
    // Amount order: cache, then the owned entry, then the inscription's amount for a transfer or
    // mint op only; any other op leaves row.amt empty.
    const std::string amt = ov_kelvo_cached_token_amount(row.origin, row.txid, row.vout);
    if (!amt.empty()) row.amt = amt;
    else if (owned && !owned->amt.empty()) row.amt = owned->amt;
    else if (fields.op == "transfer" || fields.op == "mint") row.amt = ov_kelvo_norm_digits(fields.amt);
    else row.amt.clear();
    // Decimals follow the same order but fall back to fields.dec for every op, even when that is
    // empty.
    const std::string dec = ov_kelvo_cached_token_decimals(row.origin, row.txid, row.vout);
    if (!dec.empty()) row.dec = dec;
    else if (owned && !owned->dec.empty()) row.dec = owned->dec;
    else row.dec = fields.dec;
    // token_id is only filled, never replaced, and only from the owned entry.
    if (row.token_id.empty() && owned && !owned->token_id.empty()) row.token_id = owned->token_id;
}

std::string ov_kelvo_lower(const std::string& text) { return lower_string(text); }
