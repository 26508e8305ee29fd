/*
 * Merges the per-address inbox files into the owned list. For each watch address it reads the file
 * and parses each object element into an owned record plus its amount text as written. It seeds
 * the name and content cache from that entry, then merges the record, and saves the wallet once at
 * the end only if some merge changed something. Merging only appends new origins or fills empty
 * fields, so reading an unchanged file a second time reports no change and triggers no save.
 */
#include "inventory/inbox.h"

#include "base/data_dir.h"
#include "base/held.h"
#include "chain/address.h"
#include "chain/hex.h"
#include "chain/outpoint.h"
#include "inventory/bsv20.h"
#include "inventory/content_cache.h"
#include "inventory/owned_ords.h"
#include "inventory/test_seams.h"
#include "inventory/watch.h"
#include "wallet/file_io.h"
#include "wallet/json_io.h"
#include "wallet/wallet_file.h"

#include <atomic>

namespace {

using nlohmann::json;

// Save hook; null means ov_kelvo_wallet_save is used. It is stored and loaded atomically so a test
// can swap it from another thread.
std::atomic<OvKelvoWalletSaveFn> g_save{nullptr};

// One element as read: the owned record it becomes and the texts kept as written.
struct InboxEntry {
    LocalOrd record;
    std::string amt_text;
};

// Reads the six text members and "id"; false when one is present with another JSON type.
bool read_entry(const json& element, const std::string& file_address, InboxEntry& entry)
{
    // Each starts empty, so an absent member reads as empty text.
    std::string origin, type, name, icon, amt, address, id;
    const std::pair<const char*, std::string*> members[] = {{"origin", &origin}, {"type", &type}, {"name", &name},
                                                            {"icon", &icon},     {"amt", &amt},   {"address", &address},
                                                            {"id", &id}};
    for (const auto& [key, out] : members)
        if (!ov_json_text_member(element, key, *out)) return false;
    // The origin is the key every merge and cache entry uses, so an element without one cannot be
    // placed and is dropped.
    if (origin.empty()) return false;
    LocalOrd& r = entry.record;
    r.origin = origin;
    ov_kelvo_parse_outpoint(origin, r.txid, r.vout);
    r.type = type;
    r.name = name;
    r.icon = icon;
    // An element that names no address of its own is credited to the address whose file it was
    // read from.
    r.address = address.empty() ? file_address : address;
    // The record keeps the normalised digits, while amt_text keeps the text as written for the
    // synthetic token body.
    r.amt = ov_kelvo_norm_digits(amt);
    r.token_id = id;
    entry.amt_text = amt;
    return true;
}

// The body a token entry stands in with while its inscription has not been fetched.
OvBytes synthetic_content(const InboxEntry& entry)
{
    json body = {{"p", "bsv-20"}, {"op", "transfer"}, {"amt", entry.amt_text}};
    if (!entry.record.token_id.empty()) body["id"] = entry.record.token_id;
    if (!entry.record.name.empty()) body["name"] = entry.record.name;
    if (!entry.record.icon.empty()) body["icon"] = entry.record.icon;
    const std::string text = ov_json_dump(body, -1);
    return OvBytes(text.begin(), text.end());
}

// Caches the name whenever one is given. Synthetic content is written only for token entries
// (non-empty amount text) and only when nothing is cached yet, so content already cached for the
// origin is never overwritten.
void seed_cache(const InboxEntry& entry)
{
    const std::string& origin = entry.record.origin;
    if (!entry.record.name.empty()) ov_kelvo_cache_put_name(origin, entry.record.name);
    std::string type;
    OvBytes content;
    if (entry.amt_text.empty() || ov_kelvo_cache_get_content(origin, type, content)) return;
    const std::string synthetic_type = entry.record.type.empty() ? "application/bsv-20" : entry.record.type;
    ov_kelvo_cache_put_content(origin, synthetic_type, synthetic_content(entry));
}

// Existing data always wins: true only when an empty field receives a non-empty value.
bool fill_empty(std::string& field, const std::string& value)
{
    if (!field.empty() || value.empty()) return false;
    field = value;
    return true;
}

// Appends a new origin or fills the empty fields of the owned one; true when anything changed.
bool merge(const LocalOrd& in)
{
    LocalOrd* owned = ov_kelvo_find_owned_ord(in.origin);
    if (!owned) {
        ov_kelvo_owned_ords.push_back(in);
        return true;
    }
    // Each fill_empty call comes before the || so that a change found earlier never short-circuits
    // the later fields; dec is not merged because read_entry does not read it.
    bool changed = fill_empty(owned->type, in.type);
    changed = fill_empty(owned->name, in.name) || changed;
    changed = fill_empty(owned->icon, in.icon) || changed;
    changed = fill_empty(owned->amt, in.amt) || changed;
    changed = fill_empty(owned->token_id, in.token_id) || changed;
    return changed;
}

bool ingest_file(const std::string& address)
{
    OvHash160 hash{};
    std::string text;
    // False for an address that does not decode or whose file cannot be read.
    if (!ov_kelvo_address_decode(address, hash) || !ov_kelvo_read_file(ov_kelvo_inbox_path(hash), text)) return false;
    // Parsing without exceptions yields a discarded value on bad JSON, which fails the is_array
    // test below.
    json doc = json::parse(text, nullptr, false);
    if (!doc.is_array()) return false;
    bool changed = false;
    for (const json& element : doc) {
        InboxEntry entry;
        if (!element.is_object() || !read_entry(element, address, entry)) continue;
        seed_cache(entry);
        changed = merge(entry.record) || changed;
    }
    return changed;
}

}  // namespace

// Storing null restores the default save.
void ov_kelvo_inbox_set_save_for_test(OvKelvoWalletSaveFn save) { g_save.store(save); }

std::string ov_kelvo_inbox_path(const OvHash160& hash160)
{
    return ov_base_dir() + "/ord_inbox/" + ov_kelvo_hex_encode(hash160.data(), hash160.size()) + ".json";
}

void ov_kelvo_ingest_inbox()
{
    std::vector<std::string> addresses;
    ov_kelvo_watch_addresses(addresses);
    bool changed = false;
    // ingest_file comes first in the expression so every address is read even after an earlier one
    // changed the list.
    for (const std::string& address : addresses) changed = ingest_file(address) || changed;
    if (!changed) return;
    OvKelvoWalletSaveFn save = g_save.load();
    if (save) save();
    else ov_kelvo_wallet_save();
}
