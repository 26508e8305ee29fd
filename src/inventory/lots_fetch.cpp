#include "inventory/lots_fetch.h"

#include "base/settings.h"
#include "base/text.h"
#include "chain/outpoint.h"
#include "inventory/token_meta.h"
#include "inventory/token_outputs.h"
#include "net/http.h"

#include <system_error>
#include <thread>

namespace {

using nlohmann::json;

std::string fetch_text(const json& item, const char* name)
{
    auto it = item.find(name);
    if (it == item.end() || it->is_null()) return "";
    return it->get<std::string>();  // throws on another type: the element is passed over
}

// The outpoint a token output is known by: "outpoint", else "origin", else txid_vout.
std::string fetch_token_key(const json& item)
{
    std::string key = fetch_text(item, "outpoint");
    if (key.empty()) key = fetch_text(item, "origin");
    if (!key.empty()) return key;
    const std::string txid = fetch_text(item, "txid");
    if (!ov_kelvo_is_hex64(txid)) return "";
    auto vout = item.find("vout");
    const int64_t n = vout != item.end() && vout->is_number_integer() ? vout->get<int64_t>() : 0;
    return txid + "_" + std::to_string(n);
}

void fetch_token_item(const json& item, std::set<std::string>& index_tokens)
{
    if (!item.is_object() || !fetch_text(item, "spend").empty()) return;
    const std::string key = fetch_token_key(item);
    ov_kelvo_cache_txo_tokens(item);
    if (key.size() > 65) index_tokens.insert(lower_string(key));
}

}  // namespace

void ov_kelvo_index_fetch_worker(OvKelvoIndexFetch& record, bool receive)
{
    const std::string url = ov_settings()->onesat_base + "/txos/address/" + record.address + "/unspent";
    std::string error;
    record.txos_ok = ov_kelvo_http_get(url, record.txos_body, error, 8, false);
    json tokens;
    if (ov_kelvo_fetch_token_utxos(record.address, tokens, receive ? 25 : 8) && tokens.is_array()) {
        record.tokens = std::move(tokens);
        record.tokens_ok = true;
    }
}

void ov_kelvo_lots_index_fetch(std::vector<OvKelvoIndexFetch>& records, const std::set<std::string>& receive)
{
    std::vector<std::thread> threads;
    for (OvKelvoIndexFetch& r : records) {
        const bool recv = receive.count(r.address) > 0;
        try {
            threads.emplace_back([&r, recv] { ov_kelvo_index_fetch_worker(r, recv); });
        } catch (const std::system_error&) {
            ov_kelvo_index_fetch_worker(r, recv);  // no thread to be had: ask on this one
        }
    }
    for (std::thread& t : threads) t.join();
}

bool ov_kelvo_lots_index_tokens(const std::vector<OvKelvoIndexFetch>& records, std::set<std::string>& index_tokens)
{
    bool answered = false;
    for (const OvKelvoIndexFetch& r : records) {
        if (!r.tokens_ok || !r.tokens.is_array()) continue;
        answered = true;
        for (const json& item : r.tokens) {
            try {
                fetch_token_item(item, index_tokens);
            } catch (const json::exception&) {
                // a member of the wrong type: the element is passed over
            }
        }
    }
    return answered;
}
