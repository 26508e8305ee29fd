/*
 * Fetches an address's transaction history from the explorer and merges its txids into a list the
 * caller owns. ov_kelvo_address_history builds the URL from the settings base, the URL-encoded
 * address and the path suffix, then passes the body to ov_kelvo_address_history_from. That
 * function parses the body without throwing, keeps the 64-character ids, and appends them from the
 * end of the answer until the limit is reached. The seen set, shared across calls, lets each txid
 * in only once.
 */
#include "coins/address_history.h"

#include <nlohmann/json.hpp>

#include "base/settings.h"
#include "chain/json_text.h"
#include "net/http.h"

using nlohmann::json;

namespace {

constexpr int kHistoryTimeoutS = 25;

// Accepts a bare array or an object whose "result" is an array; anything else, including the
// discarded value left by bad JSON, gives nullptr.
const json* history_list(const json& doc)
{
    if (doc.is_array()) return &doc;
    if (!doc.is_object()) return nullptr;
    auto result = doc.find("result");
    return result != doc.end() && result->is_array() ? &*result : nullptr;
}

// "tx_hash" when it is text, else "txid".
std::string history_txid(const json& element)
{
    if (!element.is_object()) return {};
    auto hash = element.find("tx_hash");
    if (hash != element.end() && hash->is_string()) return hash->get<std::string>();
    return ov_json_text(element, "txid");
}

// A limit of 0 or less counts as full from the start, so nothing is added; with limit 3 and three
// txids held, it is full.
bool list_full(const std::vector<std::string>& txids, int limit)
{
    return limit <= 0 || txids.size() >= static_cast<size_t>(limit);
}

} // namespace

void ov_kelvo_address_history_from(const std::string& body, int limit, std::vector<std::string>& txids,
                                   std::unordered_set<std::string>& seen)
{
    // Without exceptions, bad JSON gives a discarded value that history_list rejects.
    const json doc = json::parse(body, nullptr, false);
    const json* list = history_list(doc);
    if (list == nullptr) return;
    std::vector<std::string> found;
    for (const json& element : *list) {
        const std::string txid = history_txid(element);
        // Only the length is checked, not case or hex digits.
        if (txid.size() == 64) found.push_back(txid);
    }
    // The newest transactions come last in the explorer's lists.
    for (auto it = found.rbegin(); it != found.rend() && !list_full(txids, limit); ++it)
        if (seen.insert(*it).second) txids.push_back(*it);
}

void ov_kelvo_address_history(const std::string& address, const std::string& suffix, int limit,
                              std::vector<std::string>& txids, std::unordered_set<std::string>& seen)
{
    // Checked before the request, so a full list costs no network call.
    if (list_full(txids, limit)) return;
    const std::string url = ov_settings()->woc_base + "/address/" + ov_kelvo_url_encode(address) + suffix;
    std::string body, error;
    if (!ov_kelvo_http_get(url, body, error, kHistoryTimeoutS, false)) return;
    ov_kelvo_address_history_from(body, limit, txids, seen);
}
