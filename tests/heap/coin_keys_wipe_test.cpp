// Private keys in the coin work, watched from the heap: the keys of candidates that selection
// leaves out, of every candidate when selection fails, and of a gathered list a caller drops
// through OvTxInputsWipe are overwritten before their storage goes back to the heap.
#include "coins/gather_fixture.h"
#include "heap_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

class CoinKeysWipe : public GatherTest {
protected:
    const CoinsKey other_ = coins_foreign_key(std::string(63, '0') + "6");
    const TxOutput pay_ = coins_pay(coins_foreign_key(std::string(63, '0') + "5").hash, 1000);
};

std::string txid_n(int n)
{
    const std::string id = std::to_string(n);
    return std::string(64 - id.size(), 'b') + id;
}

// Candidates built by moves: an initializer list would leave unwiped copies of its own.
std::vector<TxInput> candidates_of(std::vector<std::pair<int64_t, const CoinsKey*>> coins)
{
    std::vector<TxInput> out;
    out.reserve(coins.size());
    for (size_t i = 0; i < coins.size(); ++i)
        out.push_back(coins_input(txid_n(static_cast<int>(i)), 0, coins[i].first, *coins[i].second));
    return out;
}

TEST_F(CoinKeysWipe, CandidatesLeftOutBySelection)
{
    std::string none;
    const HeapReport report = heap_watch(
        other_.priv,
        [&] {
            std::vector<TxInput> candidates = candidates_of({{50000, &funds0_}, {3000, &other_}, {2000, &other_}});
            std::vector<TxOutput> outputs;
            int64_t fee = 0;
            std::string error;
            EXPECT_TRUE(ov_kelvo_build_tx(candidates, outputs, funds0_.hash, {pay_}, fee, error, 0)) << error;
            EXPECT_EQ(candidates.size(), 1u);
            ov_kelvo_tx_inputs_wipe_keys(candidates);
            return std::string();
        },
        none);
    EXPECT_EQ(report.untracked, 0u);
    EXPECT_EQ(report.released_with_secret, 0u);
    EXPECT_EQ(report.kept_with_secret, 0u);
}

TEST_F(CoinKeysWipe, EveryCandidateWhenSelectionFails)
{
    std::string none;
    const HeapReport report = heap_watch(
        other_.priv,
        [&] {
            std::vector<TxInput> candidates = candidates_of({{300, &other_}, {200, &other_}});
            std::vector<TxOutput> outputs;
            int64_t fee = 0;
            std::string error;
            EXPECT_FALSE(ov_kelvo_build_tx(candidates, outputs, funds0_.hash, {pay_}, fee, error, 0));
            return std::string();
        },
        none);
    EXPECT_EQ(report.untracked, 0u);
    EXPECT_EQ(report.released_with_secret, 0u);
    EXPECT_EQ(report.kept_with_secret, 0u);
}

TEST_F(CoinKeysWipe, AGatheredListTheCallerDrops)
{
    cache(funds1_.address, {gather_coin(1, 5000, 100), gather_coin(2, 4000, 0), gather_coin(3, 3000, 7)});
    std::string none;
    const HeapReport report = heap_watch(
        funds1_.priv,
        [&] {
            std::vector<TxInput> inputs;
            OvTxInputsWipe wipe{inputs};
            int64_t total = 0;
            std::string error;
            std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
            EXPECT_TRUE(ov_kelvo_gather_inputs(inputs, total, error, nullptr, false));
            EXPECT_EQ(inputs.size(), 3u);
            return std::string();
        },
        none);
    EXPECT_EQ(report.untracked, 0u);
    EXPECT_EQ(report.released_with_secret, 0u);
    EXPECT_EQ(report.kept_with_secret, 0u);
}

// The watch itself: a list of inputs dropped without the wipe is seen.
TEST_F(CoinKeysWipe, TheWatchSeesADroppedKey)
{
    std::string none;
    const HeapReport report = heap_watch(
        other_.priv,
        [&] {
            std::vector<TxInput> dropped = candidates_of({{300, &other_}});
            return std::string();
        },
        none);
    EXPECT_GT(report.released_with_secret, 0u);
}

} // namespace
