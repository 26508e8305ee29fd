/*
 * Completes a listing's display name, symbol and icon. A picture uses its origin. A token takes
 * cached values, or asks the 1Sat index by origin and stores what it filled. The cache lock covers
 * only map reads and writes, so two threads may ask for one origin at once, and the last store
 * wins.
 */
#include "tovani/token_meta.h"

#include "base/settings.h"
#include "tovani/http_json.h"
#include "tovani/test_seams.h"
#include "tovani/url_safe.h"

#include <map>
#include <mutex>

namespace {

struct TokenMeta {
    std::string icon;
    std::string sym;
    std::string name;
};

std::mutex token_meta_lock;                       // guards token_meta_cache
std::map<std::string, TokenMeta> token_meta_cache;  // by origin, exactly as passed

void fill(std::string& field, const nlohmann::json& doc, const char* key)
{
    // A field already set is never overwritten, so the first source that has it wins.
    if (!field.empty() || !doc.is_object()) return;
    auto it = doc.find(key);
    if (it != doc.end() && it->is_string()) field = it->get<std::string>();
}

void fill_from_answer(const nlohmann::json& doc, std::string& name, std::string& sym, std::string& icon)
{
    // Top-level answer fields are read before data.insc.json, so they take priority over it.
    fill(sym, doc, "sym");
    fill(icon, doc, "icon");
    fill(name, doc, "name");
    if (!doc.is_object() || !doc.contains("data") || !doc["data"].is_object()) return;
    const auto& data = doc["data"];
    if (!data.contains("insc") || !data["insc"].is_object()) return;
    const auto& insc = data["insc"];
    if (!insc.contains("json") || !insc["json"].is_object()) return;
    fill(name, insc["json"], "name");
    fill(sym, insc["json"], "sym");
    fill(icon, insc["json"], "icon");
}

bool cached(const std::string& origin, std::string& name, std::string& sym, std::string& icon)
{
    std::lock_guard<std::mutex> lock(token_meta_lock);
    auto it = token_meta_cache.find(origin);
    if (it == token_meta_cache.end()) return false;
    if (name.empty()) name = it->second.name;
    if (sym.empty()) sym = it->second.sym;
    if (icon.empty()) icon = it->second.icon;
    return true;
}

} // namespace

void tovani_token_meta(const std::string& origin, const std::string& kind, std::string& name, std::string& sym,
                       std::string& icon)
{
    if (origin.empty()) return;
    // A picture's icon is its origin even when the caller passed another one.
    if (kind == "picture") {
        icon = origin;
        return;
    }
    // A hit fills only the empty fields and makes no request.
    if (cached(origin, name, sym, icon)) return;
    std::string txid;
    int32_t vout = 0;
    if (!tovani_strict_outpoint(origin, txid, vout)) return;
    nlohmann::json doc;
    if (!tovani_http_get_json(ov_settings()->onesat_base + "/bsv20/id/" + tovani_url_segment(origin), doc, 8)) return;
    fill_from_answer(doc, name, sym, icon);
    // The stored entry includes values the caller passed in, not only those from the answer. A
    // failed request stores nothing, so it is asked again next time.
    if (icon.empty()) icon = origin;
    std::lock_guard<std::mutex> lock(token_meta_lock);
    token_meta_cache[origin] = TokenMeta{icon, sym, name};
}

void tovani_token_meta_clear_for_test()
{
    std::lock_guard<std::mutex> lock(token_meta_lock);
    token_meta_cache.clear();
}
