/*
 * Keeps the paymail label registry as one JSON document in memory, mirrored against
 * orvanet_paymail.json. Each public operation takes ov_paymail_mutex, reloads the file into
 * registry_doc, edits it and saves. Loading records in file_state whether the file was missing,
 * usable, junk (parsed to something other than an object), torn (did not parse) or unreadable, and
 * keeps the parsed object in file_doc. Saving refuses torn and unreadable files and skips the
 * write while registry_doc still equals file_doc. Entries under "names" belong to an identity
 * through their lower-cased "pubkey" text, so lookups, quota counts and avatar updates scan every
 * entry.
 */
#include "wallet/label_registry.h"

#include <utility>

#include "base/data_dir.h"
#include "base/held.h"
#include "base/settings.h"
#include "base/text.h"
#include "platform/platform.h"
#include "wallet/file_io.h"
#include "wallet/json_io.h"

using nlohmann::json;

std::mutex ov_paymail_mutex;

namespace {

// What the file held when last read or written. Kelvo and the family's other programs share
// the file and write it in place, so one that exists but cannot be read, or whose text does
// not parse (caught half written, other identities' labels in the part still to come), is
// never written over. A file that parses to something other than an object holds no labels
// and is replaced.
enum class FileState { missing, usable, junk, torn, unreadable };

// All guarded by ov_paymail_mutex.
json registry_doc = json::object();
// Compared whole against registry_doc on save, so an operation that changes nothing never rewrites
// the file; null whenever file_state is not usable.
json file_doc;  // the file's object when file_state is usable
FileState file_state = FileState::missing;

// A container that is not an object and a member of another JSON kind both read as "", the same as
// an absent member.
std::string text_at(const json& obj, const char* key)
{
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Lower-cased so that a key another program stored with upper-case letters still matches the
// lower-cased key the callers pass.
std::string pubkey_of(const json& entry)
{
    return lower_string(text_at(entry, "pubkey"));
}

// An object without a text "pubkey" reads as "" and would match an empty key; every caller rejects
// an empty key before it gets here.
bool owned_by(const json& entry, const std::string& key_lower)
{
    return entry.is_object() && pubkey_of(entry) == key_lower;
}

// The "names" object of the document, made one when absent or of another kind.
json& names_object()
{
    // operator[] inserts "names" when it is absent, so on such a file this call alone changes the
    // document and the next save writes the empty object.
    json& names = registry_doc["names"];
    if (!names.is_object()) names = json::object();
    return names;
}

// The first value of a text member among the key's entries, in key order.
std::string first_of_key(const json& names, const std::string& key_lower, const char* member)
{
    // nlohmann::json keeps object keys sorted, so "first" means the smallest label whose member is
    // non-empty; entries of the key with an empty or non-text member are passed over.
    for (const auto& item : names.items()) {
        if (!owned_by(item.value(), key_lower)) continue;
        std::string value = text_at(item.value(), member);
        if (!value.empty()) return value;
    }
    return {};
}

size_t labels_of_key(const json& names, const std::string& key_lower)
{
    // Counts every entry of the key, including ones other programs wrote, for the quota check of a
    // new claim.
    size_t count = 0;
    for (const auto& item : names.items())
        if (owned_by(item.value(), key_lower)) ++count;
    return count;
}

// Sets the member to value, or removes it when value is empty.
void set_or_erase(json& obj, const char* key, const std::string& value)
{
    // obj must be an object, since erase on another kind throws; every caller passes one. Erasing
    // an absent member does nothing.
    if (value.empty()) obj.erase(key);
    else obj[key] = value;
}

// The "ord" and "avatar" a claimed label carries: its own when it has them, else what the
// identity's other labels (or the avatar table) hold.
void carry_ord_and_avatar(json& entry, const json& names, const std::string& key_lower)
{
    // Example: claiming "bob" for a key whose label "alice" has ord X, while bob has none, copies
    // X onto bob; an ord bob already has is kept.
    std::string ord = text_at(entry, "ord");
    if (ord.empty()) ord = first_of_key(names, key_lower, "ord");
    set_or_erase(entry, "ord", ord);

    std::string avatar = text_at(entry, "avatar");
    // value() returns a copy, so a missing "avatars" table is not inserted here. The table comes
    // before other labels because ov_paymail_set_avatar writes it for the identity itself.
    if (avatar.empty()) avatar = text_at(registry_doc.value("avatars", json::object()), key_lower.c_str());
    if (avatar.empty()) avatar = first_of_key(names, key_lower, "avatar");
    set_or_erase(entry, "avatar", avatar);
}

bool known_role(const std::string& role)
{
    return role == "dev" || role == "agent" || role == "operator" || role == "architect";
}

// Copies the key and avatar under ov_kelvo_state_lock and releases it before the caller takes
// ov_paymail_mutex, so this path never holds both at once.
void held_identity(std::string& key_lower, std::string* avatar)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    key_lower = lower_string(ov_kelvo_identity_pub);
    if (avatar) *avatar = ov_kelvo_ord_avatar;
}

} // namespace

std::string ov_paymail_registry_path()
{
    return ov_base_dir() + "/orvanet_paymail.json";
}

std::string ov_paymail_legacy_path()
{
    // Relative, so it resolves against the working folder, which ov_kelvo_show_wallet_app_result
    // sets to this program's folder when it starts Kelvo.
    return std::string("userinfo") + ov_platform_sep() + "orvanet_paymail.json";
}

std::string normalize_alias(std::string alias)
{
    size_t start = 0;
    while (start < alias.size() && (alias[start] == '@' || alias[start] == '$' || alias[start] == ' ')) ++start;
    alias.erase(0, start);
    while (!alias.empty() && (alias.back() == ' ' || alias.back() == '\r' || alias.back() == '\n')) alias.pop_back();
    size_t at = alias.find('@');
    if (at != std::string::npos) alias.resize(at);
    return lower_string(alias);
}

std::string ov_paymail_normalize_label(std::string text)
{
    std::string out;
    // Example: "Jo Ann!" normalizes to "jo ann!", and the space and '!' are then dropped, giving
    // "joann".
    for (char c : normalize_alias(std::move(text))) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (keep) out.push_back(c);
    }
    return out;
}

int ov_paymail_quota_for_role(std::string role)
{
    // An empty or unknown role falls through to the quota of 10.
    role = lower_string(role);
    if (role == "architect") return -1;
    if (role == "dev") return 20;
    return 10;
}

bool ov_is_address_text(const std::string& text)
{
    // Only length, the leading '1' and the absence of '_' are checked; the other characters are
    // not.
    return text.size() >= 26 && text.size() <= 35 && text[0] == '1' && text.find('_') == std::string::npos;
}

void ov_paymail_registry_load()
{
    // Reset on every path, so a failed read leaves an empty document that the next save refuses to
    // write over the file.
    registry_doc = json::object();
    file_doc = nullptr;
    std::string text;
    json parsed;
    const OvFileRead read = ov_kelvo_read_file_status(ov_paymail_registry_path(), text);
    if (read == OvFileRead::failed) {
        file_state = FileState::unreadable;
        return;
    }
    if (read == OvFileRead::ok) {
        // Only the first value counts, so bytes after a complete object do not make the file torn.
        if (!ov_json_parse_first(text, parsed)) {
            file_state = FileState::torn;
            return;
        }
        const bool usable = parsed.is_object();
        file_state = usable ? FileState::usable : FileState::junk;
        if (usable) {
            registry_doc = parsed;
            file_doc = std::move(parsed);
        }
        return;
    }
    // Any read status other than ok and failed counts as the file not existing.
    file_state = FileState::missing;
    if (ov_kelvo_read_file_status(ov_paymail_legacy_path(), text) != OvFileRead::ok) return;
    // A legacy file that does not parse or is no object leaves the empty document, and the save
    // below still creates the file, so the legacy copy is read again only while that write fails.
    if (ov_json_parse_first(text, parsed) && parsed.is_object()) registry_doc = std::move(parsed);
    ov_paymail_registry_save();
}

bool ov_paymail_registry_save()
{
    // These states mean another writer may own the file, so nothing is written, even when the
    // document changed.
    if (file_state == FileState::unreadable || file_state == FileState::torn) return false;
    // A missing or junk file is always written, replacing a non-object value with the document.
    if (file_state == FileState::usable && registry_doc == file_doc) return true;
    std::string err;
    // Example: the document {"self":"bob"} is written with a two-space indent and each LF turned
    // into CR LF.
    const std::string text = ov_json_crlf(ov_json_dump(registry_doc, 2));
    if (!ov_platform_write_file_atomic(ov_paymail_registry_path(), text, err)) return false;
    // Recording what now sits on disk lets the next unchanged save skip its write.
    file_doc = registry_doc;
    file_state = FileState::usable;
    return true;
}

json ov_paymail_registry_document()
{
    // A copy, so the caller's edits do not touch what the next save compares.
    return registry_doc;
}

std::string ov_paymail_label_for_pubkey(const std::string& pubkey)
{
    const std::string key = lower_string(pubkey);
    if (key.empty()) return {};
    std::lock_guard<std::mutex> guard(ov_paymail_mutex);
    ov_paymail_registry_load();
    auto names = registry_doc.find("names");
    if (names == registry_doc.end() || !names->is_object()) return {};
    // "self" is normalized before the lookup, so a stored "Bob" finds the entry under "bob".
    const std::string self = ov_paymail_normalize_label(text_at(registry_doc, "self"));
    auto own = self.empty() ? names->end() : names->find(self);
    // "self" wins only when its entry belongs to this key; otherwise every entry is scanned.
    if (own != names->end() && owned_by(*own, key)) return self;
    std::string best;
    for (const auto& item : names->items()) {
        if (!owned_by(item.value(), key)) continue;
        const std::string label = ov_paymail_normalize_label(item.key());
        // Byte order on normalized keys: of "zed" and "amy", "amy" is returned.
        if (!label.empty() && (best.empty() || label < best)) best = label;
    }
    return best;
}

std::string ov_paymail_claim_label(const std::string& alias, const std::string& pubkey, const std::string& address)
{
    const std::string label = ov_paymail_normalize_label(alias);
    if (label.empty()) return "need a paymail name (letters, numbers, _ - .)";
    if (pubkey.empty()) return "no Kelvo identity pubkey";
    const std::string key = lower_string(pubkey);

    std::lock_guard<std::mutex> guard(ov_paymail_mutex);
    ov_paymail_registry_load();
    json& names = names_object();
    auto existing = names.find(label);
    // A value of another JSON kind under the label counts as free and is replaced by a new object.
    const bool exists = existing != names.end() && existing->is_object();
    if (exists) {
        const std::string owner = pubkey_of(*existing);
        // An entry without an owner can be taken; only a different non-empty owner blocks the
        // claim.
        if (!owner.empty() && owner != key) return label + "@" + ov_settings().paymail_domain + " is already taken";
    } else {
        // The quota applies to new labels only: an identity at its limit can still re-claim a
        // label it already holds. Example: with role "dev" and 20 labels, a 21st new label is
        // refused.
        const int quota = ov_paymail_quota_for_role(text_at(registry_doc, "host_role"));
        if (quota >= 0 && labels_of_key(names, key) >= static_cast<size_t>(quota))
            return "paymail quota reached (" + std::to_string(quota) + " free labels per identity)";
    }
    // The entry is updated, not replaced: keys that other programs keep on it ("ordAddress"
    // among them) survive a claim.
    json entry = exists ? *existing : json::object();
    carry_ord_and_avatar(entry, names, key);
    // Stored as passed, not lower-cased; matching lower-cases it on every read.
    entry["pubkey"] = pubkey;
    // An empty address keeps the one the entry already has.
    if (!address.empty()) entry["address"] = address;
    names[label] = std::move(entry);
    registry_doc["self"] = label;
    // On a refused or failed write the in-memory change is not kept past the next load, which
    // rereads the file.
    return ov_paymail_registry_save() ? std::string() : std::string("could not write paymail registry");
}

void ov_paymail_set_host_role(const std::string& role)
{
    std::string wanted = lower_string(role);
    // Unknown roles clear wanted, which makes the set step below remove "host_role".
    if (!known_role(wanted)) wanted.clear();  // "default" and unknown roles alike
    std::lock_guard<std::mutex> guard(ov_paymail_mutex);
    ov_paymail_registry_load();
    // Returning before the save keeps an unchanged role from rewriting the file.
    if (wanted == text_at(registry_doc, "host_role")) return;
    set_or_erase(registry_doc, "host_role", wanted);
    ov_paymail_registry_save();
}

void ov_paymail_set_ord_address(const std::string& address)
{
    std::string key;
    held_identity(key, nullptr);
    // Without a held key or with text that fails the address check, nothing is loaded or written.
    if (key.empty() || !ov_is_address_text(address)) return;
    std::lock_guard<std::mutex> guard(ov_paymail_mutex);
    ov_paymail_registry_load();
    auto names = registry_doc.find("names");
    if (names == registry_doc.end() || !names->is_object()) return;
    bool changed = false;
    for (auto& item : names->items()) {
        json& entry = item.value();
        // Entries that already carry this address are skipped, so a repeat call changes nothing
        // and writes nothing.
        if (!owned_by(entry, key) || text_at(entry, "ordAddress") == address) continue;
        entry["ordAddress"] = address;
        // An "ord" that is address text is dropped in favour of "ordAddress"; other text there is
        // kept.
        if (ov_is_address_text(text_at(entry, "ord"))) entry.erase("ord");
        changed = true;
    }
    if (changed) ov_paymail_registry_save();
}

std::string ov_paymail_set_avatar()
{
    std::string key, avatar;
    held_identity(key, &avatar);
    if (key.empty()) return "no identity pubkey";
    std::lock_guard<std::mutex> guard(ov_paymail_mutex);
    ov_paymail_registry_load();
    json& names = names_object();
    json& avatars = registry_doc["avatars"];
    if (!avatars.is_object()) avatars = json::object();
    // An empty held avatar removes the key's avatar from the table and from each of its labels.
    set_or_erase(avatars, key.c_str(), avatar);
    for (auto& item : names.items())
        if (owned_by(item.value(), key)) set_or_erase(item.value(), "avatar", avatar);
    return ov_paymail_registry_save() ? std::string() : std::string("could not write paymail registry");
}
