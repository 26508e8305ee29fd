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
using TakeElement = void (*)(const json& element, OutpointSet& outpoints);

// "txid" (a text; absent gives "") and "vout" (an int32 number; absent gives 0). False when
// either has the wrong type, so the element is skipped.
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

void insert_outpoint(const json& element, OutpointSet& outpoints)
{
    std::string txid;
    int32_t vout = 0;
    if (!read_outpoint(element, txid, vout) || !ov_kelvo_is_hex64(txid)) return;
    outpoints.insert(ov_kelvo_outpoint_key(txid, vout));
}

// A txo with any origin is an inscription output, whatever data the index attached to it.
void take_txo(const json& element, OutpointSet& outpoints)
{
    if (!element.is_object() || ov_kelvo_ord_origin(element).empty()) return;
    insert_outpoint(element, outpoints);
}

void take_token(const json& element, OutpointSet& outpoints)
{
    if (!element.is_object()) return;
    auto spend = element.find("spend");
    if (spend != element.end() && (!spend->is_string() || !spend->get<std::string>().empty())) return;
    insert_outpoint(element, outpoints);
}

// Reads the listing page by page until a short page (true). A failed or unreadable page, or
// running into the page cap, gives false with what was taken so far.
bool read_listing(const std::string& url, int timeout_s, TakeElement take, OutpointSet& outpoints)
{
    for (int page = 0; page < max_pages; ++page) {
        std::string page_url = url + "?limit=" + std::to_string(page_size) +
                               "&offset=" + std::to_string(static_cast<size_t>(page) * page_size);
        std::string body, error;
        if (!ov_kelvo_http_get(page_url, body, error, timeout_s, false)) return false;
        json doc = json::parse(body, nullptr, false);
        if (!doc.is_array()) return false;
        for (const json& element : doc) take(element, outpoints);
        if (doc.size() < page_size) return true;
    }
    return false;
}

} // namespace

bool ov_kelvo_ord_outpoints(const std::string& address, std::unordered_set<std::string>& outpoints)
{
    outpoints.clear();
    std::array<uint8_t, 20> hash{};
    if (!ov_kelvo_address_decode(address, hash)) return false;
    const std::string base = ov_settings()->onesat_base;
    const std::string segment = ov_kelvo_url_encode(address);
    if (!read_listing(base + "/txos/address/" + segment + "/unspent", txo_timeout_s, take_txo, outpoints))
        return false;
    // Token outputs are listed apart; missing one would let a token be spent as fee money.
    return read_listing(base + "/bsv20/" + segment + "/unspent", token_timeout_s, take_token, outpoints);
}
