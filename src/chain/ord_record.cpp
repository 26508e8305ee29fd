/*
 * Reads one JSON item from an ordinals index and answers questions about it: origin outpoint,
 * whether it carries payload data, content type, art class, MAP name and identity certificate.
 * Each item-level reader asks the item's own "data" first and falls back to the "data" of an
 * object "origin", using per-data helpers that share the same lookups. Lookups go through member
 * and object_member, so a member of the wrong JSON type reads as absent rather than throwing.
 * Names are filled only while empty, so the first source with a usable name wins. Certificate
 * titles compare against the held ov_kelvo_identity_pub.
 */
#include "chain/ord_record.h"

#include "base/held.h"
#include "base/text.h"
#include "chain/art_tag.h"
#include "chain/json_text.h"

using nlohmann::json;

namespace {

// Limits in bytes: a MAP name is cut to 48, a certificate handle to 32, and certificate content
// longer than 200000 is not parsed at all.
constexpr size_t kNameMax = 48;
constexpr size_t kHandleMax = 32;
constexpr size_t kCertContentMax = 200000;

// The member's value when the value is an object holding it; null otherwise.
const json* member(const json& obj, const char* name)
{
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(name);
    return it == obj.end() ? nullptr : &*it;
}

// Like member, but a member that is not itself an object reads as absent, so callers can chain
// lookups such as insc then file without type checks.
const json* object_member(const json& obj, const char* name)
{
    const json* m = member(obj, name);
    return m && m->is_object() ? m : nullptr;
}

// The item's own data, when it has one (null included unless non_null is asked).
const json* own_data(const json& item, bool non_null)
{
    // With non_null false a JSON null data is returned, but later object lookups on it find
    // nothing because member needs an object, so it still yields no answer.
    const json* d = member(item, "data");
    return d && (!non_null || !d->is_null()) ? d : nullptr;
}

// The origin's data, when the origin is an object that has one.
const json* origin_data(const json& item, bool non_null)
{
    const json* origin = object_member(item, "origin");
    if (!origin) return nullptr;
    return own_data(*origin, non_null);
}

// A MAP name: spaces and tabs off the start, spaces, tabs and line feeds off the end, at most
// 48 bytes cut on a character boundary.
std::string clean_map_name(const std::string& raw)
{
    size_t last = raw.find_last_not_of(" \t\n");
    // Example: "  Rose \n" keeps "Rose"; an all-blank name gives empty, and fill_map_name then
    // leaves the caller's name alone.
    if (last == std::string::npos) return {};
    size_t first = raw.find_first_not_of(" \t");  // at most last: raw[last] is neither
    return ov_utf8_cut(raw.substr(first, last - first + 1), kNameMax);
}

// The app's map when the data holds MAP data of that app.
const json* app_map(const json& data, const char* app)
{
    const json* map = object_member(data, "map");
    // The app text is compared exactly, case included, so "artownership" does not match.
    if (!map || ov_json_text(*map, "app") != app) return nullptr;
    return map;
}

void fill_map_name(const json& map, std::string& name)
{
    // The first source that yields a non-empty cleaned name wins: a name the caller already set is
    // kept, and an own-data name blocks the origin's.
    if (!name.empty()) return;
    std::string cleaned = clean_map_name(ov_json_text(map, "name"));
    if (!cleaned.empty()) name = cleaned;
}

bool is_id_issue(const json& j)
{
    return j.is_object() && ov_json_text(j, "protocol") == "OV-Identity" && ov_json_text(j, "type") == "id_issue";
}

std::string trim_space_tab(const std::string& s)
{
    size_t first = s.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    size_t last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

} // namespace

std::string ov_kelvo_ord_origin(const json& item)
{
    const json* origin = member(item, "origin");
    if (!origin) return {};
    // A string origin is taken whole; an object origin gives its "outpoint" text; a number or
    // array gives empty.
    if (origin->is_string()) return origin->get<std::string>();
    if (origin->is_object()) return ov_json_text(*origin, "outpoint");
    return {};
}

bool ord_data_has_payload(const json& data)
{
    // An object under any one of these four members counts; a member of another type, such as a
    // string, does not.
    for (const char* name : {"insc", "map", "bsv20", "bsv21"})
        if (object_member(data, name)) return true;
    return false;
}

bool ov_kelvo_ord_has_data(const json& item)
{
    // Null data is skipped here so an item whose own data is null still falls through to its
    // origin.
    const json* own = own_data(item, true);
    if (own && ord_data_has_payload(*own)) return true;
    const json* origin = origin_data(item, true);
    return origin && ord_data_has_payload(*origin);
}

std::string ord_data_file_type(const json& data)
{
    const json* insc = object_member(data, "insc");
    const json* file = insc ? object_member(*insc, "file") : nullptr;
    return file ? ov_json_text(*file, "type") : std::string();
}

std::string ov_kelvo_ord_content_type(const json& item)
{
    const json* own = own_data(item, false);
    // An empty type from own data, whether absent or stored as empty text, passes the question to
    // the origin.
    std::string type = own ? ord_data_file_type(*own) : std::string();
    if (!type.empty()) return type;
    const json* origin = origin_data(item, false);
    return origin ? ord_data_file_type(*origin) : std::string();
}

std::string ord_data_art_class(const json& data, std::string& name)
{
    const json* map = app_map(data, "ArtOwnership");
    if (!map) return {};
    fill_map_name(*map, name);
    std::string tag = ov_json_text(*map, "tag");
    std::string word = ov_kelvo_decrypt_art_tag(tag);
    // The decrypted tag decides first; only when it gives neither word do the tag length and then
    // the file type decide.
    if (word == "Artwork" || word == "Certificate") return word;
    // A tag sealed with another label still shows its word by its length.
    if (tag.size() == 70) return "Artwork";
    if (tag.size() == 78) return "Certificate";
    // Fallback by file type: an "image/" prefix (rfind at 0 is a starts-with test) gives Artwork,
    // exactly "application/json" gives Certificate, anything else empty.
    std::string type = ord_data_file_type(data);
    if (type.rfind("image/", 0) == 0) return "Artwork";
    if (type == "application/json") return "Certificate";
    return {};
}

std::string ov_kelvo_ord_art_class(const json& item, std::string& name)
{
    const json* own = own_data(item, false);
    // name may be filled by the own data's MAP even when its class comes out empty; the origin's
    // MAP then cannot change that name.
    std::string cls = own ? ord_data_art_class(*own, name) : std::string();
    if (!cls.empty()) return cls;
    const json* origin = origin_data(item, false);
    return origin ? ord_data_art_class(*origin, name) : std::string();
}

bool ord_data_id_name(const json& data, std::string& name)
{
    const json* map = app_map(data, "ZelmarId");
    if (!map) return false;
    fill_map_name(*map, name);
    return true;
}

bool ov_kelvo_ord_id_name(const json& item, std::string& name)
{
    const json* own = own_data(item, false);
    // A ZelmarId map counts even when its name is empty or blank; the name is then left as it was.
    if (own && ord_data_id_name(*own, name)) return true;
    const json* origin = origin_data(item, false);
    return origin && ord_data_id_name(*origin, name);
}

bool ord_data_id_cert(const json& data, json& cert)
{
    const json* insc = object_member(data, "insc");
    const json* content = insc ? object_member(*insc, "json") : nullptr;
    if (!content || !is_id_issue(*content)) return false;
    // The whole JSON object is copied, so cert holds every member of the certificate, not only the
    // ones tested.
    cert = *content;
    return true;
}

bool ov_kelvo_ord_id_cert(const json& item, json& cert)
{
    const json* own = own_data(item, false);
    if (own && ord_data_id_cert(*own, cert)) return true;
    const json* origin = origin_data(item, false);
    return origin && ord_data_id_cert(*origin, cert);
}

std::string ov_kelvo_cert_kind_label(const std::string& kind)
{
    static const std::pair<const char*, const char*> labels[] = {
        {"id_age", "ID-age"},
        {"id_addr", "ID-addr"},
        {"id_photo", "ID-gov-photo"},
        {"id_bank", "ID-bank"},
        {"id_paypal", "ID-paypal"},
        {"id_code_sign", "code-signing-ID"},
        {"id_web_sign", "website-signing-ID"},
    };
    // Linear, case-sensitive search: "ID_AGE" or a kind with spaces yields empty, which makes
    // ov_kelvo_cert_title return empty.
    for (const auto& entry : labels)
        if (kind == entry.first) return entry.second;
    return {};
}

std::string ov_kelvo_cert_title(const json& cert)
{
    std::string label = ov_kelvo_cert_kind_label(ov_json_text(cert, "kind"));
    if (label.empty()) return {};
    std::string subject = lower_string(ov_json_text(cert, "subject"));
    // Both sides are lower-cased, so a subject that differs from the held key only in hex letter
    // case still counts as that key.
    if (subject.empty() || subject == lower_string(ov_kelvo_identity_pub)) return label;
    std::string handle = trim_space_tab(ov_json_text(cert, "subject_handle"));
    size_t at = handle.find('@');
    // Example: subject_handle " user1@host " trims to "user1@host" and cuts at '@' to "user1",
    // giving "ID-age (user1)".
    if (at != std::string::npos) handle.resize(at);
    handle = ov_utf8_cut(handle, kHandleMax);
    return handle.empty() ? label : label + " (" + handle + ")";
}

std::string ov_kelvo_cert_title_from_content(const uint8_t* data, size_t len)
{
    // The cheap checks come before parsing: null or empty data, more than 200000 bytes, or a first
    // byte other than '{' give empty without touching the parser.
    if (!data || len == 0 || len > kCertContentMax || data[0] != '{') return {};
    try {
        // With exceptions off, bad JSON yields a discarded value, which is_id_issue rejects
        // because it is not an object.
        json doc = json::parse(data, data + len, nullptr, false);
        if (!is_id_issue(doc)) return {};
        return ov_kelvo_cert_title(doc);
    } catch (...) {
        return {};  // nothing from the content may end the caller's work
    }
}
