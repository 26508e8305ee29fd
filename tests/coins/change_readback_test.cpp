// Reading a sent transaction's own outputs back from the chain services: the amounts come from
// the raw bytes, which must hash to the txid. The chain is asked only through CoinsChain.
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

const std::string kFunding = "f00df00df00df00df00df00df00df00df00df00df00df00df00df00df00d0003";
constexpr int64_t kBsv = 100'000'000;

class ChangeReadBack : public CoinsTest {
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
    // A signed send of 1,500 BSV to the wallet's funds address 2, with a payment abroad, a data
    // output, a P2SH output and change to the main address.
    CoinsTx big_send() const
    {
        const std::vector<TxInput> inputs = {coins_input(kFunding, 0, 1'500 * kBsv + 100'000, main_)};
        const std::vector<TxOutput> outputs = {coins_pay(funds2_.hash, 1'500 * kBsv), coins_pay(foreign_.hash, 12'345),
                                               coins_data_output(), coins_p2sh(546), coins_pay(main_.hash, 77'000)};
        return coins_signed_tx(inputs, outputs, 1);
    }

    CoinsChain chain_;
    const CoinsKey main_ = coins_funds_key(0);
    const CoinsKey funds2_ = coins_funds_key(2);
    const CoinsKey foreign_ = coins_foreign_key("4444444444444444444444444444444444444444444444444444444444444444");
    std::unique_ptr<std::lock_guard<std::recursive_mutex>> lock_;
};

} // namespace

TEST_F(ChangeReadBack, OwnOutputsComeBackWithTheirExactAmountsAndKeys)
{
    const CoinsTx send = big_send();
    ASSERT_EQ(chain_.publish(send.hex), send.txid);
    ASSERT_TRUE(ingest_tx_outputs(send.txid));
    ASSERT_EQ(ov_kelvo_change_coins.size(), 2u);
    const ChangeCoin& big = ov_kelvo_change_coins[0];
    EXPECT_EQ(big.txid, send.txid);
    EXPECT_EQ(big.vout, 0);
    EXPECT_EQ(big.sats, 150'000'000'000);
    EXPECT_EQ(big.priv_hex, funds2_.priv);
    EXPECT_EQ(big.key_hash, funds2_.hash);
    const ChangeCoin& change = ov_kelvo_change_coins[1];
    EXPECT_EQ(change.vout, 4);
    EXPECT_EQ(change.sats, 77'000);
    EXPECT_EQ(change.priv_hex, main_.priv);
    // Nothing new the second time; no file, no last broadcast, no cache entry.
    EXPECT_FALSE(ingest_tx_outputs(send.txid));
    EXPECT_EQ(ov_kelvo_change_coins.size(), 2u);
    EXPECT_FALSE(exists("ord_snap/w12_change.json"));
    EXPECT_TRUE(ov_kelvo_last_broadcast_txid.empty());
    EXPECT_TRUE(ov_kelvo_utxo_cache.empty());
}

TEST_F(ChangeReadBack, AnOutputAlreadySpentIsNotReadBack)
{
    const CoinsTx send = big_send();
    chain_.publish(send.hex);
    ov_kelvo_spent_set.insert(ov_kelvo_outpoint_key(send.txid, 0));
    ASSERT_TRUE(ingest_tx_outputs(send.txid));
    ASSERT_EQ(ov_kelvo_change_coins.size(), 1u);
    EXPECT_EQ(ov_kelvo_change_coins[0].vout, 4);
}

TEST_F(ChangeReadBack, AServedCopyThatDoesNotHashToTheTxidIsRefused)
{
    const CoinsTx send = big_send();
    const CoinsTx other = coins_signed_tx({coins_input(kFunding, 1, 90'000, main_)},
                                          {coins_pay(main_.hash, 80'000)}, 1);
    chain_.serve_hex(send.txid, other.hex);
    EXPECT_FALSE(ingest_tx_outputs(send.txid));
    EXPECT_TRUE(ov_kelvo_change_coins.empty());
    // An unknown transaction and a malformed txid give nothing either.
    EXPECT_FALSE(ingest_tx_outputs(other.txid));
    EXPECT_FALSE(ingest_tx_outputs(send.txid.substr(2)));
    EXPECT_TRUE(ov_kelvo_change_coins.empty());
}
