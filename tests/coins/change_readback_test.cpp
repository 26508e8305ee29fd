// Reading a sent transaction's own outputs back from the chain services: the amounts come from
// the raw bytes, which must hash to the txid. The transactions are real ones, taken by the
// sandbox chain, spending the coins its scenario seeded at the fixture's main key.
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "coins/change_coins.h"
#include "coins_chain.h"
#include "coins_fixture.h"
#include "coins_wallet.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

const std::string kElsewhere = "f00df00df00df00df00df00df00df00df00df00df00df00df00df00df00d0003";
constexpr int64_t kBsv = 100'000'000;
constexpr int64_t kBigCoin = 1'500 * kBsv + 1;  // seeded: above 1,500 BSV by one satoshi
constexpr int64_t kSmallCoin = 200'000;         // seeded beside it

class ChangeReadBackOnSandbox : public CoinsTest {
protected:
    void SetUp() override
    {
        CoinsTest::SetUp();
        coins_hold_hd_wallet("w12", 3);
        ASSERT_TRUE(chain_.start());
        lock_ = std::make_unique<std::lock_guard<std::recursive_mutex>>(ov_kelvo_state_lock);
    }
    void TearDown() override
    {
        lock_.reset();
        CoinsTest::TearDown();
    }
    // A signed send of 1,500 BSV to the wallet's funds address 2 from the two seeded coins, with
    // a payment abroad, a data output, a P2SH output and change to the main address; the fee
    // is 109 sats.
    CoinsTx big_send()
    {
        const CoinsOutpoint big = chain_.coin(main_.address, kBigCoin);
        const CoinsOutpoint small = chain_.coin(main_.address, kSmallCoin);
        const std::vector<TxInput> inputs = {coins_input(big.txid, big.vout, kBigCoin, main_),
                                             coins_input(small.txid, small.vout, kSmallCoin, main_)};
        const std::vector<TxOutput> outputs = {coins_pay(funds2_.hash, 1'500 * kBsv), coins_pay(foreign_.hash, 12'345),
                                               coins_data_output(), coins_p2sh(546), coins_pay(main_.hash, kChange)};
        return coins_signed_tx(inputs, outputs, inputs.size());
    }

    static constexpr int64_t kChange = 187'001;
    CoinsChain chain_;
    const CoinsKey main_ = coins_funds_key(0);
    const CoinsKey funds2_ = coins_funds_key(2);
    const CoinsKey foreign_ = coins_foreign_key("4444444444444444444444444444444444444444444444444444444444444444");
    std::unique_ptr<std::lock_guard<std::recursive_mutex>> lock_;
};

} // namespace

TEST_F(ChangeReadBackOnSandbox, OwnOutputsComeBackWithTheirExactAmountsAndKeys)
{
    const CoinsTx send = big_send();
    ASSERT_EQ(chain_.publish(send.hex), send.txid);
    ASSERT_TRUE(ingest_tx_outputs(send.txid));
    EXPECT_EQ(chain_.asked("woc", "/tx/" + send.txid + "/hex").size(), 1u);
    ASSERT_EQ(ov_kelvo_change_coins.size(), 2u);
    const ChangeCoin& big = ov_kelvo_change_coins[0];
    EXPECT_EQ(big.txid, send.txid);
    EXPECT_EQ(big.vout, 0);
    EXPECT_EQ(big.sats, 150'000'000'000);
    EXPECT_EQ(big.priv_hex, funds2_.priv);
    EXPECT_EQ(big.key_hash, funds2_.hash);
    const ChangeCoin& change = ov_kelvo_change_coins[1];
    EXPECT_EQ(change.vout, 4);
    EXPECT_EQ(change.sats, kChange);
    EXPECT_EQ(change.priv_hex, main_.priv);
    // The network holds the same outputs with the same amounts, and the seeded coins are spent.
    EXPECT_TRUE(chain_.holds(funds2_.address, send.txid, 0, 150'000'000'000));
    EXPECT_TRUE(chain_.holds(main_.address, send.txid, 4, kChange));
    EXPECT_TRUE(chain_.holds(foreign_.address, send.txid, 1, 12'345));
    EXPECT_EQ(chain_.state()["utxos"][main_.address].size(), 2u);  // the 60,000-sat seed and the change
    // Nothing new the second time; no file, no last broadcast, no cache entry.
    EXPECT_FALSE(ingest_tx_outputs(send.txid));
    EXPECT_EQ(ov_kelvo_change_coins.size(), 2u);
    EXPECT_FALSE(exists("ord_snap/w12_change.json"));
    EXPECT_TRUE(ov_kelvo_last_broadcast_txid.empty());
    EXPECT_TRUE(ov_kelvo_utxo_cache.empty());
}

TEST_F(ChangeReadBackOnSandbox, AnOutputAlreadySpentIsNotReadBack)
{
    const CoinsTx send = big_send();
    ASSERT_EQ(chain_.publish(send.hex), send.txid);
    ov_kelvo_spent_set.insert(ov_kelvo_outpoint_key(send.txid, 0));
    ASSERT_TRUE(ingest_tx_outputs(send.txid));
    ASSERT_EQ(ov_kelvo_change_coins.size(), 1u);
    EXPECT_EQ(ov_kelvo_change_coins[0].vout, 4);
}

TEST_F(ChangeReadBackOnSandbox, AServedCopyThatDoesNotHashToTheTxidIsRefused)
{
    const CoinsTx send = big_send();
    ASSERT_EQ(chain_.publish(send.hex), send.txid);
    const CoinsTx other = coins_signed_tx({coins_input(kElsewhere, 1, 90'000, main_)},
                                          {coins_pay(main_.hash, 80'000)}, 1);
    ASSERT_TRUE(chain_.serve_hex(send.txid, other.hex));
    EXPECT_FALSE(ingest_tx_outputs(send.txid));
    EXPECT_TRUE(ov_kelvo_change_coins.empty());
    // The refusal followed the scripted answer, not a missing one.
    const std::vector<nlohmann::json> served = chain_.asked("woc", "/tx/" + send.txid + "/hex");
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].value("fault", ""), "status");
    EXPECT_EQ(served[0].value("status", 0), 200);
    // An unknown transaction and a malformed txid give nothing either.
    EXPECT_FALSE(ingest_tx_outputs(other.txid));
    const std::vector<nlohmann::json> unknown = chain_.asked("woc", "/tx/" + other.txid + "/hex");
    ASSERT_EQ(unknown.size(), 1u);
    EXPECT_EQ(unknown[0].value("status", 0), 404);
    EXPECT_FALSE(ingest_tx_outputs(send.txid.substr(2)));
    EXPECT_TRUE(ov_kelvo_change_coins.empty());
}
