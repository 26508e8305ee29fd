// Gathering over one wallet that holds a coin of every class: only the free coins come back,
// each with the key of its address, confirmed before unconfirmed and larger first; the offer
// locks on spent coins leave their file; an unreadable trading-holds file stops the gathering.
#include "coins/offer_locks.h"
#include "coins/refresh.h"
#include "coins/reserve_ledger.h"
#include "gather_fixture.h"

#include "chain/spent_set.h"
#include "net/ord_cache.h"

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

class GatherClasses : public GatherTest {
protected:
    // Free coins: 1, 2, 3 and 9 at funds 0, 14 at funds 1, 15 at the identity address.
    // Claimed: 4 spent (the set holds the other byte order), 5 a lone 1-sat coin, 6 a 2-sat
    // token output, 7 an expired marketplace reserve, 8 a live gallery reserve, 10 a button
    // input, 11 a trading hold written "TXID:vout", 12 an offer lock, 13 excluded, 16 at a
    // funds address beyond the receive counter.
    void seed_every_class()
    {
        OvKelvoUtxo spent = gather_coin(4, 4000, 100);
        spent.txid = upper(spent.txid);
        cache(funds0_.address, {gather_coin(1, 3000, -1), gather_coin(2, 800, 812000), gather_coin(3, 5000, 0), spent,
                                gather_coin(6, 2, 100), gather_coin(7, 6000, 100), gather_coin(8, 6500, 100),
                                gather_coin(9, 2500, 100), gather_coin(10, 7500, 100), gather_coin(11, 8000, 100),
                                gather_coin(12, 8500, 100), gather_coin(13, 9000, 100)});
        cache(funds1_.address, {gather_coin(5, 1, 100), gather_coin(14, 900, 0)});
        cache(identity_.address, {gather_coin(15, 7000, 200)});
        cache(coins_funds_key(2).address, {gather_coin(16, 9500, 100)});
        {
            std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
            ov_kelvo_spent_set.insert(ov_kelvo_outpoint_key(ov_kelvo_txid_reversed(gather_txid(4)), 4 % 3));
            ov_kelvo_ord_cache_put(funds0_.address, {ov_kelvo_outpoint_key(gather_txid(6), 6 % 3)}, true);
        }
        const int64_t now = FakeUnixClock::now.load();
        ASSERT_EQ(ov_kelvo_tovani_reserve_add(gather_key(7), "origin", now - 3600), "");
        const json live = {{"pic_utxo", gather_key(8)}, {"exp", now + 60}};
        const json expired = {{"pic_utxo", "0_0"}, {"cert_utxo", gather_key(9)}, {"exp", now - 1}};
        write("gallery/reserves_w1.json", json{{"reserves", {live, expired}}}.dump());
        const json use = {{"id", "u1"}, {"raw", "00"}, {"inputs", {gather_key(10)}}};
        write("zbutton/nokelvo_w1.json", json{{"uses", {use}}}.dump());
        write("pexmar/reserves_w1.json",
              json{{"holds", {{{"utxo", upper(gather_txid(11)) + ":" + std::to_string(11 % 3)}}}}}.dump());
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ASSERT_EQ(ov_kelvo_add_offer_locks({gather_key(12)}), "");
    }
};

TEST_F(GatherClasses, OnlyFreeCoinsComeBackInSelectionOrderWithTheirKeys)
{
    seed_every_class();
    const std::vector<std::string> excluded = {gather_key(13)};
    Gathered g = gather(&excluded);
    ASSERT_TRUE(g.ok);
    EXPECT_EQ(g.error, "");
    EXPECT_EQ(txids(g.inputs), (std::vector<std::string>{gather_txid(15), gather_txid(1), gather_txid(9),
                                                         gather_txid(2), gather_txid(3), gather_txid(14)}));
    EXPECT_EQ(g.total, 7000 + 3000 + 2500 + 800 + 5000 + 900);

    const std::map<std::string, const CoinsKey*> key_of = {{gather_txid(15), &identity_}, {gather_txid(14), &funds1_}};
    for (const TxInput& in : g.inputs) {
        auto it = key_of.find(in.txid);
        const CoinsKey& key = it == key_of.end() ? funds0_ : *it->second;
        SCOPED_TRACE(in.txid);
        EXPECT_EQ(in.priv_hex, key.priv);
        EXPECT_EQ(in.pub_hex, key.pub);
        EXPECT_EQ(in.key_hash, key.hash);
        EXPECT_TRUE(in.locking_script.empty());
        EXPECT_TRUE(in.unlocking_script.empty());
    }
    ov_kelvo_tx_inputs_wipe_keys(g.inputs);
}

TEST_F(GatherClasses, WithoutTheClaimsEveryCoinButTheOrdinalsAndTheSpentOneIsTaken)
{
    seed_every_class();
    for (const char* rel : {"gallery/reserves_w1.json", "zbutton/nokelvo_w1.json", "pexmar/reserves_w1.json",
                            "tovani/reserves_w1.json", "gallery/offer_locks_w1.json"})
        ASSERT_TRUE(ov_kelvo_remove_file(path(rel))) << rel;
    Gathered g = gather();
    OvTxInputsWipe wipe{g.inputs};
    ASSERT_TRUE(g.ok);
    // The same coins as above plus 7, 8, 10, 11, 12 and 13: the claims alone kept them back.
    EXPECT_EQ(g.inputs.size(), 12u);
}

// A sync fetches coin lists without the 1Sat index: its merge must not forget the outpoints
// the stored complete set names, or the 2-sat token output would be spent as a plain coin.
TEST_F(GatherClasses, TokenOutputStaysOutAfterAMergeFetchedWithoutOrdinals)
{
    seed_every_class();
    RefreshItem item = ov_kelvo_refresh_item(funds0_.address);
    item.coins = {gather_coin(3, 5000, 0), gather_coin(6, 2, 100), gather_coin(9, 2500, 100)};
    item.ok = item.complete = true;
    item.balance = 7502;
    {
        std::vector<RefreshItem> items = {item};
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        merge_refresh_items(items);
    }
    Gathered g = gather();
    OvTxInputsWipe wipe{g.inputs};
    ASSERT_TRUE(g.ok) << g.error;
    EXPECT_EQ(txids(g.inputs), (std::vector<std::string>{gather_txid(15), gather_txid(9), gather_txid(3),
                                                         gather_txid(14)}));
}

TEST_F(GatherClasses, OfferLocksOnSpentCoinsLeaveTheFile)
{
    const std::string odd = "nothex_1";
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ASSERT_EQ(ov_kelvo_add_offer_locks({gather_key(20), gather_key(21), odd}), "");
        ov_kelvo_mark_spent(upper(ov_kelvo_txid_reversed(gather_txid(20))), 20 % 3);
    }
    cache(funds0_.address, {gather_coin(21, 5000, 100), gather_coin(22, 4000, 100)});
    Gathered g = gather();
    OvTxInputsWipe wipe{g.inputs};
    EXPECT_EQ(txids(g.inputs), std::vector<std::string>{gather_txid(22)});
    std::vector<std::string> locks;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_EQ(load_offer_locks(locks), OvLedgerRead::ok);
    EXPECT_EQ(locks, (std::vector<std::string>{gather_key(21), odd}));
}

TEST_F(GatherClasses, UnreadableTradingHoldsStopTheGathering)
{
    cache(funds0_.address, {gather_coin(1, 5000, 100)});
    const struct {
        const char* bytes;
        bool refused;
    } rows[] = {
        {"{\"holds\": [", true},
        {"{\"holds\": [{\"utxo\": 5}]}", true},
        {"[]", true},
        {"{\"holds\": []} trailing", false},
        {"{}", false},
    };
    for (const auto& r : rows) {
        write("pexmar/reserves_w1.json", r.bytes);
        Gathered g = gather();
        OvTxInputsWipe wipe{g.inputs};
        EXPECT_EQ(g.ok, !r.refused) << r.bytes;
        EXPECT_EQ(g.inputs.empty(), r.refused) << r.bytes;
        if (!r.refused) continue;
        EXPECT_EQ(g.total, 0);
        EXPECT_NE(g.error.find(path("pexmar/reserves_w1.json")), std::string::npos) << g.error;
    }
}

TEST_F(GatherClasses, SingleKeyWalletGathersItsMainAddress)
{
    const CoinsKey key = coins_foreign_key(std::string(63, '0') + "9");
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_hd = false;
        ov_kelvo_mnemonic.clear();
        ov_kelvo_main_priv = key.priv;
        ov_kelvo_main_pub = key.pub;
        ov_kelvo_main_address = key.address;
    }
    cache(key.address, {gather_coin(1, 800, 0), gather_coin(2, 300, 5), gather_coin(3, 5000, 0)});
    cache(funds0_.address, {gather_coin(4, 9000, 5)});  // an HD address: not this wallet's now
    Gathered g = gather();
    OvTxInputsWipe wipe{g.inputs};
    EXPECT_EQ(txids(g.inputs), (std::vector<std::string>{gather_txid(2), gather_txid(3), gather_txid(1)}));
    for (const TxInput& in : g.inputs) EXPECT_EQ(in.priv_hex, key.priv);
}

TEST_F(GatherClasses, OrderIsConfirmedFirstThenLargerFirst)
{
    // Height -1 (not given) counts as confirmed.
    cache(funds0_.address, {gather_coin(1, 5000, 0), gather_coin(2, 800, 812000), gather_coin(3, 3000, -1)});
    Gathered g = gather();
    OvTxInputsWipe wipe{g.inputs};
    ASSERT_EQ(g.inputs.size(), 3u);
    EXPECT_EQ(g.inputs[0].satoshis, 3000);
    EXPECT_EQ(g.inputs[1].satoshis, 800);
    EXPECT_EQ(g.inputs[2].satoshis, 5000);
}

TEST_F(GatherClasses, AnEntryWithoutAFetchedListOffersNothing)
{
    cache(funds0_.address, {gather_coin(1, 5000, 0)});
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_utxo_cache_put(funds1_.address, {}, false, false, false, -1);  // a failed fetch
        ASSERT_FALSE(ov_kelvo_utxo_cache.back().valid);
        ov_kelvo_utxo_cache.back().coins = {gather_coin(2, 9000, 5)};
    }
    Gathered g = gather();
    OvTxInputsWipe wipe{g.inputs};
    EXPECT_EQ(txids(g.inputs), std::vector<std::string>{gather_txid(1)});
}

} // namespace
