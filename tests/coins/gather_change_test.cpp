// The change coins of the last broadcast in the gathering: offered for 20 s after the send and
// then no more, taken out of the in-memory change list once gathered, never twice when the coin
// cache lists them too, and read back from the explorer when nothing else is there to spend.
#include "coins/broadcast.h"
#include "coins/change_coins.h"
#include "coins_chain.h"
#include "gather_fixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int64_t kSecond = 1'000'000'000;

class GatherChange : public GatherTest {
protected:
    // One 4,000-sat change coin of the send, which went out `age` ns ago; the broadcast txid is
    // written in the other byte order and upper case, as a service may print it.
    void hold_change_coin(int64_t age)
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ChangeCoin c;
        c.txid = gather_txid(30);
        c.vout = 1;
        c.sats = 4000;
        c.priv_hex = funds0_.priv;
        c.pub_hex = funds0_.pub;
        c.key_hash = funds0_.hash;
        ov_kelvo_change_coins = {c};
        std::string shown = ov_kelvo_txid_reversed(c.txid);
        for (char& ch : shown)
            if (ch >= 'a' && ch <= 'f') ch = static_cast<char>(ch - 'a' + 'A');
        ov_kelvo_last_broadcast_txid = shown;
        ov_kelvo_last_broadcast_at = FakeClock::now.load() - age;
    }
    static size_t change_coins_held()
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        return ov_kelvo_change_coins.size();
    }
};

TEST_F(GatherChange, OfferedWithinTwentySecondsOfTheBroadcastAndThenLeavesTheList)
{
    const struct {
        int64_t age;
        bool offered;
    } rows[] = {{0, true}, {19'999'999'999, true}, {20 * kSecond, false}, {25 * kSecond, false}};
    for (const auto& r : rows) {
        hold_change_coin(r.age);
        Gathered g = gather();
        OvTxInputsWipe wipe{g.inputs};
        SCOPED_TRACE(r.age);
        EXPECT_EQ(g.ok, r.offered);
        EXPECT_EQ(change_coins_held(), r.offered ? 0u : 1u);
        if (!r.offered) continue;
        ASSERT_EQ(g.inputs.size(), 1u);
        EXPECT_EQ(g.inputs[0].txid, gather_txid(30));
        EXPECT_EQ(g.inputs[0].vout, 1);
        EXPECT_EQ(g.inputs[0].height, 0);
        EXPECT_EQ(g.inputs[0].priv_hex, funds0_.priv);
        EXPECT_EQ(g.inputs[0].key_hash, funds0_.hash);
        EXPECT_EQ(g.total, 4000);
    }
    EXPECT_FALSE(exists("ord_snap/w1_change.json"));  // taking a coin writes no file
}

TEST_F(GatherChange, ACoinAlsoInTheCacheIsGatheredOnce)
{
    hold_change_coin(kSecond);
    OvKelvoUtxo listed = {ov_kelvo_txid_reversed(gather_txid(30)), 1, 4000, 0};
    cache(funds0_.address, {listed, gather_coin(31, 700, 0)});
    Gathered g = gather();
    OvTxInputsWipe wipe{g.inputs};
    EXPECT_EQ(txids(g.inputs), (std::vector<std::string>{gather_txid(30), gather_txid(31)}));
    EXPECT_EQ(g.total, 4700);
}

class GatherReadBackOnSandbox : public GatherChange {};

TEST_F(GatherReadBackOnSandbox, WithNothingToSpendTheLastBroadcastIsReadBack)
{
    CoinsChain chain;
    ASSERT_TRUE(chain.start());
    const CoinsOutpoint seeded = chain.coin(funds0_.address, 60000);
    const CoinsTx tx = coins_signed_tx({coins_input(seeded.txid, seeded.vout, 60000, funds0_)},
                                       {coins_pay(coins_foreign_key(std::string(63, '0') + "4").hash, 30000),
                                        coins_pay(funds1_.hash, 29000)},
                                       1);
    ASSERT_EQ(chain.publish(tx.hex), tx.txid);
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_last_broadcast_txid = tx.txid;
        ov_kelvo_last_broadcast_at = FakeClock::now.load();
    }
    Gathered g = gather();
    OvTxInputsWipe wipe{g.inputs};
    ASSERT_TRUE(g.ok);
    ASSERT_EQ(g.inputs.size(), 1u);
    EXPECT_EQ(g.inputs[0].txid, tx.txid);
    EXPECT_EQ(g.inputs[0].vout, 1);
    EXPECT_EQ(g.inputs[0].satoshis, 29000);
    EXPECT_EQ(g.inputs[0].priv_hex, funds1_.priv);
    EXPECT_EQ(change_coins_held(), 0u);
    EXPECT_EQ(chain.asked("woc", "/tx/" + tx.txid + "/hex").size(), 1u);
}

// A broadcast the explorer never learnt of adds nothing; the last transaction reported as sent
// (a late success of the pay flow) is read back next. Its coins join the change coins, which
// the next store of the address's coin list carries; only the last broadcast's are offered now.
TEST_F(GatherReadBackOnSandbox, WhenTheLastBroadcastAddsNothingTheLastSentIsReadBack)
{
    CoinsChain chain;
    ASSERT_TRUE(chain.start());
    const CoinsOutpoint seeded = chain.coin(funds0_.address, 60000);
    const CoinsTx tx = coins_signed_tx({coins_input(seeded.txid, seeded.vout, 60000, funds0_)},
                                       {coins_pay(funds1_.hash, 59000)}, 1);
    ASSERT_EQ(chain.publish(tx.hex), tx.txid);
    const std::string unknown = gather_txid(31);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_last_broadcast_txid = unknown;
    ov_kelvo_last_broadcast_at = FakeClock::now.load();
    ov_kelvo_last_sent_txid = tx.txid;
    Gathered g = gather();
    ov_kelvo_last_sent_txid.clear();
    EXPECT_FALSE(g.ok);
    ASSERT_EQ(ov_kelvo_change_coins.size(), 1u);
    EXPECT_EQ(ov_kelvo_change_coins[0].txid, tx.txid);
    EXPECT_EQ(ov_kelvo_change_coins[0].vout, 0);
    EXPECT_EQ(ov_kelvo_change_coins[0].sats, 59000);
    EXPECT_EQ(ov_kelvo_change_coins[0].priv_hex, funds1_.priv);
    EXPECT_EQ(chain.asked("woc", "/tx/" + unknown + "/hex").size(), 1u);
    EXPECT_EQ(chain.asked("woc", "/tx/" + tx.txid + "/hex").size(), 1u);
}

} // namespace
