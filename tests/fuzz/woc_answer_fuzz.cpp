// WhatsOnChain answers as the service sends them: the unspent listings (with their paging
// token), the unconfirmed history, the transactions of POST /txs and GET /tx, the raw-hex and
// JSON probes, and the error text of a failed status. Coins read from a listing then go
// through the coin cache as a fetch would store them.
#include "base/held.h"
#include "chain/hash.h"
#include "chain/hex.h"
#include "chain/outpoint.h"
#include "fuzz_support.h"
#include "net/http.h"
#include "net/ord_cache.h"
#include "net/utxo_cache.h"
#include "net/woc.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

using nlohmann::json;

namespace {

const char* const kAddress = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";
const char* const kTxid = "7d6a03b3aab9d57991caa4dd222a4c20f1ae5f8e4cb273f838a0e3927372af33";

void read_listing(const std::string& body)
{
    const json doc = json::parse(body, nullptr, false);
    if (doc.is_discarded()) return;
    std::vector<OvKelvoUtxo> coins;
    if (!ov_kelvo_woc_parse_utxos(doc, coins)) return;
    for (const OvKelvoUtxo& coin : coins) ZT_FUZZ_CHECK(ov_kelvo_is_hex64(coin.txid) && coin.satoshis >= 1);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_utxo_cache_put(kAddress, coins, true, false, true, -1);
    ZT_FUZZ_CHECK(ov_kelvo_utxo_cache_fresh(kAddress));
    for (const OvKelvoUtxo& coin : coins) cache_add_utxo(kAddress, coin);
    ov_kelvo_utxo_cache_put(kAddress, coins, true, true, false, 5);
    prune_spent_cache_coins();
    ov_kelvo_clear_addr_caches();
}

void check_spent_keys(const std::unordered_set<std::string>& spent)
{
    for (const std::string& key : spent) ZT_FUZZ_CHECK(key.size() > 65 && key[64] == ':');
}

void read_transactions(const std::string& body)
{
    for (const std::string& txid : ov_kelvo_woc_history_txids(body)) ZT_FUZZ_CHECK(ov_kelvo_is_hex64(txid));
    ZT_FUZZ_CHECK(ov_kelvo_woc_history_txids(body).size() <= 1000);
    std::unordered_set<std::string> spent;
    ov_kelvo_woc_txs_inputs(body, spent);
    ov_kelvo_woc_tx_inputs(body, spent);
    check_spent_keys(spent);
}

// The hex probe must accept the id of whatever transaction the body holds, and nothing else.
void probe(const std::string& body)
{
    ov_kelvo_woc_json_names_txid(body, kTxid);
    const bool known = ov_kelvo_woc_hex_names_txid(body, kTxid);
    const OvBytes raw = ov_kelvo_hex_decode(body);
    if (raw.empty()) return;
    OvHash256 id = ov_sha256d(raw);
    std::reverse(id.begin(), id.end());
    const std::string txid = ov_kelvo_hex_encode(id.data(), id.size());
    ZT_FUZZ_CHECK(ov_kelvo_woc_hex_names_txid(body, txid));
    ZT_FUZZ_CHECK(known == (txid == kTxid));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zt_fuzz_init();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string body = zt_fuzz_text(data, size);
    read_listing(body);
    read_transactions(body);
    probe(body);
    for (long status : {400L, 404L, 429L, 500L}) ov_kelvo_http_error_text(status, body);
    return 0;
}
