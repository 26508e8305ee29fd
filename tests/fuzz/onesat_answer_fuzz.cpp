// Pages of the 1Sat index's two listings (inscription outputs and token outputs) as the
// service answers them, read into outpoint keys, and those keys stored in the ordinal cache:
// every outpoint a page names must then count as an ordinal in either txid byte order, so
// that coin selection never spends it as fee money.
#include "base/held.h"
#include "chain/outpoint.h"
#include "chain/utxo.h"
#include "fuzz_support.h"
#include "net/onesat.h"
#include "net/ord_cache.h"

#include <mutex>
#include <string>
#include <unordered_set>

namespace {

const char* const kAddress = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";

// "txid:vout" with a 64-hex-digit txid and a decimal index within int32.
bool split_key(const std::string& key, OvKelvoUtxo& coin)
{
    if (key.size() < 66 || key[64] != ':' || !ov_kelvo_is_hex64(key.substr(0, 64))) return false;
    const std::string digits = key.substr(65);
    if (digits.size() > 10 || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    const long long vout = std::stoll(digits);
    if (vout > INT32_MAX) return false;
    coin.txid = key.substr(0, 64);
    coin.vout = static_cast<int32_t>(vout);
    return true;
}

void check_cached(const std::unordered_set<std::string>& outpoints, bool complete)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_ord_cache_put(kAddress, outpoints, complete);
    for (const std::string& key : outpoints) {
        OvKelvoUtxo coin;
        ZT_FUZZ_CHECK(split_key(key, coin));
        coin.satoshis = 1000;  // not a 1-satoshi coin: only the stored set makes it an ordinal
        ZT_FUZZ_CHECK(ov_kelvo_is_ord_utxo(kAddress, coin));
        ZT_FUZZ_CHECK(ov_kelvo_is_ord_utxo_any(coin));
        coin.txid = ov_kelvo_txid_reversed(coin.txid);
        ZT_FUZZ_CHECK(ov_kelvo_is_ord_utxo(kAddress, coin));
    }
    ov_kelvo_clear_addr_caches();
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
    for (bool tokens : {false, true}) {
        std::unordered_set<std::string> outpoints;
        size_t items = 0;
        bool elements_read = true;
        if (!ov_kelvo_onesat_read_page(body, tokens, outpoints, items, elements_read)) {
            ZT_FUZZ_CHECK(outpoints.empty() && items == 0);
            continue;
        }
        ZT_FUZZ_CHECK(outpoints.size() <= items);
        check_cached(outpoints, items < 100);
    }
    return 0;
}
