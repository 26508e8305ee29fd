/*
 * Looks up and changes the global owned list, and matches lots and tokens across that list and the
 * lot rows. Outpoint matching goes through parsed txid and vout, so differently written texts can
 * still match. The hidden checks treat each owned record under two keys: its origin and its BSV-20
 * token id, when its cached content has one.
 */
#include "inventory/owned_ords.h"

#include "chain/outpoint.h"
#include "inventory/bsv20.h"
#include "inventory/content_loader.h"

#include <map>

LocalOrd* ov_kelvo_find_owned_ord(const std::string& origin)
{
    for (LocalOrd& record : ov_kelvo_owned_ords)
        if (record.origin == origin) return &record;
    return nullptr;
}

// Equal texts match without parsing. Otherwise both must parse, and a text that does not parse
// matches only an identical one.
bool ov_kelvo_same_outpoint(const std::string& a, const std::string& b)
{
    if (a == b) return true;
    std::string ta, tb;
    int32_t va = 0, vb = 0;
    if (!ov_kelvo_parse_outpoint(a, ta, va) || !ov_kelvo_parse_outpoint(b, tb, vb)) return false;
    return ov_kelvo_same_txid_vout(ta, va, tb, vb);
}

OvKelvoOrdRow* ov_kelvo_find_by_outpoint(std::vector<OvKelvoOrdRow>& rows, const std::string& outpoint)
{
    for (OvKelvoOrdRow& row : rows)
        if (ov_kelvo_same_outpoint(row.origin, outpoint)) return &row;
    return nullptr;
}

// Passing false to the content loader means this reads only the cache. A body that is missing or
// is not BSV-20 falls back to the origin.
std::string ov_kelvo_owned_token_key(const std::string& origin)
{
    std::string type;
    OvBytes content;
    Bsv20Fields fields;
    if (ov_kelvo_load_content(origin, type, content, false) && ov_kelvo_parse_bsv20(content, fields) &&
        !fields.id.empty())
        return fields.id;
    return origin;
}

// Computes the token key for every record, one cache read each, so asking about many keys costs
// one pass per key.
bool ov_kelvo_is_hidden_ord(const std::string& key)
{
    if (key.empty()) return false;
    bool matched = false;
    bool visible = false;
    // One visible record under a key is enough to make the key not hidden.
    for (const LocalOrd& record : ov_kelvo_owned_ords) {
        if (record.origin != key && ov_kelvo_owned_token_key(record.origin) != key) continue;
        matched = true;
        if (!record.hidden) visible = true;
    }
    return matched && !visible;
}

std::set<std::string> ov_kelvo_hidden_ord_keys()
{
    // An origin and a token id that happen to be the same text share one entry, so one visible
    // record under either keeps it out.
    std::map<std::string, bool> visible;  // key -> some matching record is not hidden
    for (const LocalOrd& record : ov_kelvo_owned_ords) {
        for (const std::string& key : {record.origin, ov_kelvo_owned_token_key(record.origin)})
            if (!key.empty()) visible[key] = visible[key] || !record.hidden;
    }
    std::set<std::string> hidden;
    for (const auto& [key, seen] : visible)
        if (!seen) hidden.insert(key);
    return hidden;
}

bool ov_kelvo_add_owned_ord(const LocalOrd& record)
{
    if (record.origin.empty() || ov_kelvo_find_owned_ord(record.origin)) return false;
    ov_kelvo_owned_ords.push_back(record);
    return true;
}
