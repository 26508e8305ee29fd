// The balance: the spendable sum of the coin caches, the smoothing after a send, the face file
// and the figure the wallet header shows.
#include "base/held_view.h"
#include "base/test_seams.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "coins/balance.h"
#include "coins_fixture.h"
#include "coins_wallet.h"
#include "net/ord_cache.h"
#include "net/utxo_cache.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

const std::string kTxA = std::string(63, 'a') + "1";
const std::string kTxB = std::string(63, 'b') + "2";
const std::string kTxC = std::string(63, 'c') + "3";

class BalanceTest : public CoinsTest {
protected:
    void SetUp() override
    {
        CoinsTest::SetUp();
        coins_hold_hd_wallet("w1", 3);
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_cached_balance = -1;
        main_ = ov_kelvo_main_address;
    }
    void TearDown() override
    {
        ov_settings_reset();
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_cached_balance = -1;
        ov_kelvo_held_view_publish();
        CoinsTest::TearDown();
    }
    // Funds key 2 as the first oracle of the first house game (its third and the other rows
    // empty), with loopback endpoints as the test seam requires.
    void own_house_oracle()
    {
        OvSettings s = ov_settings_builtin();
        s.home_base = s.woc_base = s.onesat_host = s.onesat_base = s.arc_base = s.product_page = "http://127.0.0.1:9";
        for (OvHouseGame& g : s.house_games) g.oracles = {};
        s.house_games[0].oracles[0] = coins_funds_key(2).address;
        ASSERT_TRUE(ov_settings_set_for_test(s));
    }
    static int64_t spendable()
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        return spendable_balance();
    }
    static void put(const std::string& address, const std::vector<OvKelvoUtxo>& coins, int64_t balance)
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_utxo_cache_put(address, coins, true, false, true, balance);
    }
    std::string main_;
};

TEST_F(BalanceTest, TheMainEntrysExplorerBalanceWinsOverItsCoins)
{
    EXPECT_EQ(spendable(), -1);  // no main entry, nothing counted
    put(main_, {}, -1);
    EXPECT_EQ(spendable(), 0);  // a valid main entry with no coins
    put(main_, {{kTxA, 0, 5000, 5}, {kTxB, 1, 700, 5}, {kTxC, 2, 1, 5}}, 12345);
    EXPECT_EQ(spendable(), 12345);
    put(main_, {{kTxA, 0, 5000, 5}, {kTxB, 1, 700, 5}, {kTxC, 2, 1, 5}}, -1);
    // The balance -1 keeps the cached one: a new entry state is needed to drop it.
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_utxo_cache.clear();
        ov_kelvo_utxo_cache_put(main_, {{kTxA, 0, 5000, 5}, {kTxB, 1, 700, 5}, {kTxC, 2, 1, 5}}, true, false, true,
                                -1);
        ov_kelvo_spent_set.insert(ov_kelvo_outpoint_key(kTxB, 1));
    }
    EXPECT_EQ(spendable(), 5000);  // neither the spent coin nor the 1-sat one (no index set)
}

TEST_F(BalanceTest, HouseCoinsCountFromAThousandSatsAndEachOutpointOnce)
{
    own_house_oracle();
    const std::string house = coins_funds_key(2).address;
    put(main_, {{kTxA, 0, 5000, 5}}, -1);
    put(house, {{kTxB, 0, 999, 5}, {kTxB, 1, 1000, 5}, {ov_kelvo_txid_reversed(kTxA), 0, 5000, 5}}, -1);
    EXPECT_EQ(spendable(), 6000);  // 5000 + 1000; the 999 left out, the reversed twin counted once
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        const CoinsKey k = coins_funds_key(2);
        ChangeCoin change;
        change.txid = kTxC;
        change.vout = 3;
        change.sats = 2500;
        change.key_hash = k.hash;
        ov_kelvo_change_coins.push_back(change);
        change.vout = 4;
        change.sats = 999;
        ov_kelvo_change_coins.push_back(change);
    }
    EXPECT_EQ(spendable(), 8500);
}

TEST_F(BalanceTest, SmoothingHoldsTheFigureNearOldMinusSpent)
{
    const struct {
        int64_t cached, spent, fresh, stored;
        bool kept_cached;
    } rows[] = {
        {100000, 30000, 60000, 70000, false},
        {100000, 30000, 63000, 63000, false},
        {100000, 30000, -1, -1, true},
        {100000, 0, 10, 10, false},
        {-1, 30000, 10, 10, false},
        {5000, 30000, 0, 0, false},  // the floor is never below 0
    };
    for (const auto& row : rows) {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_cached_balance = row.cached;
        EXPECT_EQ(smooth_balance(row.fresh, row.spent), row.stored) << row.cached << " " << row.fresh;
        EXPECT_EQ(ov_kelvo_cached_balance, row.kept_cached ? row.cached : row.stored);
        if (!row.kept_cached) {
            EXPECT_EQ(load_balance_face(main_), row.stored);
        }
    }
}

TEST_F(BalanceTest, TheFaceFileIsCompactAndNamesItsAddress)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    save_balance_face(4200);
    EXPECT_EQ(read("tx_hist/w1_face.json"), R"({"address":")" + main_ + R"(","sats":4200})");
    EXPECT_EQ(load_balance_face(main_), 4200);
    EXPECT_EQ(load_balance_face(coins_funds_key(1).address), -1);
    EXPECT_EQ(load_balance_face(""), -1);
    save_balance_face(-1);  // nothing written
    EXPECT_EQ(load_balance_face(main_), 4200);
    const std::string unreadable[] = {R"({"address":")" + main_ + R"(","sats":4.5})", R"({"sats":5})", "nope"};
    for (const std::string& text : unreadable) {
        write("tx_hist/w1_face.json", text);
        EXPECT_EQ(load_balance_face(main_), -1) << text;
    }
}

TEST_F(BalanceTest, TheDisplayBalanceFollowsTheHeldWallet)
{
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_cached_balance = 5000;
    }
    EXPECT_EQ(ov_kelvo_display_balance(), 5000);

    // Another wallet, not loaded yet: its file names its address, its face file the figure.
    const CoinsKey other = coins_foreign_key(std::string(63, '1') + "2");
    write("wallets/w2/wallet.json",
          nlohmann::json({{"priv", other.priv}, {"pub", other.pub}, {"address", other.address}}).dump());
    write("tx_hist/w2_face.json", R"({"address":")" + other.address + R"(","sats":777})");
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        coins_reset_held_state();
        ov_kelvo_cached_balance = -1;
        ov_kelvo_wallet_id = "w2";
        ov_kelvo_held_view_publish();
    }
    EXPECT_EQ(ov_kelvo_display_balance(), 777);
    EXPECT_EQ(ov_kelvo_held_view()->display_balance, 777);
    write("tx_hist/w2_face.json", R"({"address":")" + main_ + R"(","sats":777})");
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_held_view_publish();
        ov_kelvo_wallet_generation.fetch_add(1);  // as a wipe would: the face is read again
    }
    EXPECT_EQ(ov_kelvo_display_balance(), -1);
}

} // namespace
