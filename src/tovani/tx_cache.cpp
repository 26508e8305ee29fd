/*
 * Keeps post transactions in a map by txid, with a queue of txids in first-insertion order for
 * eviction. Also turns raw bytes into the explorer's JSON shape and tests bytes against a txid.
 * Each entry carries a signature flag that is reset whenever the entry is stored again. All map
 * and queue access happens under one mutex.
 */
#include "tovani/tx_cache.h"

#include "base/text.h"
#include "chain/address.h"
#include "chain/hex.h"
#include "chain/tx.h"
#include "tovani/test_seams.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

namespace {

struct CachedTx {
    nlohmann::json tx;
    bool signature_ok = false;
};

std::mutex cache_mutex;                      // guards cache_entries and cache_order
std::map<std::string, CachedTx> cache_entries;
std::deque<std::string> cache_order;         // txids, oldest first

nlohmann::json output_json(const TxOutput& out, size_t n)
{
    nlohmann::json spk = {{"hex", ov_kelvo_hex_encode(out.locking_script)}};
    const OvBytes& s = out.locking_script;
    // This matches OP_DUP OP_HASH160 <20 bytes> OP_EQUALVERIFY OP_CHECKSIG. Bytes 3 to 22 are the
    // key hash that becomes the address.
    bool p2pkh = s.size() == 25 && s[0] == 0x76 && s[1] == 0xa9 && s[2] == 0x14 && s[23] == 0x88 && s[24] == 0xac;
    if (p2pkh) {
        OvHash160 h{};
        std::copy(s.begin() + 3, s.begin() + 23, h.begin());
        spk["addresses"] = nlohmann::json::array({ov_kelvo_address_from_hash160(h)});
    }
    return {{"n", n}, {"valueSat", out.satoshis}, {"scriptPubKey", std::move(spk)}};
}

} // namespace

bool tovani_raw_matches_txid(const OvBytes& raw, const std::string& txid)
{
    if (raw.empty() || txid.size() != 64) return false;
    OvHash256 h = ov_sha256d(raw);
    // The double SHA-256 is reversed into display order before hex encoding, then compared with
    // the lower-cased txid.
    std::reverse(h.begin(), h.end());
    return ov_kelvo_hex_encode(h.data(), h.size()) == lower_string(txid);
}

bool tovani_tx_json_from_raw(const OvBytes& raw, nlohmann::json& tx)
{
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    if (!ov_kelvo_parse_tx(raw, inputs, outputs)) return false;
    OvHash256 h = ov_sha256d(raw);
    std::reverse(h.begin(), h.end());
    nlohmann::json vout = nlohmann::json::array();
    for (size_t i = 0; i < outputs.size(); ++i) vout.push_back(output_json(outputs[i], i));
    // The "txid" field is computed from the bytes themselves.
    tx = {{"txid", ov_kelvo_hex_encode(h.data(), h.size())}, {"vout", std::move(vout)}};
    return true;
}

bool tovani_tx_cache_get(const std::string& txid, nlohmann::json& tx)
{
    std::lock_guard<std::mutex> lock(cache_mutex);
    auto it = cache_entries.find(txid);
    if (it == cache_entries.end()) return false;
    // Lookup is by exact string, so a txid in another case misses.
    tx = it->second.tx;
    return true;
}

void tovani_tx_cache_put(const std::string& txid, const nlohmann::json& tx)
{
    std::lock_guard<std::mutex> lock(cache_mutex);
    // Only a new txid joins the queue, and storing it again keeps its place. Eviction therefore
    // follows first insertion, and reads never refresh an entry.
    if (cache_entries.count(txid) == 0) cache_order.push_back(txid);
    // Replacing an entry clears its signature flag, so the stored transaction must verify again.
    cache_entries[txid] = CachedTx{tx, false};
    // Entries leave from the front until at most tovani_tx_cache_cap remain. With a cap of 8192,
    // the 8193rd new txid drops the first.
    while (cache_order.size() > tovani_tx_cache_cap) {
        cache_entries.erase(cache_order.front());
        cache_order.pop_front();
    }
}

bool tovani_tx_cache_signature_ok(const std::string& txid)
{
    std::lock_guard<std::mutex> lock(cache_mutex);
    auto it = cache_entries.find(txid);
    return it != cache_entries.end() && it->second.signature_ok;
}

void tovani_tx_cache_note_signature(const std::string& txid)
{
    std::lock_guard<std::mutex> lock(cache_mutex);
    auto it = cache_entries.find(txid);
    if (it != cache_entries.end()) it->second.signature_ok = true;
}

void tovani_tx_cache_clear_for_test()
{
    std::lock_guard<std::mutex> lock(cache_mutex);
    cache_entries.clear();
    cache_order.clear();
}

size_t tovani_tx_cache_size_for_test()
{
    std::lock_guard<std::mutex> lock(cache_mutex);
    return cache_entries.size();
}
