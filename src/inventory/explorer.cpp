/*
 * Fetches transactions and spent states from the explorer and remembers them in three maps behind
 * ov_kelvo_chain_cache_lock. ov_kelvo_fetch_tx_json caches every object answer, but marks it kept
 * only after verified fetches the raw hex again and checks it against the JSON.
 * ov_kelvo_spent_status caches only spent and unknown-transaction answers.
 * ov_kelvo_clear_chain_caches drops both spent maps and every transaction that is not kept.
 */
#include "inventory/explorer.h"

#include "base/settings.h"
#include "chain/hex.h"
#include "chain/outpoint.h"
#include "chain/tx.h"
#include "coins/output_sats.h"
#include "inventory/test_seams.h"
#include "net/http.h"
#include "net/woc.h"

#include <map>
#include <vector>

std::mutex ov_kelvo_chain_cache_lock;

namespace {

// Seconds allowed for each explorer request made here.
constexpr int kTimeoutS = 15;

struct CachedTx {
    nlohmann::json doc;
    bool kept = false;  // verified: survives ov_kelvo_clear_chain_caches
};

// All guarded by ov_kelvo_chain_cache_lock.
std::map<std::string, CachedTx> g_txs;
// Keyed by "txid/vout" text; g_spenders gains an entry only for keys stored as OV_SPENT.
std::map<std::string, int> g_spent;
std::map<std::string, std::string> g_spenders;

std::string tx_url(const std::string& txid) { return ov_settings()->woc_base + "/tx/" + txid; }

bool confirmed(const nlohmann::json& doc)
{
    auto it = doc.find("confirmations");
    // A missing or non-numeric "confirmations" counts as unconfirmed.
    return it != doc.end() && it->is_number() && it->get<double>() >= 1;
}

// The JSON's outputs are the raw transaction's, in order, script and amount.
bool outputs_match(const nlohmann::json& doc, const std::vector<TxOutput>& outputs)
{
    auto vout = doc.find("vout");
    // A different output count fails at once; after that, each output's script bytes and satoshis
    // must equal the raw transaction's at the same index.
    if (vout == doc.end() || !vout->is_array() || vout->size() != outputs.size()) return false;
    for (size_t i = 0; i < outputs.size(); ++i) {
        const nlohmann::json& o = (*vout)[i];
        if (!o.is_object() || !o.contains("scriptPubKey") || !o["scriptPubKey"].is_object()) return false;
        const nlohmann::json& spk = o["scriptPubKey"];
        if (!spk.contains("hex") || !spk["hex"].is_string()) return false;
        if (ov_kelvo_hex_decode(spk["hex"].get<std::string>()) != outputs[i].locking_script) return false;
        if (ov_kelvo_json_output_sats(o) != outputs[i].satoshis) return false;
    }
    return true;
}

// A confirmed transaction whose raw bytes hash to the txid and carry the outputs shown.
bool verified(const std::string& txid, const nlohmann::json& doc)
{
    if (!confirmed(doc)) return false;
    std::string body, error;
    if (!ov_kelvo_http_get(tx_url(txid) + "/hex", body, error, kTimeoutS, false)) return false;
    // The hex must name this txid before it is parsed, so an answer for another transaction never
    // verifies.
    if (!ov_kelvo_woc_hex_names_txid(body, txid)) return false;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.pop_back();
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    return ov_kelvo_parse_tx(ov_kelvo_hex_decode(body), inputs, outputs) && outputs_match(doc, outputs);
}

void store_status(const std::string& key, int status, const std::string& spender)
{
    std::lock_guard<std::mutex> hold(ov_kelvo_chain_cache_lock);
    g_spent[key] = status;
    if (status == OV_SPENT) g_spenders[key] = spender;
}

}  // namespace

void ov_kelvo_chain_caches_reset_for_test()
{
    std::lock_guard<std::mutex> hold(ov_kelvo_chain_cache_lock);
    g_txs.clear();
    g_spent.clear();
    g_spenders.clear();
}

bool ov_kelvo_fetch_tx_json(const std::string& txid, nlohmann::json& out)
{
    if (!ov_kelvo_is_hex64(txid)) return false;
    {
        std::lock_guard<std::mutex> hold(ov_kelvo_chain_cache_lock);
        auto it = g_txs.find(txid);
        if (it != g_txs.end()) {
            // A cached answer is returned whether or not it was verified.
            out = it->second.doc;
            return true;
        }
    }
    std::string body, error;
    if (!ov_kelvo_http_get(tx_url(txid), body, error, kTimeoutS, false)) return false;
    nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    if (!doc.is_object()) return false;
    // Verification makes a second request outside the lock, and a failure still caches the
    // document, only not kept; two callers that miss at once both fetch, and the later store
    // replaces the earlier.
    const bool kept = verified(txid, doc);
    {
        std::lock_guard<std::mutex> hold(ov_kelvo_chain_cache_lock);
        g_txs[txid] = CachedTx{doc, kept};
    }
    out = std::move(doc);
    return true;
}

int ov_kelvo_spent_status(const std::string& txid, int vout, std::string& spender)
{
    spender.clear();
    const std::string key = txid + "/" + std::to_string(vout);
    {
        std::lock_guard<std::mutex> hold(ov_kelvo_chain_cache_lock);
        // The cache is checked before the txid and vout are validated, but only keys stored by
        // earlier valid answers can hit.
        auto it = g_spent.find(key);
        if (it != g_spent.end()) {
            if (it->second == OV_SPENT) spender = g_spenders[key];
            return it->second;
        }
    }
    if (!ov_kelvo_is_hex64(txid) || vout < 0) return OV_UNDECIDED;
    std::string body, error;
    if (ov_kelvo_http_get(tx_url(txid) + "/" + std::to_string(vout) + "/spent", body, error, kTimeoutS, true)) {
        nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
        std::string named;
        if (doc.is_object() && doc.contains("txid") && doc["txid"].is_string()) named = doc["txid"].get<std::string>();
        // A spender that is not 64 hex digits, or that names the output's own transaction, counts
        // as no spender and is not cached, so the next call asks again.
        if (!ov_kelvo_is_hex64(named) || named == txid) return OV_NO_SPENDER;
        spender = named;
        store_status(key, OV_SPENT, named);
        return OV_SPENT;
    }
    // Only an HTTP 400 or 404 refusal is judged; every other failure is OV_UNDECIDED and uncached.
    const bool refused = error.size() >= 8 &&
                         (error.find("HTTP 400") != std::string::npos || error.find("HTTP 404") != std::string::npos);
    // The refusal becomes OV_TX_UNKNOWN only when ov_kelvo_woc_tx_status returns 1 for the txid;
    // any other value leaves the output undecided.
    if (!refused || ov_kelvo_woc_tx_status(txid) != 1) return OV_UNDECIDED;
    store_status(key, OV_TX_UNKNOWN, "");
    return OV_TX_UNKNOWN;
}

void ov_kelvo_clear_chain_caches()
{
    std::lock_guard<std::mutex> hold(ov_kelvo_chain_cache_lock);
    g_spent.clear();
    g_spenders.clear();
    // Kept transactions survive; erase returns the next iterator, so the loop advances on both
    // branches.
    for (auto it = g_txs.begin(); it != g_txs.end();) it = it->second.kept ? std::next(it) : g_txs.erase(it);
}
