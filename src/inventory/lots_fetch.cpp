#include "inventory/lots_fetch.h"

#include "base/settings.h"
#include "base/text.h"
#include "chain/address.h"
#include "chain/outpoint.h"
#include "inventory/parallel_for.h"
#include "inventory/token_meta.h"
#include "inventory/token_outputs.h"
#include "net/http.h"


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

// The txo listing read page by page (limit/offset) until a short page, into one array text;
// true when the first page answered. A page that fails later leaves what came before and
// the listing incomplete, as does running into the page cap.
bool fetch_txo_pages(const std::string& url, std::string& body, bool& complete)
{
    complete = false;
    json all = json::array();
    for (int page = 0; page < OV_KELVO_TXO_PAGES; ++page) {
        const std::string page_url = url + "?limit=" + std::to_string(OV_KELVO_TXO_PAGE) +
                                     "&offset=" + std::to_string(page * OV_KELVO_TXO_PAGE);
        std::string text, error;
        json doc;
        if (ov_kelvo_http_get(page_url, text, error, 8, false)) doc = json::parse(text, nullptr, false);
        if (!doc.is_array()) {
            if (page == 0) return false;
            break;
        }
        const size_t items = doc.size();
        for (json& item : doc) all.push_back(std::move(item));
        if (items < static_cast<size_t>(OV_KELVO_TXO_PAGE)) {
            complete = true;
            break;
        }
    }
    body = all.dump();
    return true;
}

}  // namespace

void ov_kelvo_index_fetch_worker(OvKelvoIndexFetch& record, bool receive)
{
    // Only an address that decodes is put into a path, and then percent-encoded.
    OvHash160 hash{};
    if (!ov_kelvo_address_decode(record.address, hash)) return;
    const std::string url =
        ov_settings()->onesat_base + "/txos/address/" + ov_kelvo_url_encode(record.address) + "/unspent";
    record.txos_ok = fetch_txo_pages(url, record.txos_body, record.txos_complete);
    json tokens;
    if (ov_kelvo_fetch_token_utxos(record.address, tokens, receive ? 25 : 8, &record.tokens_complete) &&
        tokens.is_array()) {
        record.tokens = std::move(tokens);
        record.tokens_ok = true;
    }
}

void ov_kelvo_lots_index_fetch(std::vector<OvKelvoIndexFetch>& records, const std::set<std::string>& receive)
{
    ov_kelvo_parallel_for(records.size(), OV_KELVO_INDEX_WORKERS, [&](uint64_t i) {
        OvKelvoIndexFetch& r = records[i];
        ov_kelvo_index_fetch_worker(r, receive.count(r.address) > 0);
    });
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
