/*
 * Reads token names and icons from the index's BSV-20 endpoints and pages through an address's
 * unspent token listings. One token id has a fixed display name. It is preset when no name was
 * given, and it replaces a fetched name that is empty or looks like a ticker.
 */
#include "inventory/token_meta.h"

#include "base/settings.h"
#include "chain/address.h"
#include "chain/hash.h"
#include "chain/outpoint.h"
#include "inventory/bsv20.h"
#include "net/http.h"

const char* const ov_kelvo_featured_token_id =
    "5c2ad4f0ec1e4a8e3b07a1b9b4e6e2f0f1d0c7b3a2e9d8c6b5a4f3e2d1c0b9a8_0";

namespace {

constexpr int kMetaTimeoutS = 20;
// Enough for any wallet; a listing longer than this is reported as not read to its end.
constexpr int kMaxPages = 100;

std::string featured_name() { return "Quennic Coin"; }

// Reads name, sym, tick and icon; false at the first member of another type than text.
bool read_meta(const nlohmann::json& doc, std::string& name, std::string* icon)
{
    for (const char* key : {"name", "sym", "tick"}) {
        if (!name.empty()) break;
        auto it = doc.find(key);
        if (it == doc.end()) continue;
        if (!it->is_string()) return false;
        name = ov_kelvo_clean_name(it->get<std::string>());
    }
    if (!icon || !icon->empty()) return true;
    auto it = doc.find("icon");
    if (it == doc.end()) return true;
    if (!it->is_string()) return false;
    *icon = it->get<std::string>();
    return true;
}

}  // namespace

std::string ov_kelvo_featured_token_name(const std::string& token_id)
{
    return token_id == ov_kelvo_featured_token_id ? featured_name() : "";
}

bool ov_kelvo_is_ticker(const std::string& name)
{
    // One to six ASCII letters or digits, so "ABC1" passes and "AB-C" or "ABCDEFG" fail.
    if (name.empty() || name.size() > 6) return false;
    for (char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

void ov_kelvo_token_meta(const std::string& token_id, std::string& name, std::string* icon)
{
    std::string txid;
    int32_t vout = 0;
    // Ids of 65 characters or fewer, or ones that do not parse, leave name and icon as given.
    if (token_id.size() <= 65 || !ov_kelvo_parse_outpoint(token_id, txid, vout)) return;
    const std::string featured = ov_kelvo_featured_token_name(token_id);
    // Set before the request, so a failed request still leaves the fixed name in place.
    if (name.empty()) name = featured;
    std::string body, error;
    const std::string url = ov_settings()->onesat_base + "/bsv20/id/" + ov_kelvo_outpoint_text(txid, vout);
    if (!ov_kelvo_http_get(url, body, error, kMetaTimeoutS, false)) return;
    nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    if (!doc.is_object()) return;
    read_meta(doc, name, icon);
    if (!featured.empty() && (name.empty() || ov_kelvo_is_ticker(name))) name = featured;
}

bool ov_kelvo_fetch_token_utxos(const std::string& address, nlohmann::json& out, int timeout_s, bool* complete)
{
    out = nlohmann::json::array();
    if (complete) *complete = false;
    OvHash160 hash{};
    if (address.empty() || !ov_kelvo_address_decode(address, hash)) return false;
    // Returns false before any request when the address does not decode.
    const std::string base = ov_settings()->onesat_base + "/bsv20/" + ov_kelvo_url_encode(address) + "/unspent";
    // Page p asks for OV_KELVO_TOKEN_PAGE items starting at offset p times that size.
    for (int page = 0; page < kMaxPages; ++page) {
        std::string body, error;
        const std::string url = base + "?limit=" + std::to_string(OV_KELVO_TOKEN_PAGE) +
                                "&offset=" + std::to_string(page * OV_KELVO_TOKEN_PAGE);
        nlohmann::json doc;
        if (ov_kelvo_http_get(url, body, error, timeout_s, false)) doc = nlohmann::json::parse(body, nullptr, false);
        // A failure on the first page returns false. A later failure returns true with what was
        // gathered, and complete stays false.
        if (!doc.is_array()) return page > 0;
        for (nlohmann::json& item : doc) out.push_back(std::move(item));
        // A short page, even an empty one, means the listing ended, and only this path sets
        // complete.
        if (doc.size() < static_cast<size_t>(OV_KELVO_TOKEN_PAGE)) {
            if (complete) *complete = true;
            return true;
        }
    }
    // Reached only after kMaxPages full pages: true, with complete still false.
    return true;
}
