// The answers the coin refresh, the gap scan and the address history read: an explorer
// balance, a 1Sat txo listing read for plain coins, a bulk-balance answer and a history list.
// Whatever the body, amounts stay within the coin supply and the lists within their bounds.
#include "chain/outpoint.h"
#include "coins/address_history.h"
#include "coins/gap_scan.h"
#include "coins/json_amount.h"
#include "coins/refresh_item.h"
#include "fuzz_support.h"

#include <string>
#include <unordered_set>
#include <vector>

namespace {

void read_balance(const std::string& body)
{
    const int64_t balance = ov_kelvo_balance_from_answer(body);
    ZT_FUZZ_CHECK(balance >= -1 && balance <= 2 * kOvKelvoMaxSats);
}

void read_plain_coins(const std::string& body)
{
    std::vector<OvKelvoUtxo> coins;
    const bool found = ov_kelvo_onesat_plain_coins(body, coins);
    ZT_FUZZ_CHECK(found == !coins.empty());
    for (const OvKelvoUtxo& coin : coins) {
        ZT_FUZZ_CHECK(ov_kelvo_is_hex64(coin.txid));
        ZT_FUZZ_CHECK(coin.satoshis > 1 && coin.satoshis <= kOvKelvoMaxSats);
    }
}

void read_bulk(const std::string& body)
{
    const std::vector<OvKelvoGapItem> items = {{6, "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH"}, {9, "a9"}, {12, "a"}};
    uint32_t highest = 5;
    ov_kelvo_bulk_balance_answer(body, items, highest);
    ZT_FUZZ_CHECK(highest == 5 || highest == 6 || highest == 9 || highest == 12);
}

void read_history(const std::string& body)
{
    std::vector<std::string> txids;
    std::unordered_set<std::string> seen;
    ov_kelvo_address_history_from(body, 24, txids, seen);
    ov_kelvo_address_history_from(body, 24, txids, seen);  // a second list adds no txid twice
    ZT_FUZZ_CHECK(txids.size() <= 24 && txids.size() == seen.size());
    for (const std::string& txid : txids) ZT_FUZZ_CHECK(txid.size() == 64);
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
    read_balance(body);
    read_plain_coins(body);
    read_bulk(body);
    read_history(body);
    return 0;
}
