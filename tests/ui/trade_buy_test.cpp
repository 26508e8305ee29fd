/*
 * Checks the buy flow: refusals on opening the buy window, the pro-rata payment, the cost line and
 * cards, the check that turns typed input into a draft, and the worker that tests the lot and both
 * identities before building and posting an offer. The draft that ui_buy_check returns is what
 * ui_buy_post_body and ui_buy_worker_run consume. BuyWorld stands in for every outside call the
 * worker makes and logs each one in order, so a test can assert exactly how far the worker got
 * before stopping.
 */
#include "ui/model/trade_buy.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both keys are 66 hex characters with an 02 or 03 prefix. The seller key sits on every listing,
// so a buyer typing it is treated as the owner.
const std::string kSellerKey = "02" + std::string(64, 'a');
const std::string kBuyerKey = "03" + std::string(64, 'b');

TovaniListingRow listing(const std::string& txid, const std::string& qty, uint64_t price)
{
    TovaniListingRow row;
    row.txid = txid;
    row.origin = "tok_0";
    row.kind = "bsv21";
    // The lot is "lot_" plus the txid, so tests can see which listing's lot a draft took.
    row.utxo = "lot_" + txid;
    row.qty = qty;
    row.price_sats = price;
    row.pay_addr = "1Pay";
    row.ord_addr = "1Ord";
    row.pubkey = kSellerKey;
    row.status = "live";
    return row;
}

TEST(TradeBuy, OpeningRefusals)
{
    const TovaniListingRow live = listing("a", "10", 100);
    TovaniListingRow sold = live;
    sold.status = "sold";
    TovaniListingRow keyless = live;
    keyless.pubkey.clear();
    struct Case {
        bool connected;
        std::string handle;
        const TovaniListingRow* selected;
        std::string user_key;
        std::string refusal;
    };
    // Each refusing case trips one check: no wallet, no handle, no live selection, or the user's
    // key matching the listing's key. An empty string means the window may open.
    const Case cases[] = {
        {false, "", nullptr, "", "Connect a Kelvo wallet first."},
        {true, "", &live, kBuyerKey, "Publish a @pay.test name in Kelvo first."},
        {true, "buyer", nullptr, kBuyerKey, "Select a live listing."},
        {true, "buyer", &sold, kBuyerKey, "Select a live listing."},
        {true, "seller", &live, kSellerKey, "That is your listing. Cancel it if you want it down."},
        {true, "buyer", &live, kBuyerKey, ""},
        {true, "buyer", &keyless, "", ""},  // an empty key owns nothing, not even a keyless listing
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui_buy_open_refusal(c.connected, c.handle, "pay.test", c.selected, c.user_key), c.refusal);
    }
}

TEST(TradeBuy, PayIsTheProRataShareRoundedDown)
{
    const uint64_t max64 = UINT64_MAX;
    struct Case {
        std::string listing_qty;
        uint64_t price;
        std::string qty;
        std::string refusal;
        int64_t pay;
    };
    // The payment is price times qty divided by the listing qty, rounded down: 1 of 3 at 100 sats
    // pays 33. A zero qty ("00") or a zero listing qty gets the "more than the listing" refusal.
    // Signs, decimals, empty text and 2^64 are not whole numbers.
    const Case cases[] = {
        {"10", 100000000, "10", "", 100000000},
        {"10", 100000000, "3", "", 30000000},
        {"10", 100000000, "11", "Qty is more than the listing.", 0},
        {"3", 100, "1", "", 33},
        {"1", 5000, "1", "", 5000},
        {"10", 100, "00", "Qty is more than the listing.", 0},
        {"0", 100, "1", "Qty is more than the listing.", 0},
        {"10", 100, "2.5", "Qty must be a whole number.", 0},
        {"10", 100, "+3", "Qty must be a whole number.", 0},
        {"", 100, "1", "Qty must be a whole number.", 0},
        {"10", 100, "18446744073709551616", "Qty must be a whole number.", 0},
        // The product passes 2^64; the quotient is exact from the full product.
        {"18446744073709551615", 4000000000000000000, "18446744073709551614", "", 3999999999999999999},
        {"1000000000000", 9000000000000000000, "999999999999", "", 8999999999991000000},
        // A whole that no signed amount can carry is refused, as is a share of one.
        {"1", max64, "1", "That price is more than a payment can carry.", 0},
        {"2", max64, "1", "", 9223372036854775807},
        {"3", max64, "2", "That price is more than a payment can carry.", 0},
        {"4", max64, "1", "", 4611686018427387903},
    };
    for (const Case& c : cases) {
        // pay starts at -1 and is compared only when no refusal is expected.
        int64_t pay = -1;
        const std::string refusal = ui_buy_pay(c.qty, listing("a", c.listing_qty, c.price), pay);
        EXPECT_EQ(refusal, c.refusal) << c.qty << " of " << c.listing_qty;
        if (c.refusal.empty()) {
            EXPECT_EQ(pay, c.pay) << c.qty << " of " << c.listing_qty;
        }
    }
}

TEST(TradeBuy, CostLine)
{
    struct Case {
        uint64_t d, p;
        std::string typed;
        std::string text;
        bool green;
    };
    // The typed qty is trimmed. Empty, zero or non-numeric input asks for 1 to the listing qty,
    // and a zero listing qty means no listing. Sats print as BSV with eight decimals: 250 of 1000
    // at 100 sats is 25 sats, shown as 0.00000025. The full qty drops the "of" part.
    const Case cases[] = {
        {10, 100000000, "10", "You pay 1.00000000 BSV for 10 lots.", true},
        {10, 100000000, "3", "You pay 0.30000000 BSV for 3 of 10 lots.", true},
        {10, 100000000, " 1 ", "You pay 0.10000000 BSV for 1 of 10 lots.", true},
        {10, 100000000, "11", "Qty is more than the listing.", false},
        {10, 100000000, "", "Enter a qty from 1 to 10.", false},
        {10, 100000000, "0", "Enter a qty from 1 to 10.", false},
        {10, 100000000, "x", "Enter a qty from 1 to 10.", false},
        {0, 100000000, "1", "No listing selected.", false},
        {1000, 100, "250", "You pay 0.00000025 BSV for 250 of 1000 lots.", true},
        {18446744073709551615u, 18446744073709551615u, "18446744073709551614",
         "You pay 184467440737.09551614 BSV for 18446744073709551614 of 18446744073709551615 lots.", true},
    };
    for (const Case& c : cases) {
        const UiCostLine line = ui_buy_cost_line(c.d, c.p, ui_buy_typed_qty(c.typed));
        EXPECT_EQ(line.text, c.text) << c.typed;
        EXPECT_EQ(line.green, c.green) << c.typed;
    }
    const std::vector<UiTextCard> cards = ui_buy_cards(1000, 100000000, 250);
    ASSERT_EQ(cards.size(), 4u);
    EXPECT_EQ(cards[0].title, "The listing");
    EXPECT_EQ(cards[0].value, "Buy up to 1000 lots for 1.00000000 BSV total.");
    EXPECT_EQ(cards[3].title, "Your cost");
    EXPECT_EQ(cards[3].value, "You pay 0.25000000 BSV for 250 of 1000 lots.");
    const UiBuyWindowData data = ui_buy_window_data(listing("a", "1000", 100000000));
    EXPECT_EQ(data.listing_txid, "a");
    EXPECT_EQ(data.listing_qty, 1000u);
    EXPECT_EQ(data.price_sats, 100000000u);
    EXPECT_EQ(data.initial_qty, "1000");
    // An empty listing qty starts the field at 1, and a non-numeric one parses to 0, as does an
    // overflowing one.
    EXPECT_EQ(ui_buy_window_data(listing("b", "", 5)).initial_qty, "1");
    EXPECT_EQ(ui_buy_window_data(listing("b", "x", 5)).listing_qty, 0u);
    EXPECT_EQ(ui_buy_listing_qty("1000"), 1000u);
    EXPECT_EQ(ui_buy_listing_qty("18446744073709551616"), 0u);
    EXPECT_EQ(ui_buy_listing_qty(""), 0u);
}

TEST(TradeBuy, PostOfferActsOnTheListingItWasOpenedFor)
{
    TovaniListingRow a = listing("a", "10", 100000000);
    TovaniListingRow b = listing("b", "1", 7);
    TovaniListingRow closed = listing("c", "10", 100);
    closed.status = "cancelled";
    const std::vector<TovaniListingRow> rows = {a, b, closed};
    struct Case {
        bool busy;
        std::string txid;
        std::string qty;
        std::string status;
        std::string refusal;
    };
    // A busy state gives only a status. An unknown, empty or non-live txid, a blank or zero qty,
    // and a qty over the listing each give a refusal. ok is true only when both are empty.
    const Case cases[] = {
        {true, "zzz", "", "Already working...", ""},
        {false, "zzz", "", "", "Pick a live listing."},
        {false, "", "3", "", "Pick a live listing."},
        {false, "c", "3", "", "Pick a live listing."},
        {false, "a", " ", "", "Qty must be at least 1."},
        {false, "a", "0", "", "Qty must be at least 1."},
        {false, "a", "11", "", "Qty is more than the listing."},
        {false, "a", " 3 ", "", ""},
    };
    for (const Case& c : cases) {
        const UiBuyCheck check = ui_buy_check({c.busy, c.txid, c.qty}, rows);
        EXPECT_EQ(check.status, c.status) << c.txid << " " << c.qty;
        EXPECT_EQ(check.refusal, c.refusal) << c.txid << " " << c.qty;
        EXPECT_EQ(check.ok, c.status.empty() && c.refusal.empty());
    }
    const UiBuyCheck go = ui_buy_check({false, "a", "3"}, rows);
    ASSERT_TRUE(go.ok);
    EXPECT_EQ(go.draft.listing, "a");
    EXPECT_EQ(go.draft.utxo, "lot_a");
    // 3 of 10 lots at 100000000 sats pays 30000000.
    EXPECT_EQ(go.draft.pay_sats, 30000000);
    EXPECT_EQ(go.draft.seller_pubkey, kSellerKey);
    // nlohmann::json objects keep keys sorted, so the dump is alphabetical. qty stays a string
    // while pay_sats is a number.
    EXPECT_EQ(ui_buy_post_body(go.draft, "buyer", "1BuyerOrd").dump(),
              R"({"buyer_ord":"1BuyerOrd","handle":"buyer","listing":"a","pay_sats":30000000,"qty":"3",)"
              R"("type":"tv_buy"})");
}

struct BuyWorld {
    bool unspent = true;
    bool own_frozen = false;
    bool seller_frozen = false;
    std::string offer = std::string(200, 'f');
    std::string post_answer = "success: posted";
    std::vector<std::string> log;
    nlohmann::json posted;

    UiBuyWorkerCalls calls()
    {
        UiBuyWorkerCalls c;
        // why is always filled, but it only reaches the result when the lot is reported spent.
        c.utxo_unspent = [this](const std::string& utxo, std::string& why) {
            log.push_back("unspent? " + utxo);
            why = "UTXO spent";
            return unspent;
        };
        c.own_identity_frozen = [this](std::string&) {
            log.push_back("own frozen?");
            return own_frozen;
        };
        c.identity_frozen = [this](const std::string& key, std::string&) {
            // Only the first four characters are logged, enough to show that the seller's key was
            // the one checked.
            log.push_back("frozen? " + key.substr(0, 4));
            return seller_frozen;
        };
        c.handle = [] { return std::string("buyer"); };
        c.ordinals_address = [] { return std::string("1BuyerOrd"); };
        c.build_offer = [this](const UiBuyDraft& d) {
            log.push_back("build " + d.utxo + " " + d.qty + " " + std::to_string(d.pay_sats));
            return offer;
        };
        // Every expected log has fee=no, so the worker posts without a fee flag.
        c.post_send = [this](nlohmann::json& post, bool fee) {
            log.push_back(std::string("post fee=") + (fee ? "yes" : "no"));
            posted = post;
            return post_answer;
        };
        return c;
    }
};

TEST(TradeBuy, WorkerTestsTheLotAndBothSidesBeforeBuildingAndPosting)
{
    const UiBuyCheck check = ui_buy_check({false, "a", "3"}, {listing("a", "10", 100000000)});
    ASSERT_TRUE(check.ok);
    // Expected order: lot, own identity, seller identity, build, post. A failure at any step stops
    // the run, and calls counts the steps that happened.
    const std::vector<std::string> full = {"unspent? lot_a", "own frozen?", "frozen? 02aa", "build lot_a 3 30000000",
                                           "post fee=no"};
    struct Case {
        const char* what;
        void (*set)(BuyWorld&);
        std::string result;
        size_t calls;  // how far down the full list the worker got
    };
    const Case cases[] = {
        {"lot gone", [](BuyWorld& w) { w.unspent = false; }, "error: That lot is gone. UTXO spent", 1},
        {"buyer frozen", [](BuyWorld& w) { w.own_frozen = true; }, "error: Frozen identity. No buy.", 2},
        {"seller frozen", [](BuyWorld& w) { w.seller_frozen = true; }, "error: Frozen identity. No buy.", 3},
        {"build failed", [](BuyWorld& w) { w.offer = "error: not enough funds."; }, "error: not enough funds.", 4},
        {"posted", [](BuyWorld&) {}, "success: posted", 5},
        {"post failed", [](BuyWorld& w) { w.post_answer = "error: oracle"; }, "error: oracle", 5},
    };
    for (const Case& c : cases) {
        BuyWorld world;
        c.set(world);
        EXPECT_EQ(ui_buy_worker_run(check.draft, world.calls()), c.result) << c.what;
        EXPECT_EQ(world.log, std::vector<std::string>(full.begin(), full.begin() + c.calls)) << c.what;
    }
    BuyWorld world;
    ui_buy_worker_run(check.draft, world.calls());
    // The posted body carries the built offer, along with the handle and ordinals address taken
    // from the calls rather than from the draft.
    EXPECT_EQ(world.posted["offer"], world.offer);
    EXPECT_EQ(world.posted["buyer_ord"], "1BuyerOrd");
    EXPECT_EQ(world.posted["handle"], "buyer");
}

}  // namespace
