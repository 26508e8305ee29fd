/*
 * Names and completes the rows of a lots run from cached inscription content, the name cache,
 * owned entries and fetched token metadata. Uncached origins are listed and their content is
 * prefetched on six workers. Each row is then named from what is cached. Tokens still weak-named
 * or without an icon get their metadata fetched on four workers and applied. Afterwards, BSV-20
 * rows with no icon borrow an image row named "<name> art". The naming and icon passes return
 * whether an owned entry changed, so the caller can save the wallet.
 */
#include "inventory/lots_names.h"

#include "chain/ord_record.h"
#include "inventory/bsv20.h"
#include "inventory/content_cache.h"
#include "inventory/content_loader.h"
#include "inventory/owned_ords.h"
#include "inventory/parallel_for.h"
#include "inventory/token_meta.h"
#include "inventory/token_outputs.h"

#include <mutex>
#include <set>

namespace {

// Weak means empty or ticker-like; such names may be replaced by a featured or fetched name.
bool names_weak(const std::string& name) { return name.empty() || ov_kelvo_is_ticker(name); }

// The cached content of a row and its BSV-20 reading.
struct NamesContent {
    std::string type;
    OvBytes bytes;
    Bsv20Fields fields;
    bool bsv20 = false;
};

NamesContent names_content(const std::string& origin)
{
    NamesContent c;
    ov_kelvo_load_content(origin, c.type, c.bytes, false);
    c.bsv20 = ov_kelvo_parse_bsv20(c.bytes, c.fields);
    return c;
}

// Token id and amount fields of a BSV-20 row; true when the owned entry took a new amount.
bool names_token_fields(OvKelvoOrdRow& row, const NamesContent& c, LocalOrd* owned)
{
    // With no id in the body, the row's own origin serves as the token id.
    row.token_id = c.fields.id.empty() ? row.origin : c.fields.id;
    ov_kelvo_fill_row_token(row, c.fields, owned);
    if (row.icon.empty()) row.icon = c.fields.icon;
    // The owned entry is updated only when the row now holds a non-empty amount that differs from
    // the stored one.
    if (!owned || row.amt.empty() || row.amt == owned->amt) return false;
    owned->amt = row.amt;
    owned->dec = row.dec;
    owned->token_id = row.token_id;
    return true;
}

bool names_set_owned_name(LocalOrd* owned, const std::string& name)
{
    if (!owned || owned->name == name) return false;
    owned->name = name;
    return true;
}

// Names one row; true when its owned entry changed.
bool names_row(OvKelvoOrdRow& row)
{
    LocalOrd* owned = ov_kelvo_find_owned_ord(row.origin);
    const NamesContent c = names_content(row.origin);
    bool changed = false;
    if (row.type.empty()) row.type = c.type;
    // Name precedence: name cache, then BSV-20 name, then owned entry, then the row's current
    // name.
    std::string candidate = ov_kelvo_cache_get_name(row.origin);
    if (candidate.empty() && c.bsv20) candidate = c.fields.name;
    if (candidate.empty() && owned) candidate = owned->name;
    if (candidate.empty()) candidate = row.name;
    if (c.bsv20) {
        changed |= names_token_fields(row, c, owned);
        // The symbol set here is neither cached nor stored on the owned entry.
        if (row.name.empty() && candidate.empty()) row.name = c.fields.sym;
    }
    const std::string featured = ov_kelvo_featured_token_name(row.token_id.empty() ? c.fields.id : row.token_id);
    // A featured name beats only a weak candidate; a real name already found is kept.
    if (!featured.empty() && names_weak(candidate)) candidate = featured;
    if (!candidate.empty()) {
        row.named = !ov_kelvo_is_ticker(candidate);
        row.name = candidate;
        ov_kelvo_cache_put_name(row.origin, candidate);
        changed |= names_set_owned_name(owned, candidate);
    }
    // Non-BSV-20 content counts as a deploy here. So a created, unnamed plain inscription is also
    // marked own_unnamed.
    const bool deploy = !c.bsv20 || c.fields.op == "deploy" || c.fields.op == "deploy+mint";
    row.own_unnamed = owned && owned->created && !row.named && deploy;
    const std::string title = ov_kelvo_cert_title_from_content(c.bytes);
    // A certificate title overrides every other name and marks the row as an identity.
    if (!title.empty()) {
        row.identity = true;
        row.name = title;
    }
    // Identity rows, flagged here or earlier, always count as named, and their name is cached and
    // stored.
    if (row.identity && !row.name.empty()) {
        row.named = true;
        row.own_unnamed = false;
        ov_kelvo_cache_put_name(row.origin, row.name);
        changed |= names_set_owned_name(owned, row.name);
    }
    return changed;
}

}  // namespace

std::vector<std::string> ov_kelvo_lots_uncached_origins(const std::vector<OvKelvoOrdRow>& rows)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const OvKelvoOrdRow& row : rows) {
        std::string type;
        OvBytes content;
        // Rows with non-empty cached content, or known to be plain coins, need no fetch.
        // Duplicates are removed by exact origin text.
        if (ov_kelvo_cache_get_content(row.origin, type, content) && !content.empty()) continue;
        if (ov_kelvo_cache_no_inscription(row.origin)) continue;  // a plain coin: nothing to fetch
        if (seen.insert(row.origin).second) out.push_back(row.origin);
    }
    return out;
}

void ov_kelvo_lots_prefetch_content(const std::vector<std::string>& origins)
{
    ov_kelvo_parallel_for(origins.size(), 6, [&](uint64_t i) {
        std::string type;
        OvBytes content;
        ov_kelvo_load_content(origins[i], type, content, true);  // cached on the way
    });
}

bool ov_kelvo_lots_name_rows(std::vector<OvKelvoOrdRow>& rows)
{
    bool changed = false;
    for (OvKelvoOrdRow& row : rows) changed |= names_row(row);
    return changed;
}

std::vector<std::string> ov_kelvo_lots_meta_ids(const std::vector<OvKelvoOrdRow>& rows)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const OvKelvoOrdRow& row : rows) {
        // Only ids longer than 65 characters, the outpoint form, are fetched, and only while the
        // row's name is weak or its icon is empty.
        if (row.token_id.size() <= 65 || !(names_weak(row.name) || row.icon.empty())) continue;
        if (seen.insert(row.token_id).second) out.push_back(row.token_id);
    }
    return out;
}

std::map<std::string, OvKelvoTokenMeta> ov_kelvo_lots_fetch_token_meta(const std::vector<std::string>& ids)
{
    std::map<std::string, OvKelvoTokenMeta> meta;
    std::mutex meta_mutex;  // guards meta while the workers run
    ov_kelvo_parallel_for(ids.size(), 4, [&](uint64_t i) {
        OvKelvoTokenMeta m;
        ov_kelvo_token_meta(ids[i], m.name, &m.icon);
        // Answers with neither name nor icon are not stored, so ov_kelvo_lots_apply_token_meta
        // leaves those rows as they are.
        if (m.name.empty() && m.icon.empty()) return;
        std::lock_guard<std::mutex> hold(meta_mutex);
        meta[ids[i]] = std::move(m);
    });
    return meta;
}

void ov_kelvo_lots_apply_token_meta(std::vector<OvKelvoOrdRow>& rows,
                                    const std::map<std::string, OvKelvoTokenMeta>& meta)
{
    for (OvKelvoOrdRow& row : rows) {
        auto it = meta.find(row.token_id);
        if (it == meta.end()) continue;
        LocalOrd* owned = ov_kelvo_find_owned_ord(row.origin);
        // Only weak names are replaced. The owned entry is updated, but no change flag is returned
        // from here.
        if (names_weak(row.name) && !it->second.name.empty()) {
            row.name = it->second.name;
            row.named = !ov_kelvo_is_ticker(row.name);
            ov_kelvo_cache_put_name(row.origin, row.name);
            if (owned) owned->name = row.name;
        }
        if (row.icon.empty() && !it->second.icon.empty()) {
            row.icon = it->second.icon;
            if (owned) owned->icon = row.icon;
        }
    }
}

bool ov_kelvo_lots_art_icons(std::vector<OvKelvoOrdRow>& rows)
{
    bool owned_changed = false;
    for (OvKelvoOrdRow& row : rows) {
        // Only BSV-20 rows that have a name but no icon look for art.
        if (!row.icon.empty() || row.type.find("bsv-20") == std::string::npos || row.name.empty()) continue;
        const std::string art_name = row.name + " art";
        for (const OvKelvoOrdRow& art : rows) {
            // Takes the first row in list order that is an image/ type and named exactly "<name>
            // art". For example, a row named Foo takes the origin of an image/png row named "Foo
            // art".
            if (art.name != art_name || art.type.rfind("image/", 0) != 0) continue;
            row.icon = art.origin;
            LocalOrd* owned = ov_kelvo_find_owned_ord(row.origin);
            // The owned icon is set only when it is empty; an existing one is kept.
            if (owned && owned->icon.empty()) {
                owned->icon = art.origin;
                owned_changed = true;
            }
            break;
        }
    }
    return owned_changed;
}
