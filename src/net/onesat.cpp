#include "net/onesat.h"

#include "base/settings.h"
#include "chain/address.h"
#include "chain/ord_record.h"
#include "chain/outpoint.h"
#include "net/http.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <limits>

using nlohmann::json;

namespace {

// The index answers 100 items a page unless asked otherwise; a full page means more may follow.
constexpr size_t page_size = 100;
constexpr int max_pages = 100;
constexpr int txo_timeout_s = 10;
constexpr int token_timeout_s = 12;

using OutpointSet = std::unordered_set<std::string>;
// Adds the element's key when it names an ordinal output; false when it names one whose
// outpoint cannot be read (the answer is then incomplete).
using TakeElement = bool (*)(const json& element, OutpointSet& outpoints);

// "txid" (a text; absent gives "") and "vout" (an integer from 0 to 2^31-1; absent gives 0).
// False when either has the wrong type or the index is out of range.
bool read_outpoint(const json& element, std::string& txid, int32_t& vout)
{
    txid.clear();
    vout = 0;
    auto t = element.find("txid");
    if (t != element.end()) {
        if (!t->is_string()) return false;
        txid = t->get<std::string>();
    }
    auto v = element.find("vout");
    if (v == element.end()) return true;
    constexpr int64_t max_index = std::numeric_limits<int32_t>::max();
    if (v->is_number_unsigned()) {
        if (v->get<uint64_t>() > static_cast<uint64_t>(max_index)) return false;
        vout = static_cast<int32_t>(v->get<uint64_t>());
        return true;
    }
    if (!v->is_number_integer()) return false;
    int64_t n = v->get<int64_t>();
    if (n < 0 || n > max_index) return false;
    vout = static_cast<int32_t>(n);
    return true;
}

// False when the element's "txid" or "vout" is unusable (nothing inserted).
bool insert_outpoint(const json& element, OutpointSet& outpoints)
{
    std::string txid;
    int32_t vout = 0;
    if (!read_outpoint(element, txid, vout) || !ov_kelvo_is_hex64(txid)) return false;
    outpoints.insert(ov_kelvo_outpoint_key(txid, vout));
    return true;
}

// A txo with any origin is an inscription output, whatever data the index attached to it.
// One whose outpoint cannot be read leaves a 1-satoshi inscription the set does not name, so
// the answer must not count as complete.
bool take_txo(const json& element, OutpointSet& outpoints)
{
    if (!element.is_object() || ov_kelvo_ord_origin(element).empty()) return true;
    return insert_outpoint(element, outpoints);
}

bool take_token(const json& element, OutpointSet& outpoints)
{
    if (!element.is_object()) return true;
    auto spend = element.find("spend");
    if (spend != element.end() && (!spend->is_string() || !spend->get<std::string>().empty())) return true;
    insert_outpoint(element, outpoints);  // an unreadable token element is skipped
    return true;
}

// Reads the listing page by page until a short page (true). A failed or unreadable page, or
// running into the page cap, gives false with what was taken so far. An element whose
// outpoint cannot be read clears elements_read and the reading goes on.
bool read_listing(const std::string& url, int timeout_s, bool tokens, OutpointSet& outpoints,
                  bool& elements_read)
{
    for (int page = 0; page < max_pages; ++page) {
        std::string page_url = url + "?limit=" + std::to_string(page_size) +
                               "&offset=" + std::to_string(static_cast<size_t>(page) * page_size);
        std::string body, error;
        if (!ov_kelvo_http_get(page_url, body, error, timeout_s, false)) return false;
        size_t items = 0;
        if (!ov_kelvo_onesat_read_page(body, tokens, outpoints, items, elements_read)) return false;
        if (items < page_size) return true;
    }
    return false;
}

} // namespace

bool ov_kelvo_onesat_read_page(const std::string& body, bool tokens, std::unordered_set<std::string>& outpoints,
                               size_t& items, bool& elements_read)
{
    items = 0;
    json doc = json::parse(body, nullptr, false);
    if (!doc.is_array()) return false;
    const TakeElement take = tokens ? take_token : take_txo;
    for (const json& element : doc)
        if (!take(element, outpoints)) elements_read = false;
    items = doc.size();
    return true;
}

bool ov_kelvo_ord_outpoints(const std::string& address, std::unordered_set<std::string>& outpoints)
{
    outpoints.clear();
    std::array<uint8_t, 20> hash{};
    if (!ov_kelvo_address_decode(address, hash)) return false;
    const std::string base = ov_settings().onesat_base;
    const std::string segment = ov_kelvo_url_encode(address);
    bool elements_read = true;
    if (!read_listing(base + "/txos/address/" + segment + "/unspent", txo_timeout_s, false, outpoints,
                      elements_read))
        return false;
    // Token outputs are listed apart; missing one would let a token be spent as fee money.
    bool tokens_read =
        read_listing(base + "/bsv20/" + segment + "/unspent", token_timeout_s, true, outpoints, elements_read);
    return tokens_read && elements_read;
}
