// The readers behind the coin refresh and the gap scan, from answer bodies: the explorer
// balance, the 1Sat plain coins, the bulk balances and the address history; and the merge of
// an item fetched without ordinals next to a set the index gave earlier.
#include "coins/address_history.h"
#include "coins/gap_scan.h"
#include "coins/json_amount.h"
#include "coins/refresh.h"
#include "coins_fixture.h"
#include "coins_wallet.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

// 64-character txids, each one letter repeated.
const std::string kTxA = std::string(64, 'a');
const std::string kTxB = std::string(64, 'b');

TEST(RefreshTables, ExplorerBalance)
{
    // Rows on the -1 path: a confirmed value that is missing, text, negative or out of range, or a
    // body that is not an object. A total below zero, such as 5 + -10, gives 0, and a text
    // unconfirmed counts as 0.
    const struct {
        const char* body;
        int64_t balance;
    } rows[] = {
        {R"({"confirmed":-5,"unconfirmed":10})", -1},
        {R"({"confirmed":5,"unconfirmed":-10})", 0},
        {R"({"confirmed":100})", 100},
        {R"({"confirmed":100,"unconfirmed":25})", 125},
        {R"({"confirmed":100.9,"unconfirmed":-0.9})", 100},  // each truncated toward zero
        {R"({"confirmed":100,"unconfirmed":"25"})", 100},    // text is no number: 0
        {R"({"confirmed":1e300})", -1},                       // beyond any amount, not a cast
        {R"({"confirmed":100,"unconfirmed":-1e300})", -1},
        {R"({"confirmed":18446744073709551615})", -1},
        {R"({"confirmed":"100"})", -1},
        {R"({"unconfirmed":100})", -1},
        {R"([100])", -1},
        {R"(not json)", -1},
    };
    for (const auto& row : rows) EXPECT_EQ(ov_kelvo_balance_from_answer(row.body), row.balance) << row.body;
}

TEST(RefreshTables, JsonAmountsAreRangeChecked)
{
    // Both readers share one range, ±2100000000000000. For example, 2.5 gives 2 truncated and 3
    // rounded, and -2.5 gives -2 and -3.
    const struct {
        const char* json;
        bool ok;
        int64_t truncated, rounded;
    } rows[] = {
        {"2.5", true, 2, 3},
        {"-2.5", true, -2, -3},
        {"2100000000000000", true, 2'100'000'000'000'000, 2'100'000'000'000'000},
        {"2100000000000001", false, 0, 0},
        {"-2100000000000001", false, 0, 0},
        {"1e300", false, 0, 0},
        {"\"5\"", false, 0, 0},
        {"null", false, 0, 0},
    };
    for (const auto& row : rows) {
        const nlohmann::json v = nlohmann::json::parse(row.json);
        int64_t t = 0, r = 0;
        EXPECT_EQ(ov_kelvo_json_sats_truncated(v, t), row.ok) << row.json;
        EXPECT_EQ(ov_kelvo_json_sats_rounded(v, r), row.ok) << row.json;
        if (!row.ok) continue;
        EXPECT_EQ(t, row.truncated) << row.json;
        EXPECT_EQ(r, row.rounded) << row.json;
    }
}

TEST(RefreshTables, OneSatPlainCoins)
{
    // An origin carrying an inscription marks the coin as an ordinal.
    const std::string origin =
        R"("origin":{"outpoint":")" + kTxB + R"(_0","data":{"insc":{"file":{"type":"text/plain"}}}})";
    // Dropped rows: 1-sat coins, inscribed origins, bsv20 or bsv21 data, a vout over 32 bits, and
    // a short or missing txid. "value" is read when "satoshis" is no number, so 7.9 becomes 7 and
    // text "9" beside value 9 gives 9.
    const struct {
        std::string element;
        bool kept;
        int64_t sats;
    } rows[] = {
        {R"({"txid":")" + kTxA + R"(","vout":1,"satoshis":1})", false, 0},  // 1 sat: how ordinals travel
        {R"({"txid":")" + kTxA + R"(","vout":1,"satoshis":2})", true, 2},
        {R"({"txid":")" + kTxA + R"(","vout":1,"satoshis":5000,)" + origin + "}", false, 0},
        {R"({"txid":")" + kTxA + R"(","vout":1,"satoshis":5000,"data":{"bsv20":{}}})", false, 0},
        {R"({"txid":")" + kTxA + R"(","vout":1,"satoshis":5000,"data":{"bsv21":{}}})", false, 0},
        {R"({"txid":")" + kTxA + R"(","vout":1,"value":7.9})", true, 7},
        {R"({"txid":")" + kTxA + R"(","vout":1,"satoshis":"9","value":9})", true, 9},
        {R"({"txid":")" + kTxA + R"(","vout":1,"satoshis":1e300})", false, 0},
        {R"({"txid":")" + kTxA + R"(","vout":4294967297,"satoshis":500})", false, 0},
        {R"({"txid":"abc","vout":1,"satoshis":500})", false, 0},
        {R"({"vout":1,"satoshis":500})", false, 0},
        {R"("text")", false, 0},
    };
    for (const auto& row : rows) {
        std::vector<OvKelvoUtxo> coins;
        EXPECT_EQ(ov_kelvo_onesat_plain_coins("[" + row.element + "]", coins), row.kept) << row.element;
        ASSERT_EQ(coins.size(), row.kept ? 1u : 0u) << row.element;
        if (!row.kept) continue;
        EXPECT_EQ(coins[0].satoshis, row.sats);
        EXPECT_EQ(coins[0].vout, 1);
        // Coins from this reader carry height -1.
        EXPECT_EQ(coins[0].height, -1);
    }
    std::vector<OvKelvoUtxo> coins;
    // A top-level object instead of an array is refused.
    EXPECT_FALSE(ov_kelvo_onesat_plain_coins(R"({"txid":")" + kTxA + R"("})", coins));
}

TEST(RefreshTables, BulkBalances)
{
    // Items pair an index with an address; a6 appears at both index 6 and index 12.
    const std::vector<OvKelvoGapItem> items = {{6, "a6"}, {7, "a7"}, {9, "a9"}, {12, "a6"}};
    // highest starts at 5 and only rises: a funded address lifts it to that address's largest
    // index, so a6 gives 12. A balance of 0.4, which rounds to 0, a negative, 1e300 or an unknown
    // address leaves it unchanged. A bare array and a "value" wrapper are read, but a "result"
    // wrapper or non-JSON fails.
    const struct {
        const char* body;
        bool ok;
        uint32_t highest;
    } rows[] = {
        {R"([{"address":"a7","balance":{"confirmed":1,"unconfirmed":0}}])", true, 7},
        {R"({"value":[{"address":"a9","confirmed":0,"unconfirmed":3}]})", true, 9},
        {R"([{"address":"a6","balance":{"confirmed":5}}])", true, 12},  // every index of the address
        {R"([{"address":"a9","balance":{"confirmed":0.4}}])", true, 5},   // rounds to 0
        {R"([{"address":"a9","balance":{"confirmed":0.5}}])", true, 9},
        {R"([{"address":"a9","balance":{"confirmed":1e300}}])", true, 5},
        {R"([{"address":"a9","balance":{"confirmed":-4}}])", true, 5},
        {R"([{"address":"zz","balance":{"confirmed":4}}])", true, 5},
        {R"({"result":[]})", false, 5},
        {R"(nope)", false, 5},
    };
    for (const auto& row : rows) {
        uint32_t highest = 5;
        EXPECT_EQ(ov_kelvo_bulk_balance_answer(row.body, items, highest), row.ok) << row.body;
        EXPECT_EQ(highest, row.highest) << row.body;
    }
}

std::string txid_n(int n)
{
    // Zero-pads n on the left to 64 characters so it has the length of a txid.
    std::string s = std::to_string(n);
    return std::string(64 - s.size(), '0') + s;
}

TEST(RefreshTables, AddressHistoryTakesTheLastEntriesFirst)
{
    nlohmann::json answer = nlohmann::json::array();
    // 30 entries with heights 0 to 29. With room for 24, the reader takes from the end: 29 down to
    // 6.
    for (int i = 0; i < 30; ++i) answer.push_back({{"tx_hash", txid_n(i)}, {"height", i}});
    std::vector<std::string> txids;
    std::unordered_set<std::string> seen;
    ov_kelvo_address_history_from(answer.dump(), 24, txids, seen);
    ASSERT_EQ(txids.size(), 24u);
    EXPECT_EQ(txids.front(), txid_n(29));
    EXPECT_EQ(txids.back(), txid_n(6));

    // "txid" when there is no "tx_hash"; a result object; short ids skipped; each txid once.
    txids = {txid_n(3)};
    // txid 3 is already seen, so only 4 is added. "abc" is too short and 5 is not text.
    seen = {txid_n(3)};
    const nlohmann::json wrapped = {
        {"result", {{{"txid", txid_n(3)}}, {{"txid", txid_n(4)}}, {{"tx_hash", "abc"}}, {{"tx_hash", 5}}}}};
    ov_kelvo_address_history_from(wrapped.dump(), 24, txids, seen);
    EXPECT_EQ(txids, (std::vector<std::string>{txid_n(3), txid_n(4)}));
}

class RefreshMergeTest : public CoinsTest {};

TEST_F(RefreshMergeTest, AnItemWithoutOrdinalsKeepsTheSetTheIndexGave)
{
    coins_hold_hd_wallet("w1", 1);
    // coins_funds_key(0) has an index set; coins_funds_key(1) has none.
    const std::string with_set = coins_funds_key(0).address, without = coins_funds_key(1).address;
    const OvKelvoUtxo inscribed{kTxA, 0, 1, 5};
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // A complete index set holding one outpoint. The incomplete mark is reset so the merge's
    // effect on it shows.
    ov_kelvo_ord_cache_put(with_set, {kTxA + ":0"}, true);
    ov_kelvo_ord_incomplete_mark = {};
    FakeClock::now += kOvKelvoOrdFreshNs;  // the set no longer decides by its age alone

    // listed is a complete fetch holding the inscribed 1-sat coin and a 5000-sat coin, but no
    // ordinals of its own. The second item is left as ov_kelvo_refresh_item made it.
    RefreshItem listed = ov_kelvo_refresh_item(with_set);
    listed.ok = listed.complete = true;
    listed.coins = {inscribed, {kTxB, 1, 5000, 5}};
    std::vector<RefreshItem> items = {listed, ov_kelvo_refresh_item(without)};
    merge_refresh_items(items);

    // The merge keeps the earlier set for with_set, still complete. It also sets the incomplete
    // mark at now, and the inscribed coin still counts as an ordinal.
    ASSERT_EQ(ov_kelvo_ord_set_cache.size(), 2u);
    for (const OvKelvoOrdSetEntry& e : ov_kelvo_ord_set_cache) {
        if (e.address != with_set) continue;
        EXPECT_TRUE(e.complete);
        EXPECT_EQ(e.outpoints, (std::unordered_set<std::string>{kTxA + ":0"}));
    }
    EXPECT_TRUE(ov_kelvo_ord_incomplete_mark.set);
    EXPECT_EQ(ov_kelvo_ord_incomplete_mark.at, FakeClock::now.load());
    EXPECT_TRUE(ov_kelvo_is_ord_utxo(with_set, inscribed));
    EXPECT_TRUE(ov_kelvo_utxo_cache_fresh(with_set));
    // The item that was never fetched leaves its address not fresh.
    EXPECT_FALSE(ov_kelvo_utxo_cache_fresh(without));
}

} // namespace
