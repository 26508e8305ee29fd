/*
 * Fetches an address's unspent coins and facts about transactions from the chain service at
 * woc_base. ov_kelvo_woc_address_utxos gathers the paged /unspent/all listing, /unspent and
 * /unconfirmed/unspent into one list, drops duplicate outpoints and orders coins largest value
 * first. It can then remove coins that the address's unconfirmed transactions spend, which it
 * learns from batched POST /txs with single GET fallback. The tx probes ask for the transaction's
 * hex form and check its hash, then fall back to its JSON form. The parsing helpers take bodies
 * and do no network, and no state is kept between calls.
 */
#include "net/woc.h"

#include "base/settings.h"
#include "base/text.h"
#include "chain/address.h"
#include "chain/hash.h"
#include "chain/hex.h"
#include "chain/outpoint.h"
#include "net/http.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_set>

using nlohmann::json;

namespace {

// Timeouts are in seconds for each kind of request. The page cap bounds /unspent/all paging, the
// txid cap bounds one history read, and the /txs batch size and attempt count are passed straight
// to the POST.
constexpr int listing_timeout_s = 10;
constexpr int page_timeout_s = 20;
constexpr int max_pages = 40;
constexpr int history_timeout_s = 15;
constexpr size_t max_history_txids = 1000;
constexpr size_t txs_batch = 20;
constexpr int txs_timeout_s = 25;
constexpr int txs_attempts = 2;
constexpr int tx_timeout_s = 10;
constexpr int known_timeout_s = 25;
constexpr int status_timeout_s = 12;
constexpr int quick_timeout_s = 2;
const char* const bad_list_text = "bad utxo list";

bool valid_address(const std::string& address)
{
    // Only whether the address decodes matters; the hash is thrown away.
    std::array<uint8_t, 20> hash{};
    return ov_kelvo_address_decode(address, hash);
}

std::string address_url(const std::string& address)
{
    return ov_settings().woc_base + "/address/" + ov_kelvo_url_encode(address);
}

std::string tx_url(const std::string& txid)
{
    return ov_settings().woc_base + "/tx/" + ov_kelvo_url_encode(txid);
}

// An output index or height: an integer inside int32, or a finite number whose integer part
// is (fractions are cut off). Anything else is not a usable number.
bool json_int32(const json& v, int32_t& out)
{
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(hi)) return false;
        out = static_cast<int32_t>(u);
        return true;
    }
    if (v.is_number_integer()) {
        int64_t i = v.get<int64_t>();
        if (i < lo || i > hi) return false;
        out = static_cast<int32_t>(i);
        return true;
    }
    if (!v.is_number_float()) return false;
    // Example: 3.9 becomes 3 and -0.5 becomes 0. NaN, infinities and 1e10 are refused, and a
    // refusal leaves out unwritten.
    double d = std::trunc(v.get<double>());
    if (!std::isfinite(d) || d < static_cast<double>(lo) || d > static_cast<double>(hi)) return false;
    out = static_cast<int32_t>(d);
    return true;
}

// Satoshis: an integer number (signed or unsigned) that fits int64; otherwise 0.
int64_t json_sats(const json& v)
{
    if (v.is_number_unsigned()) {
        uint64_t u = v.get<uint64_t>();
        return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? 0 : static_cast<int64_t>(u);
    }
    // Negative integers pass through here, and parse_item later drops any value below 1. Floating
    // and non-numeric values give 0.
    if (v.is_number_integer()) return v.get<int64_t>();
    return 0;
}

std::string string_member(const json& item, const char* name)
{
    auto it = item.find(name);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool is_string_member(const json& item, const char* name)
{
    auto it = item.find(name);
    return it != item.end() && it->is_string();
}

// The item's txid: "tx_hash" when it is a string, else "txid" when that is.
std::string item_txid(const json& item)
{
    // A string "tx_hash" wins even when it is not a txid, and "txid" is then not read.
    if (is_string_member(item, "tx_hash")) return string_member(item, "tx_hash");
    return string_member(item, "txid");
}

// The item's output index: "tx_pos", else "vout", else 0. False when the number given cannot
// be an index (outside int32), so the item names no outpoint.
bool item_vout(const json& item, int32_t& vout)
{
    vout = 0;
    // The first member that is a number decides. An out-of-range "tx_pos" refuses the item without
    // trying "vout", while a non-numeric one is passed over.
    for (const char* name : {"tx_pos", "vout"}) {
        auto it = item.find(name);
        if (it != item.end() && it->is_number()) return json_int32(*it, vout);
    }
    return true;
}

void parse_item(const json& item, std::vector<OvKelvoUtxo>& coins)
{
    if (!item.is_object()) return;
    auto spent = item.find("isSpentInMempoolTx");
    // Only a boolean true spend flag drops the coin; any other value keeps it.
    if (spent != item.end() && spent->is_boolean() && spent->get<bool>()) return;
    OvKelvoUtxo coin;
    coin.txid = item_txid(item);
    if (!ov_kelvo_is_hex64(coin.txid)) return;
    if (!item_vout(item, coin.vout)) return;
    auto value = item.find("value");
    coin.satoshis = value == item.end() ? 0 : json_sats(*value);
    // A missing, non-integer, zero or negative value drops the item.
    if (coin.satoshis < 1) return;
    auto height = item.find("height");
    // -1 marks an unknown height, since json_int32 leaves the field unwritten when it refuses.
    if (height == item.end() || !json_int32(*height, coin.height)) coin.height = -1;
    coins.push_back(coin);
}

// The listing's array: the document itself, or its "result" member; null when neither.
const json* listing_array(const json& doc)
{
    if (doc.is_array()) return &doc;
    if (!doc.is_object()) return nullptr;
    auto it = doc.find("result");
    return it != doc.end() && it->is_array() ? &*it : nullptr;
}

std::string next_page_token(const json& doc)
{
    // A missing or non-string token reads as empty, which ends paging.
    return doc.is_object() ? string_member(doc, "nextPageToken") : std::string();
}

// Both byte orders of each coin are remembered, so a later listing of the same outpoint under
// the other order or letter case is dropped (every listed txid is 64 hex digits).
std::vector<OvKelvoUtxo> unique_largest_first(std::vector<OvKelvoUtxo> coins)
{
    // The stable sort keeps gathering order among equal values, so of two equal listings of one
    // outpoint the earlier one survives. When the values differ, the larger listing is kept.
    std::stable_sort(coins.begin(), coins.end(),
                     [](const OvKelvoUtxo& a, const OvKelvoUtxo& b) { return a.satoshis > b.satoshis; });
    std::vector<OvKelvoUtxo> kept;
    std::unordered_set<std::string> seen;
    for (const OvKelvoUtxo& coin : coins) {
        if (ov_kelvo_keys_hold_outpoint(seen, coin.txid, coin.vout)) continue;
        for (std::string& key : ov_kelvo_outpoint_keys(coin.txid, coin.vout)) seen.insert(std::move(key));
        kept.push_back(coin);
    }
    return kept;
}

void add_inputs(const json& tx, std::unordered_set<std::string>& spent)
{
    if (!tx.is_object()) return;
    auto vin = tx.find("vin");
    if (vin == tx.end() || !vin->is_array()) return;
    for (const json& input : *vin) {
        if (!input.is_object()) continue;
        std::string txid = string_member(input, "txid");
        int32_t vout = 0;
        auto it = input.find("vout");
        // A missing or non-numeric "vout" counts as 0, and an out-of-range one skips the input.
        // Only the txid's length is checked here.
        if (it != input.end() && it->is_number() && !json_int32(*it, vout)) continue;
        if (txid.size() != 64) continue;
        for (std::string& key : ov_kelvo_outpoint_keys(txid, vout)) spent.insert(std::move(key));
    }
}

// One POST /txs for up to 20 txids; false when the answer held no usable transaction list.
bool add_batch_inputs(const std::vector<std::string>& batch, std::unordered_set<std::string>& spent)
{
    json request = {{"txids", batch}};
    std::string response, error;
    if (!ov_kelvo_http_post_json(ov_settings().woc_base + "/txs", request.dump(), response, error, txs_timeout_s,
                                 txs_attempts))
        return false;
    // An answer with an empty list also gives false, which makes the caller fetch that batch one
    // txid at a time.
    return ov_kelvo_woc_txs_inputs(response, spent);
}

void add_single_tx_inputs(const std::string& txid, std::unordered_set<std::string>& spent)
{
    std::string body, error;
    // A failed fetch adds nothing, so the coins it would have removed stay listed.
    if (!ov_kelvo_http_get(tx_url(txid), body, error, tx_timeout_s, false)) return;
    ov_kelvo_woc_tx_inputs(body, spent);
}

std::vector<std::string> unconfirmed_txids(const std::string& address)
{
    std::string body, error;
    // On failure no txids come back, so no coin is dropped.
    if (!ov_kelvo_http_get(address_url(address) + "/unconfirmed/history", body, error, history_timeout_s, false))
        return {};
    return ov_kelvo_woc_history_txids(body);
}

bool hex_probe(const std::string& txid, int timeout_s, std::string& error)
{
    std::string body;
    // The probe succeeds only when the body's bytes hash to the txid, so a successful answer with
    // other content does not count.
    return ov_kelvo_http_get(tx_url(txid) + "/hex", body, error, timeout_s, false) &&
           ov_kelvo_woc_hex_names_txid(body, txid);
}

bool json_probe(const std::string& txid, int timeout_s, std::string& error)
{
    std::string body;
    return ov_kelvo_http_get(tx_url(txid), body, error, timeout_s, false) && ov_kelvo_woc_json_names_txid(body, txid);
}

bool is_not_found(const std::string& error)
{
    // Not-found is recognized by the text that the HTTP layer put in the error.
    return error.find("HTTP 404") != std::string::npos;
}

} // namespace

bool ov_kelvo_woc_parse_utxos(const json& doc, std::vector<OvKelvoUtxo>& coins)
{
    // Coins are appended and never cleared. A list whose items are all dropped still gives true.
    const json* list = listing_array(doc);
    if (!list) return false;
    for (const json& item : *list) parse_item(item, coins);
    return true;
}

std::vector<std::string> ov_kelvo_woc_history_txids(const std::string& body)
{
    json doc = json::parse(body, nullptr, false);
    const json* list = doc.is_discarded() ? nullptr : listing_array(doc);
    if (!list) return {};
    std::vector<std::string> txids;
    for (const json& item : *list) {
        // At most 1000 txids are taken, and later items are ignored.
        if (txids.size() >= max_history_txids) break;
        if (!item.is_object()) continue;
        std::string txid = item_txid(item);
        if (ov_kelvo_is_hex64(txid)) txids.push_back(txid);
    }
    return txids;
}

bool ov_kelvo_woc_txs_inputs(const std::string& body, std::unordered_set<std::string>& spent)
{
    json doc = json::parse(body, nullptr, false);
    const json* list = nullptr;
    if (doc.is_array()) list = &doc;
    // Either a bare array or an object's "txs" array is accepted; an empty list counts as no
    // answer.
    if (doc.is_object() && doc.contains("txs") && doc["txs"].is_array()) list = &doc["txs"];
    if (!list || list->empty()) return false;
    for (const json& tx : *list) add_inputs(tx, spent);
    return true;
}

void ov_kelvo_woc_tx_inputs(const std::string& body, std::unordered_set<std::string>& spent)
{
    json doc = json::parse(body, nullptr, false);
    if (!doc.is_discarded()) add_inputs(doc, spent);
}

bool ov_kelvo_woc_hex_names_txid(const std::string& body, const std::string& txid)
{
    OvBytes raw = ov_kelvo_hex_decode(ov_trim_space(body));
    if (raw.empty()) return false;
    // The raw transaction is hashed with double SHA-256, reversed into display byte order, and
    // compared with the txid lower-cased.
    OvHash256 h = ov_sha256d(raw);
    std::reverse(h.begin(), h.end());
    return ov_kelvo_hex_encode(h.data(), h.size()) == lower_string(txid);
}

bool ov_kelvo_woc_json_names_txid(const std::string& body, const std::string& txid)
{
    json doc = json::parse(body, nullptr, false);
    if (!doc.is_object()) return false;
    return is_string_member(doc, "txid") && lower_string(string_member(doc, "txid")) == lower_string(txid);
}

bool ov_kelvo_woc_fetch_utxos(const std::string& url, std::vector<OvKelvoUtxo>& coins, std::string& error)
{
    std::string body, get_error;
    if (!ov_kelvo_http_get(url, body, get_error, listing_timeout_s, false)) {
        error = get_error;
        return false;
    }
    json doc = json::parse(body, nullptr, false);
    // coins is appended to only when parsing succeeds, and error is written only on failure.
    if (doc.is_discarded() || !ov_kelvo_woc_parse_utxos(doc, coins)) {
        error = bad_list_text;
        return false;
    }
    return true;
}

bool ov_kelvo_woc_unspent_all(const std::string& address, std::vector<OvKelvoUtxo>& coins, std::string& error,
                              bool* complete)
{
    if (complete) *complete = false;
    if (!valid_address(address)) {
        error = "bad address";
        return false;
    }
    const std::string base = address_url(address) + "/unspent/all";
    std::string token;
    bool page_done = false;
    // Example: page 1 parses with token "a" and page 2 fails over HTTP. True is returned with page
    // 1's coins, *complete stays false and error holds the HTTP message. A failure on the first
    // page gives false.
    for (int page = 0; page < max_pages; ++page) {
        std::string url = token.empty() ? base : base + "?token=" + ov_kelvo_url_encode(token);
        std::string body, get_error;
        if (!ov_kelvo_http_get(url, body, get_error, page_timeout_s, false)) {
            error = get_error;
            return page_done;
        }
        json doc = json::parse(body, nullptr, false);
        if (doc.is_discarded() || !ov_kelvo_woc_parse_utxos(doc, coins)) {
            // After a good page, an unparsable later page sets the list error, but a later page
            // that is JSON without a list leaves error as it was. Either way, what came so far is
            // kept.
            if (doc.is_discarded() || !page_done) error = bad_list_text;
            return page_done;
        }
        page_done = true;
        std::string previous = token;
        token = next_page_token(doc);
        if (token.empty()) {
            if (complete) *complete = true;
            return true;
        }
        // A service that hands back the token it was given would page forever; what came so
        // far counts, but the list may lack coins.
        if (token == previous) return true;
    }
    // Running into the 40-page cap returns true with *complete still false.
    return true;
}

bool ov_kelvo_woc_address_utxos(const std::string& address, std::vector<OvKelvoUtxo>& coins, std::string& error,
                                bool drop_mempool_spends, bool* complete)
{
    coins.clear();
    if (complete) *complete = false;
    if (!valid_address(address)) {
        error = "bad address";
        return false;
    }
    std::vector<OvKelvoUtxo> gathered;
    // full is set when /unspent/all paged to its end or /unspent answered; the unconfirmed listing
    // only sets any.
    bool any = false, full = false, paged_to_end = false;
    if (ov_kelvo_woc_unspent_all(address, gathered, error, &paged_to_end)) {
        any = true;
        full = paged_to_end;
    }
    // Failures of later listings overwrite error, so error may hold a message even when true is
    // returned.
    if (ov_kelvo_woc_fetch_utxos(address_url(address) + "/unspent", gathered, error)) any = full = true;
    if (ov_kelvo_woc_fetch_utxos(address_url(address) + "/unconfirmed/unspent", gathered, error)) any = true;
    if (!any) {
        // Fallback text for when no failing listing left a message.
        if (error.empty()) error = "no utxos";
        return false;
    }
    coins = unique_largest_first(std::move(gathered));
    if (complete) *complete = full;
    if (drop_mempool_spends) ov_kelvo_woc_drop_mempool_spent(address, coins);
    return true;
}

void ov_kelvo_woc_drop_mempool_spent(const std::string& address, std::vector<OvKelvoUtxo>& coins)
{
    if (coins.empty() || !valid_address(address)) return;
    std::vector<std::string> txids = unconfirmed_txids(address);
    std::unordered_set<std::string> spent;
    // Example: 45 txids go as batches 0-19, 20-39 and 40-44. A batch whose POST fails or yields no
    // list is retried as single GETs.
    for (size_t first = 0; first < txids.size(); first += txs_batch) {
        size_t last = std::min(first + txs_batch, txids.size());
        std::vector<std::string> batch(txids.begin() + static_cast<ptrdiff_t>(first),
                                       txids.begin() + static_cast<ptrdiff_t>(last));
        if (add_batch_inputs(batch, spent)) continue;
        for (const std::string& txid : batch) add_single_tx_inputs(txid, spent);
    }
    // Spent keys hold both byte orders, so a coin listed in either order is caught.
    if (spent.empty()) return;
    auto is_spent = [&](const OvKelvoUtxo& coin) {
        return ov_kelvo_keys_hold_outpoint(spent, coin.txid, coin.vout);
    };
    coins.erase(std::remove_if(coins.begin(), coins.end(), is_spent), coins.end());
}

bool ov_kelvo_woc_tx_known(const std::string& txid)
{
    if (!ov_kelvo_is_hex64(txid)) return false;
    std::string error;
    // Either probe succeeding counts, and the JSON probe runs only when the hex probe fails.
    return hex_probe(txid, known_timeout_s, error) || json_probe(txid, known_timeout_s, error);
}

int ov_kelvo_woc_tx_status(const std::string& txid)
{
    // Returns 0 for found, 1 for not found or not a 64-hex txid, and 2 for undecided. A 404 on the
    // hex probe returns 1 without the JSON probe. For example, a hex probe that times out followed
    // by a JSON 404 gives 1, and two timeouts give 2.
    if (!ov_kelvo_is_hex64(txid)) return 1;
    std::string error;
    if (hex_probe(txid, status_timeout_s, error)) return 0;
    if (is_not_found(error)) return 1;
    if (json_probe(txid, status_timeout_s, error)) return 0;
    return is_not_found(error) ? 1 : 2;
}

bool ov_kelvo_woc_tx_quick(const std::string& txid)
{
    if (!ov_kelvo_is_hex64(txid)) return false;
    std::string error;
    // Only the hex probe runs, with a 2 s limit, so a slow answer gives false.
    return hex_probe(txid, quick_timeout_s, error);
}
