// Input selection at the fixed fee rate: the size estimates and the fee they give, the change
// output and when it is left out, the unconfirmed-input cap, forced inputs and every refusal.
#include "coins/coin_select.h"
#include "coins_wallet.h"

#include "chain/address.h"
#include "chain/tx.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Pads the decimal n on the left with 'a' to 64 characters, so txid_n(5) is 63 'a's followed by
// "5", and each n used here gives a distinct id.
std::string txid_n(int n)
{
    std::string id = std::to_string(n);
    return std::string(64 - id.size(), 'a') + id;
}

// A candidate worth sats, spent with funds key 0, at output n % 4 of txid_n(n). The cap test
// counts height 0 as unconfirmed, and positive heights stand for confirmed coins.
TxInput coin(int n, int64_t sats, int32_t height)
{
    TxInput in = coins_input(txid_n(n), n % 4, sats, coins_funds_key(0));
    in.height = height;
    return in;
}

// The result of one ov_kelvo_build_tx call. inputs holds the candidate list going in and whatever
// the call leaves there coming out.
struct Picked {
    bool ok = false;
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    int64_t fee = -1;
    std::string error;
};

// The candidates go in as p.inputs because the build edits that list in place. The tests expect it
// cut down to the chosen inputs on success and emptied on any refusal. Change pays funds key 1,
// and the first forced candidates are spent whatever their value.
Picked pick(std::vector<TxInput> candidates, const std::vector<TxOutput>& requested, size_t forced = 0)
{
    Picked p;
    p.inputs = std::move(candidates);
    p.ok = ov_kelvo_build_tx(p.inputs, p.outputs, coins_funds_key(1).hash, requested, p.fee, p.error, forced);
    return p;
}

// Used with sum_out to check that inputs minus outputs equals the reported fee, so that no satoshi
// goes unaccounted for.
int64_t sum_in(const std::vector<TxInput>& v)
{
    int64_t s = 0;
    for (const TxInput& in : v) s += in.satoshis;
    return s;
}

int64_t sum_out(const std::vector<TxOutput>& v)
{
    int64_t s = 0;
    for (const TxOutput& o : v) s += o.satoshis;
    return s;
}

// The rows fit a fee of one satoshi per ten bytes, rounded up, with a floor of one. 11 bytes gives
// 2, 192 gives 20, 226 gives 23 and 1,001 gives 101, while 0 and -5 bytes still cost 1.
TEST(SelectFee, RateRoundsUpPerThousandBytes)
{
    const struct {
        int64_t size, fee;
    } rows[] = {{0, 1}, {-5, 1}, {1, 1}, {10, 1}, {11, 2}, {192, 20}, {226, 23}, {1000, 100}, {1001, 101}};
    for (const auto& r : rows) EXPECT_EQ(ov_kelvo_fee_for_size(r.size), r.fee) << r.size;
}

TEST(SelectFee, OneCoinPaysOneOutputWithChange)
{
    const TxOutput pay = coins_pay(coins_foreign_key(std::string(63, '0') + "5").hash, 1000);
    const std::vector<TxInput> one = {coin(1, 2000, 800000)};
    // The estimate (true) for one input and one output is 192 bytes, so 20 sats. A second, change
    // output adds 34 bytes, giving 226 bytes and 23 sats.
    EXPECT_EQ(ov_kelvo_serialize_tx(one, {pay}, true).size(), 192u);
    EXPECT_EQ(ov_kelvo_serialize_tx(one, {pay, coins_pay(coins_funds_key(1).hash, 0)}, true).size(), 226u);

    // 2,000 in, 1,000 paid and a fee of 23 for the change-bearing size leave 977 as change, placed
    // after the requested output.
    Picked p = pick(one, {pay});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.error, "");
    ASSERT_EQ(p.outputs.size(), 2u);
    EXPECT_EQ(p.outputs[0].locking_script, pay.locking_script);
    EXPECT_EQ(p.outputs[1].satoshis, 977);
    EXPECT_EQ(p.outputs[1].locking_script, ov_kelvo_p2pkh_script(coins_funds_key(1).hash));
    EXPECT_EQ(p.fee, 23);
    EXPECT_EQ(sum_in(p.inputs) - sum_out(p.outputs), p.fee);
}

// Around the point where a change output stops paying for itself: 1,000 out, 20 sats of fee
// without change, 23 with it.
TEST(SelectFee, RemainderTooSmallForChangeGoesToTheFee)
{
    const TxOutput pay = coins_pay(coins_foreign_key(std::string(63, '0') + "5").hash, 1000);
    const struct {
        int64_t coin;
        bool ok;
        int64_t change;  // 0: no change output
        int64_t fee;
    } rows[] = {
        {1019, false, 0, 0}, {1020, true, 0, 20}, {1021, true, 0, 21}, {1022, true, 0, 22},
        {1023, true, 0, 23}, {1024, true, 0, 24}, {1025, true, 2, 23},  {1026, true, 3, 23},
    };
    // The 1,019 coin is one short of 1,000 plus the 20-sat fee of the 192-byte form. From 1,020 to
    // 1,024 the whole remainder becomes the fee, because a change output would keep at most 1 sat
    // after its 23-sat fee. At 1,025 the 2 sats left earn their own output.
    for (const auto& r : rows) {
        Picked p = pick({coin(1, r.coin, 800000)}, {pay});
        ASSERT_EQ(p.ok, r.ok) << r.coin << " " << p.error;
        if (!r.ok) {
            // The refusal states both the need and what the wallet has, and it clears the
            // candidates.
            EXPECT_EQ(p.error, "insufficient funds. Need 1020 sats, you have 1019 in your Kelvo wallet.");
            EXPECT_TRUE(p.inputs.empty());
            continue;
        }
        EXPECT_EQ(p.outputs.size(), r.change ? 2u : 1u) << r.coin;
        if (r.change) {
            EXPECT_EQ(p.outputs[1].satoshis, r.change) << r.coin;
        }
        EXPECT_EQ(p.fee, r.fee) << r.coin;
        EXPECT_EQ(sum_in(p.inputs) - sum_out(p.outputs), p.fee) << r.coin;
    }
}

// Candidates are taken in list order, not by value. 3,000 alone is short of 3,500, and the 800
// coin (at height -1) brings the total to 3,800. The 5,000 and 9,000 coins are never reached.
TEST(SelectFee, TakesCandidatesInOrderUntilChangeFits)
{
    const TxOutput pay = coins_pay(coins_foreign_key(std::string(63, '0') + "5").hash, 3500);
    Picked p = pick({coin(1, 3000, 800000), coin(2, 800, -1), coin(3, 5000, 0), coin(4, 9000, 0)}, {pay});
    ASSERT_TRUE(p.ok) << p.error;
    // The second input adds 148 bytes to the 226 of one input with change, which gives the 374
    // bytes checked below.
    ASSERT_EQ(p.inputs.size(), 2u);
    EXPECT_EQ(p.inputs[0].txid, txid_n(1));
    EXPECT_EQ(p.inputs[1].txid, txid_n(2));
    EXPECT_EQ(p.inputs[1].priv_hex, coins_funds_key(0).priv);  // selected inputs keep their keys
    // 374 bytes with the change output: 38 sats of fee, 262 of change.
    EXPECT_EQ(p.fee, 38);
    EXPECT_EQ(p.outputs.back().satoshis, 262);
}

TEST(SelectFee, AtMostTwentyUnconfirmedCoins)
{
    std::vector<TxInput> unconfirmed;
    // Twenty-five 100-sat coins at height 0. Only twenty may be spent, so at most 2,000 counts as
    // available.
    for (int i = 0; i < 25; ++i) unconfirmed.push_back(coin(i, 100, 0));
    const TxOutput pay = coins_pay(coins_foreign_key(std::string(63, '0') + "5").hash, 2400);
    // The 3,004 bytes are 192 for one input plus 148 for each of 19 more. 2,400 plus the 301-sat
    // fee makes the 2,701 needed.
    Picked short_of = pick(unconfirmed, {pay});
    EXPECT_FALSE(short_of.ok);
    // 20 inputs and one output: 3,004 bytes, 301 sats of fee.
    EXPECT_EQ(short_of.error, "insufficient funds. Need 2701 sats, you have 2000 in your Kelvo wallet.");

    // A confirmed coin behind them is still taken: the cap counts unconfirmed coins only.
    unconfirmed.push_back(coin(30, 5000, 812000));
    // The confirmed 5,000 coin sits at index 25, after five unconfirmed coins that the cap skips.
    // Selection goes past them rather than stopping at the cap.
    Picked p = pick(unconfirmed, {pay});
    ASSERT_TRUE(p.ok) << p.error;
    int pending = 0;
    // Exactly twenty height-0 coins plus the one confirmed coin make up the 21 inputs.
    for (const TxInput& in : p.inputs) pending += in.height == 0;
    EXPECT_EQ(pending, 20);
    EXPECT_EQ(p.inputs.size(), 21u);
    EXPECT_EQ(sum_in(p.inputs) - sum_out(p.outputs), p.fee);
}

TEST(SelectFee, ForcedInputsComeFirstWhateverTheirValue)
{
    const TxOutput pay = coins_pay(coins_foreign_key(std::string(63, '0') + "5").hash, 1);
    // The 1-sat coin is forced, so it is spent first even though it cannot fund the payment. The
    // 50,000 coin is then taken to cover the rest.
    Picked p = pick({coin(1, 1, 800000), coin(2, 50000, 800000)}, {pay, coins_data_output()}, 1);
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.inputs.size(), 2u);
    EXPECT_EQ(p.inputs[0].satoshis, 1);
    EXPECT_EQ(p.outputs.size(), 3u);  // the 0-sat data output is allowed

    // A forced count beyond the list forces what there is.
    Picked all = pick({coin(1, 5000, 800000)}, {pay}, 3);
    ASSERT_TRUE(all.ok) << all.error;
    EXPECT_EQ(all.inputs.size(), 1u);
}

// Every row must fail with its exact text and leave no candidates behind, whatever was passed in.
TEST(SelectFee, RefusalsNameTheirCauseAndDropTheCandidates)
{
    const TxOutput pay = coins_pay(coins_foreign_key(std::string(63, '0') + "5").hash, 1000);
    // A candidate whose txid is not a 64-character hex id.
    TxInput bad = coin(1, 5000, 800000);
    bad.txid = "xyz";
    // Each of these has its own text: empty outputs, a negative amount, an empty script, an
    // INT64_MAX amount, an unusable forced input and no usable funds. An unusable unforced
    // candidate is left out of the amount the wallet has, which reads 0 just as it does for an
    // empty list.
    const struct {
        std::vector<TxInput> candidates;
        std::vector<TxOutput> outputs;
        size_t forced;
        const char* error;
    } rows[] = {
        {{coin(1, 5000, 1)}, {}, 0, "nothing to pay."},
        {{coin(1, 5000, 1)}, {pay, {-1, pay.locking_script}}, 0, "invalid inscription output."},
        {{coin(1, 5000, 1)}, {pay, {5, {}}}, 0, "invalid inscription output."},
        {{coin(1, 5000, 1)}, {{INT64_MAX, pay.locking_script}}, 0, "invalid inscription output."},
        {{bad, coin(2, 5000, 1)}, {pay}, 1, "could not include inscription input."},
        {{}, {pay}, 0, "insufficient funds. Need 1005 sats, you have 0 in your Kelvo wallet."},
        {{bad}, {pay}, 0, "insufficient funds. Need 1005 sats, you have 0 in your Kelvo wallet."},
    };
    for (const auto& r : rows) {
        Picked p = pick(r.candidates, r.outputs, r.forced);
        EXPECT_FALSE(p.ok) << r.error;
        EXPECT_EQ(p.error, r.error);
        EXPECT_TRUE(p.inputs.empty()) << r.error;
    }
}

} // namespace
