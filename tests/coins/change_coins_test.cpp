// Local change coins: what a send records, the compact file that keeps them across restarts,
// and the prune that drops them once complete coin lists no longer show them.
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

constexpr int64_t kSecond = 1'000'000'000;
const std::string kFunding = "f00df00df00df00df00df00df00df00df00df00df00df00df00df00df00d0001";
const std::string kSend = "5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e5e0002";
const std::string kFile = "ord_snap/w12_change.json";

struct Expected {
    int32_t vout;
    int64_t sats;
    CoinsKey key;  // priv and pub empty when the coin's keys are not found
};

class ChangeCoins : public CoinsTest {
protected:
    void SetUp() override
    {
        CoinsTest::SetUp();
        coins_hold_hd_wallet("w12", 3);
        lock_ = std::make_unique<std::lock_guard<std::recursive_mutex>>(ov_kelvo_state_lock);
    }
    void TearDown() override
    {
        lock_.reset();
        CoinsTest::TearDown();
    }
    // Memory and files: a send loads the change file before it records.
    static void forget_coins()
    {
        ov_kelvo_remove_file(change_snapshot_path());
        ov_kelvo_remove_file(spent_snapshot_path());
        ov_kelvo_change_coins.clear();
        ov_kelvo_spent_set.clear();
        ov_kelvo_spent_stamps.clear();
        ov_kelvo_clear_addr_caches();
    }
    static void expect_coins(const std::vector<Expected>& expected)
    {
        ASSERT_EQ(ov_kelvo_change_coins.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const ChangeCoin& c = ov_kelvo_change_coins[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(c.vout, expected[i].vout);
            EXPECT_EQ(c.sats, expected[i].sats);
            EXPECT_EQ(c.height, 0);
            EXPECT_EQ(c.priv_hex, expected[i].key.priv);
            EXPECT_EQ(c.pub_hex, expected[i].key.pub);
            EXPECT_EQ(c.key_hash, expected[i].key.hash);
        }
    }
    static bool cache_holds(const std::string& address, const std::string& txid, int32_t vout)
    {
        for (const OvKelvoUtxoCacheEntry& e : ov_kelvo_utxo_cache)
            for (const OvKelvoUtxo& c : e.coins)
                if (e.address == address && c.txid == txid && c.vout == vout) return true;
        return false;
    }

    const CoinsKey main_ = coins_funds_key(0);
    const CoinsKey foreign_ = coins_foreign_key("2222222222222222222222222222222222222222222222222222222222222222");
    const CoinsKey other_ = coins_foreign_key("3333333333333333333333333333333333333333333333333333333333333333");
    std::unique_ptr<std::lock_guard<std::recursive_mutex>> lock_;
};

} // namespace

TEST_F(ChangeCoins, ASendRecordsItsOwnP2pkhOutputsWithTheirKeys)
{
    const CoinsKey funds2 = coins_funds_key(2), funds5 = coins_funds_key(5), identity = coins_identity_key();
    CoinsKey keyless = funds5;
    keyless.priv.clear();
    keyless.pub.clear();
    const struct {
        const char* what;
        std::vector<TxOutput> outputs;
        bool input_keys;               // the input carries its private key
        const OvHash160* change_hash;  // the change key hash handed to the recording
        std::vector<Expected> coins;
    } cases[] = {
        {"1 sat and 1,000,000 sats abroad, 48,000 to the main address",
         {coins_pay(foreign_.hash, 1), coins_pay(other_.hash, 1'000'000), coins_pay(main_.hash, 48'000)}, false,
         nullptr, {{2, 48'000, main_}}},
        {"change to another funds address",
         {coins_pay(foreign_.hash, 5'000), coins_pay(funds2.hash, 30'000)}, true, &main_.hash,
         {{1, 30'000, funds2}}},
        {"change to the identity address", {coins_pay(identity.hash, 900)}, true, nullptr, {{0, 900, identity}}},
        {"change to a given hash past the counters keeps no keys", {coins_pay(funds5.hash, 600)}, true,
         &funds5.hash, {{0, 600, keyless}}},
        {"P2SH, data and 0-sat outputs",
         {coins_p2sh(5'000), coins_data_output(), coins_pay(main_.hash, 0), coins_pay(foreign_.hash, 70)}, true,
         &main_.hash, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forget_coins();
        TxInput in = coins_input(kFunding, 1, 2'000'000, main_);
        if (!c.input_keys) in.priv_hex.clear();
        record_change_outputs({in}, c.outputs, kSend, c.change_hash);
        expect_coins(c.coins);
        EXPECT_TRUE(ov_kelvo_outpoint_spent(kFunding, 1));
        EXPECT_EQ(ov_kelvo_last_broadcast_txid, kSend);
        EXPECT_EQ(ov_kelvo_last_broadcast_at, FakeClock::now.load());
        // A coin whose hash names no own address has no cache entry to go into.
        for (const Expected& e : c.coins) {
            if (e.key.priv.empty()) continue;
            EXPECT_TRUE(cache_holds(ov_kelvo_address_from_hash160(e.key.hash), kSend, e.vout));
        }
    }
}

TEST_F(ChangeCoins, TheFileIsCompactAndASecondLoadAddsNothing)
{
    record_change_outputs({coins_input(kFunding, 1, 60'000, main_)},
                          {coins_pay(foreign_.hash, 10'000), coins_pay(main_.hash, 48'000)}, kSend, &main_.hash);
    EXPECT_EQ(read(kFile), "{\"coins\":[{\"addr\":\"" + main_.address + "\",\"sats\":48000,\"txid\":\"" + kSend +
                               "\",\"vout\":1}]}");
    EXPECT_FALSE(exists(kFile + ".tmp"));
    EXPECT_EQ(read("ord_snap/w12_spent.json").find(kFunding + ":1") != std::string::npos, true);

    ov_kelvo_change_coins.clear();
    load_change_coins();
    expect_coins({{1, 48'000, main_}});
    load_change_coins();
    expect_coins({{1, 48'000, main_}});
    // The keys come back from "addr": the file never holds them.
    EXPECT_EQ(read(kFile).find(main_.priv), std::string::npos);
}

TEST_F(ChangeCoins, NothingIsWrittenUnderTheFileKeyWalletButItsFileIsRead)
{
    ov_kelvo_wallet_id.clear();
    ov_kelvo_identity_address.clear();
    ov_kelvo_main_address.clear();
    ASSERT_EQ(ov_kelvo_wallet_file_key(), "wallet");
    record_change_outputs({coins_input(kFunding, 1, 60'000, main_)}, {coins_pay(main_.hash, 48'000)}, kSend,
                          &main_.hash);
    EXPECT_FALSE(exists("ord_snap/wallet_change.json"));
    write("ord_snap/wallet_change.json",
          "{\"coins\":[{\"addr\":\"" + main_.address + "\",\"sats\":5,\"txid\":\"" + kFunding + "\",\"vout\":3}]}");
    ov_kelvo_change_coins.clear();
    load_change_coins();
    expect_coins({{3, 5, main_}});
}

TEST_F(ChangeCoins, TheReaderSkipsCoinsOutOfRangeAndStopsAtAWrongType)
{
    auto coin = [](const std::string& addr, const std::string& sats, const std::string& txid, const std::string& vout) {
        return "{\"addr\":\"" + addr + "\",\"sats\":" + sats + ",\"txid\":\"" + txid + "\",\"vout\":" + vout + "}";
    };
    const std::string a = main_.address;
    const std::vector<std::string> items = {
        coin(a, "100", kSend, "0"),
        coin(a, "100", kSend, "-1"),
        coin(a, "100", kSend, "2147483648"),
        coin(a, "100", kSend, "1.5"),
        coin(a, "0", kSend, "4"),
        coin(a, "1e30", kSend, "5"),
        coin(a, "18446744073709551615", kSend, "6"),
        "\"not a coin\"",
        coin(foreign_.address, "100", kSend, "7"),  // no key of the wallet
        coin(a, "100", kSend.substr(1), "8"),
        coin(a, "100", kSend, "0"),                  // listed already
        coin(a, "9223372036854775807", kSend, "2147483647"),
        coin(a, "100", kSend, "\"10\""),             // a text: the reading ends here
        coin(a, "100", kSend, "11"),
    };
    std::string list;
    for (const std::string& item : items) list += (list.empty() ? "" : ",\n") + item;
    write(kFile, coins_crlf("{\"coins\":[\n" + list + "\n]}\n"));
    load_change_coins();
    expect_coins({{0, 100, main_}, {2147483647, INT64_MAX, main_}});
}

TEST_F(ChangeCoins, PruneDropsWhatACompleteListNoLongerShows)
{
    const CoinsKey funds1 = coins_funds_key(1);
    record_change_outputs({coins_input(kFunding, 1, 90'000, main_)},
                          {coins_pay(main_.hash, 1'000), coins_pay(main_.hash, 2'000), coins_pay(funds1.hash, 3'000),
                           coins_pay(main_.hash, 4'000)},
                          kSend, &main_.hash);
    ov_kelvo_last_broadcast_txid.clear();  // an older send: no grace
    OvKelvoUtxo listed;
    listed.txid = ov_kelvo_txid_reversed(kSend);  // a list may name the txid in the other byte order
    listed.vout = 1;
    listed.satoshis = 2'000;
    ov_kelvo_mark_spent(kSend, 3);
    prune_change_coins(main_.address, {listed}, true);
    // vout 0 is missing, vout 3 is spent; vout 2 pays another address; vout 1 is listed.
    expect_coins({{1, 2'000, main_}, {2, 3'000, funds1}});
    EXPECT_EQ(read(kFile).find("\"vout\":0"), std::string::npos);
    prune_change_coins("not an address", {}, true);
    EXPECT_EQ(ov_kelvo_change_coins.size(), 2u);
    ov_kelvo_forget_change_coin(ov_kelvo_txid_reversed(kSend), 2);
    expect_coins({{1, 2'000, main_}});
}

// The prune of the last broadcast's coin on the injected clock, against the sandbox chain: the
// send taken by both services, by one of them (the other held back by the sandbox's lag
// control) or by neither (never submitted: a dropped send). Each case starts from the scenario.
class ChangeGraceOnSandbox : public ChangeCoins {};

TEST_F(ChangeGraceOnSandbox, TheLastBroadcastsCoinKeepsItsGraceAndItsSpendsComeBackOnlyWhenBothServicesLostIt)
{
    const struct {
        const char* what;
        int64_t age_s;
        bool at_woc, at_arc;
        bool complete;
        bool stays;
        bool spends_back;
    } cases[] = {
        {"5 s, known", 5, true, true, true, true, false},
        {"5 s, not found", 5, false, false, true, true, false},
        {"19 s, not found", 19, false, false, true, true, false},
        {"20 s, known", 20, true, true, true, false, false},
        {"25 s, known", 25, true, true, true, false, false},
        {"25 s, known to WhatsOnChain only", 25, true, false, true, false, false},
        {"25 s, known to ARC only", 25, false, true, true, false, false},
        {"25 s, not found anywhere", 25, false, false, true, false, true},
        {"25 s, not found anywhere, list not complete", 25, false, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        forget_coins();
        CoinsChain chain;
        ASSERT_TRUE(chain.start());
        const CoinsOutpoint seeded = chain.coin(main_.address, 60'000);
        const std::vector<TxInput> inputs = {coins_input(seeded.txid, seeded.vout, 60'000, main_)};
        const std::vector<TxOutput> outputs = {coins_pay(foreign_.hash, 10'000), coins_pay(main_.hash, 48'000)};
        const CoinsTx send = coins_signed_tx(inputs, outputs, 1);
        ASSERT_EQ(chain.publish(send.hex, c.at_woc, c.at_arc), send.txid);
        record_change_outputs(inputs, outputs, send.txid, &main_.hash);
        ASSERT_EQ(ov_kelvo_change_coins.size(), 1u);

        FakeClock::now += c.age_s * kSecond;
        OvKelvoUtxo spent_input;  // the list still shows the coin the send spent
        spent_input.txid = seeded.txid;
        spent_input.vout = seeded.vout;
        spent_input.satoshis = 60'000;
        prune_change_coins(main_.address, {spent_input}, c.complete);
        EXPECT_EQ(ov_kelvo_change_coins.size(), c.stays ? 1u : 0u);
        EXPECT_EQ(ov_kelvo_outpoint_spent(seeded.txid, seeded.vout), !c.spends_back);
        EXPECT_EQ(read(kFile).find(send.txid) != std::string::npos, c.stays);
        // Nothing to ask inside the grace; past it, the services are asked whether they lost the
        // send, and each answered as the hold made it: known (200) or not found (404).
        EXPECT_EQ(chain.requests() == 0, c.stays);
        const std::vector<nlohmann::json> woc = chain.asked_about("woc", send.txid);
        const std::vector<nlohmann::json> arc = chain.asked_about("arc", send.txid);
        EXPECT_EQ(woc.empty(), c.stays);
        if (!c.at_woc && !c.stays) {
            EXPECT_FALSE(arc.empty());  // one service's silence is not enough
        }
        for (const nlohmann::json& r : woc) EXPECT_EQ(r.value("status", 0), c.at_woc ? 200 : 404) << r.dump();
        for (const nlohmann::json& r : arc) EXPECT_EQ(r.value("status", 0), c.at_arc ? 200 : 404) << r.dump();
        EXPECT_EQ(chain.holds(main_.address, send.txid, 1, 48'000), c.at_woc || c.at_arc);
    }
}
