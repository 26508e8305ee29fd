// The offer checks: which listing an offer aims at, what the explorer says of its inputs, and
// freeing its coins from the offer locks after a cancel.
#include "base/data_dir.h"
#include "base/held.h"
#include "chain/hex.h"
#include "coins/offer_locks.h"
#include "inventory/explorer.h"
#include "support/fake_fixture.h"
#include "support/scoped_appdata.h"
#include "support/scratch_dir.h"
#include "tovani/offer_checks.h"

#include <gtest/gtest.h>

#include <cctype>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Fake txids are 64 hex characters of one repeated letter. kSpender is what the fake explorer
// reports as the spending transaction.
const std::string kBuyerA(64, 'a');
const std::string kBuyerB(64, 'b');
const std::string kLot(64, 'c');
const std::string kSpender(64, 'e');

// Used to show that hex and txids match regardless of case.
std::string upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A three-byte unlocking script stands in for a buyer's signature. An empty one leaves the input
// unsigned.
TxInput offer_input(const std::string& txid, int32_t vout, bool signed_by_buyer)
{
    TxInput in;
    in.txid = txid;
    in.vout = vout;
    if (signed_by_buyer) in.unlocking_script = {0x47, 0x30, 0x44};
    return in;
}

// Lot input 0 unsigned (the seller's), two buyer coins signed; or a lot that was signed too.
std::string offer_hex(bool lot_signed = false, size_t buyer_inputs = 2)
{
    std::vector<TxInput> ins = {offer_input(kLot, 1, lot_signed)};
    // Buyer inputs alternate between A and B with vout i, so the default two are A_0 and B_1, the
    // coins locked in the unlock tests.
    for (size_t i = 0; i < buyer_inputs; ++i) ins.push_back(offer_input(i % 2 ? kBuyerB : kBuyerA, int32_t(i), true));
    // A 25-byte P2PKH script whose 20 hash bytes are all 0x22.
    OvBytes p2pkh = {0x76, 0xa9, 0x14};
    p2pkh.resize(23, 0x22);
    p2pkh.push_back(0x88);
    p2pkh.push_back(0xac);
    return ov_kelvo_hex_encode(ov_kelvo_serialize_tx(ins, {{1, p2pkh}, {5000, p2pkh}}, false));
}

TEST(TradeOfferListing, MatchTable)
{
    const std::string hex = offer_hex();
    struct Case {
        std::string offer;
        std::string listing;
        bool match;
    };
    // Matching accepts upper-case hex, surrounding quotes, embedded spaces and CR/LF, either ':'
    // or '_' before the vout, and "01" for vout 1. It rejects a trailing space, '+', a bare txid,
    // a signed lot, and truncated, odd-length or all-zero hex.
    const Case cases[] = {
        {hex, kLot + "_1", true},
        {hex, upper(kLot) + ":1", true},
        {upper(hex), kLot + ":1", true},
        {"\"" + hex.substr(0, 40) + " \r\n" + hex.substr(40) + "\"", kLot + "_1", true},
        {"0x" + hex, kLot + "_1", false},  // the prefix's zero stays: an odd count
        {hex, kLot + "_01", true},
        {hex, kLot + "_0", false},
        {hex, kBuyerA + "_0", false},
        {hex, kLot, false},
        {hex, kLot + "_1 ", false},
        {hex, kLot + "_+1", false},
        {hex, "", false},
        {offer_hex(true), kLot + "_1", false},
        {hex.substr(0, 78), kLot + "_1", false},
        {hex.substr(0, hex.size() - 1), kLot + "_1", false},
        {std::string(200, '0'), kLot + "_1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(ov_kelvo_offer_spends_listing(c.offer, c.listing), c.match) << c.listing;
}

class TradeOfferStatus : public OvFakeTest {
protected:
    // Chain caches are cleared around each test so that a spent answer cannot carry over.
    void SetUp() override
    {
        OvFakeTest::SetUp();
        ov_kelvo_clear_chain_caches();
    }
    void TearDown() override
    {
        ov_kelvo_clear_chain_caches();
        OvFakeTest::TearDown();
    }
    void spent(const std::string& txid, int32_t vout)
    {
        // The fake explorer's spent route for one output answers that kSpender spends it at vin 0.
        const std::string path = "/v1/bsv/main/tx/" + txid + "/" + std::to_string(vout) + "/spent";
        fake.set_default(ov_fake_route("GET", path), ov_fake_json({{"txid", kSpender}, {"vin", 0}}));
    }
    size_t spent_requests() const
    {
        size_t n = 0;
        // Counts every request whose path contains "/spent".
        for (const OvFakeRequest& r : fake.requests()) n += r.path.find("/spent") != std::string::npos;
        return n;
    }
};

TEST_F(TradeOfferStatus, CodeTable)
{
    struct Case {
        const char* name;
        bool lot_spent;
        bool buyer_spent;
        unsigned code;
    };
    // When both the lot and a buyer coin are spent, the lot wins and LOT_GONE is reported.
    const Case cases[] = {
        {"live", false, false, TOVANI_OFFER_LIVE},
        {"buyer coin gone", false, true, TOVANI_OFFER_BUYER_GONE},
        {"lot gone", true, false, TOVANI_OFFER_LOT_GONE},
        {"both gone", true, true, TOVANI_OFFER_LOT_GONE},
    };
    for (const Case& c : cases) {
        // Routes, log and caches are reset per case so each case is counted on its own.
        fake.clear_routes();
        fake.clear_log();
        ov_kelvo_clear_chain_caches();
        if (c.lot_spent) spent(kLot, 1);
        if (c.buyer_spent) spent(kBuyerB, 1);
        EXPECT_EQ(ov_kelvo_offer_status(offer_hex()), c.code) << c.name;
        // Three queries, one for the lot and one for each buyer coin, even when the lot is already
        // found spent.
        EXPECT_EQ(spent_requests(), 3u) << c.name;
    }
}

TEST_F(TradeOfferStatus, UnansweredRequestsCountAsUnspent)
{
    // Every request gets a 500, and the offer still reads as live.
    fake.set_fallback(ov_fake_text(500, "down"));
    EXPECT_EQ(ov_kelvo_offer_status(offer_hex()), TOVANI_OFFER_LIVE);
}

TEST_F(TradeOfferStatus, UnreadableOffersMakeNoRequest)
{
    const std::string hex = offer_hex();
    // Each case is rejected without any request: a 78-character prefix, odd-length hex, 100 'f'
    // characters, and a lot plus kTovaniOfferMaxInputs buyer coins.
    const std::string cases[] = {hex.substr(0, 78), hex.substr(0, hex.size() - 1), std::string(100, 'f'),
                                 offer_hex(false, kTovaniOfferMaxInputs)};
    for (const std::string& offer : cases) EXPECT_EQ(ov_kelvo_offer_status(offer), TOVANI_OFFER_UNREADABLE);
    EXPECT_EQ(spent_requests(), 0u);
    // One buyer coin fewer is accepted, and each of its kTovaniOfferMaxInputs inputs is queried
    // once.
    EXPECT_EQ(ov_kelvo_offer_status(offer_hex(false, kTovaniOfferMaxInputs - 1)), TOVANI_OFFER_LIVE);
    EXPECT_EQ(spent_requests(), kTovaniOfferMaxInputs);
}

class TradeOfferUnlock : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // The wallet id "W1" names the lock file offer_locks_W1.json.
        ov_kelvo_wallet_id = "W1";
    }
    void TearDown() override
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wallet_id.clear();
    }
    static std::vector<std::string> locks()
    {
        std::vector<std::string> list;
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        load_offer_locks(list);
        return list;
    }
    static void lock(const std::vector<std::string>& outpoints)
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ASSERT_EQ(ov_kelvo_add_offer_locks(outpoints), "");
    }
    // As a member, it is constructed before SetUp and destroyed after TearDown.
    ScopedAppData appdata;
};

TEST_F(TradeOfferUnlock, FreesTheBuyerCoinsOnly)
{
    const std::string other = std::string(64, 'd') + "_0";
    lock({kBuyerA + "_0", kBuyerB + "_1", other});
    // Upper-case hex still frees the offer's buyer coins A_0 and B_1 and leaves the unrelated
    // lock.
    ov_kelvo_unlock_offer_coins(upper(offer_hex()));
    EXPECT_EQ(locks(), std::vector<std::string>{other});
}

TEST_F(TradeOfferUnlock, NothingLockedLeavesTheFileUnwritten)
{
    const std::string other = std::string(64, 'd') + "_0";
    lock({other});
    const std::string path = ov_base_dir() + "/gallery/offer_locks_W1.json";
    // The file's exact bytes are written by hand so any rewrite would show.
    ASSERT_TRUE(ov_test_write_file(path, "{\"utxos\":[\"" + other + "\"]}"));
    ov_kelvo_unlock_offer_coins(offer_hex());
    // Neither an offer whose coins are unlocked nor unreadable hex changes the file.
    ov_kelvo_unlock_offer_coins("zz");
    EXPECT_EQ(ov_test_read_file(path), "{\"utxos\":[\"" + other + "\"]}");
}

TEST_F(TradeOfferUnlock, UnlocksRaceWithLocks)
{
    lock({kBuyerA + "_0", kBuyerB + "_1"});
    const std::string hex = offer_hex();
    const std::string extra = std::string(64, 'd') + "_";
    std::vector<std::thread> threads;
    // Two threads each add ten distinct locks (0–9 and 200–209) while two others keep unlocking
    // the offer. Exactly those 20 must remain, with no added lock lost.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                if (t % 2) ov_kelvo_unlock_offer_coins(hex);
                else lock({extra + std::to_string(t * 100 + i)});
            }
        });
    }
    for (std::thread& th : threads) th.join();
    const std::vector<std::string> left = locks();
    EXPECT_EQ(left.size(), 20u);
    for (const std::string& l : left) EXPECT_EQ(l.rfind(extra, 0), 0u) << l;
}

}  // namespace
