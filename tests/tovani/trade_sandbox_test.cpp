// Whole trades between wallets on the sandbox chain, driven through the engine as the windows
// drive it (list, offer and its post, fill and its post, cancels, book loads), each judged by
// the chain's state dump: where the origin sits, token balances, what the house and the book
// oracle received, that nothing burned and nothing was refused unless the case says so.
#include "tovani/trade_fixture.h"

#include "coins/change_coins.h"
#include "coins/offer_locks.h"
#include "coins/pay_flow.h"
#include "tovani/book_gather.h"
#include "tovani/book_load.h"
#include "tovani/post_read.h"
#include "tovani/offer_build.h"
#include "tovani/offer_cancel.h"
#include "tovani/offer_checks.h"
#include "tovani/outpoint_load.h"

#include <gtest/gtest.h>

namespace {

// Each helper acts as the wallet last chosen by hold(). list(), keys(), state() and the other
// chain queries come from TradeSandboxTest.
class TradeOnSandbox : public TradeSandboxTest {
protected:
    // The held wallet's book row of the listing; null when the book does not show it.
    const TovaniListingRow* book_row(std::vector<TovaniListingRow>& rows, const std::string& listing)
    {
        // The returned pointer points into the caller's rows, so rows must outlive it and must not
        // be reloaded while it is in use. A failed load is reported, but the scan still runs over
        // whatever rows holds.
        std::string err;
        EXPECT_TRUE(tovani_book_load(rows, err)) << err;
        for (const TovaniListingRow& r : rows)
            if (r.txid == listing) return &r;
        return nullptr;
    }
    // As the held buyer, as the Buy window does: the listing's row, the price of qty, the
    // offer built from the row and its "tv_buy" post. The offer's hex ("" on failure).
    std::string buy(const std::string& listing, const std::string& qty)
    {
        std::vector<TovaniListingRow> rows;
        const TovaniListingRow* row = book_row(rows, listing);
        EXPECT_NE(row, nullptr) << "listing not in the book";
        if (!row) return "";
        // A whole lot pays the listed price exactly. A part pays its share rounded down: 250 of
        // 1000 at 100,000 sats is 250 * 100000 / 1000 = 25,000.
        const uint64_t pay =
            qty == row->qty ? row->price_sats : std::stoull(qty) * row->price_sats / std::stoull(row->qty);
        const std::string hex = ov_kelvo_build_offer(row->utxo, row->origin, row->kind, qty,
                                                     static_cast<int64_t>(pay), row->pay_addr, row->ord_addr);
        // rfind from position 0 only looks at the start, so this checks for an "error: " prefix.
        EXPECT_EQ(hex.rfind("error: ", 0), std::string::npos) << hex;
        // The offer's hex travels inside the post, which is how complete() later finds it among
        // the row's offers.
        nlohmann::json body = {{"type", "tv_buy"},  {"handle", held_},
                               {"listing", listing}, {"qty", qty},
                               {"pay_sats", pay},    {"buyer_ord", keys(held_).ord.address},
                               {"offer", hex}};
        const std::string text = tovani_post_send(body, false);
        EXPECT_EQ(text.rfind("success: ", 0), 0u) << text;
        return hex;
    }
    // As the held seller, as the Complete window does: the offers of the book that spend the
    // listing's lot and can still go through, the last of them completed and recorded. The
    // fill's text.
    std::string complete(const std::string& listing)
    {
        std::vector<TovaniListingRow> rows;
        const TovaniListingRow* row = book_row(rows, listing);
        if (!row) return "listing not in the book";
        const TovaniOffer* open = nullptr;
        // Each match overwrites open, so the last qualifying offer in book order is the one
        // filled.
        for (const TovaniOffer& o : row->offers)
            if (ov_kelvo_offer_spends_listing(o.offer, row->utxo) && ov_kelvo_offer_status(o.offer) == 1) open = &o;
        if (!open) return "no open offer in the book";
        const TovaniOffer& offer = *open;
        // The job joins the offer's terms with the row's current qty, price and lot. The fill's
        // text is returned unchanged, so tests can take the trade's txid from it or print it on
        // failure.
        TovaniFillJob j;
        j.offer = offer.offer;
        j.listing = listing;
        j.lot = row->utxo;
        j.pay_sats = offer.pay_sats;
        j.sold = offer.qty;
        j.buyer_ord = offer.buyer_ord;
        j.buyer = offer.handle;
        j.listing_qty = row->qty;
        j.price_sats = row->price_sats;
        return tovani_fill_and_post(j);
    }
    int64_t sats_of(const std::string& address)
    {
        int64_t sum = 0;
        // An address with no coins in the dump sums to 0.
        for (const nlohmann::json& c : state()["utxos"].value(address, nlohmann::json::array()))
            sum += c["satoshis"].get<int64_t>();
        return sum;
    }
    std::vector<std::string> own_offer_locks()
    {
        std::vector<std::string> locks;
        // load_offer_locks reads the wallet's shared state, so it runs under ov_kelvo_state_lock.
        std::lock_guard<std::recursive_mutex> lock(ov_kelvo_state_lock);
        load_offer_locks(locks);
        return locks;
    }
    // House +1,000,000 per listing, the oracle +1 per post, nothing burned or refused.
    void expect_fees_and_nothing_lost(int listings, int posts, bool refusals_expected = false)
    {
        const nlohmann::json st = state();
        EXPECT_EQ(sats_of(ov_settings()->house_address), 1000000LL * listings);
        EXPECT_EQ(sats_of(ov_settings()->book_oracle_address), posts);
        EXPECT_TRUE(st["burned_origins"].empty()) << st["burned_origins"].dump();
        EXPECT_TRUE(st["burned_tokens"].empty()) << st["burned_tokens"].dump();
        EXPECT_TRUE(st["invalid_transfers"].empty()) << st["invalid_transfers"].dump();
        // Refusals are left unchecked only when the case itself expects a transaction to be turned
        // down.
        if (!refusals_expected) {
            EXPECT_TRUE(st["refused"].empty()) << st["refused"].dump();
        }
    }
};

TEST_F(TradeOnSandbox, PictureSale)
{
    const std::string listing = list(picture(0), picture(0), "picture", "1", 50000);
    hold("bruno");
    ASSERT_FALSE(buy(listing, "1").empty());
    hold("sally");
    const std::string text = complete(listing);
    const std::string txid = trade_txid(text);
    ASSERT_FALSE(txid.empty()) << text;
    // The origin moving to Bruno's ord address shows the picture itself changed hands.
    EXPECT_EQ(origin_owner(picture(0)), keys("bruno").ord.address);
    EXPECT_TRUE(reserves().empty());
    const std::string change = ov_test_read_file(change_snapshot_path());
    // Bruno's main address must not appear in the change snapshot file.
    EXPECT_EQ(change.find(keys("bruno").main.address), std::string::npos) << change;
    const std::vector<TxOutput> outs = tx_outputs(txid);
    ASSERT_GE(outs.size(), 2u);
    // Output 1 pays the full price to the seller's main address.
    EXPECT_EQ(outs[1].satoshis, 50000);
    EXPECT_EQ(outs[1].locking_script, ov_kelvo_p2pkh_script(keys("sally").main.hash));
    // Three posts: the listing, Bruno's tv_buy and the fill.
    expect_fees_and_nothing_lost(1, 3);
    std::vector<TovaniListingRow> rows;
    EXPECT_EQ(book_row(rows, listing), nullptr) << "a sold picture leaves the book";
}

TEST_F(TradeOnSandbox, TokenSoldToTwoBuyers)
{
    // 1000 tokens for 100,000 sats, bought in two parts of 250 and 750.
    const std::string listing = list(token_lot(), token_id(), "bsv21", "1000", 100000);
    hold("bruno");
    ASSERT_FALSE(buy(listing, "250").empty());
    hold("sally");
    const std::string first = trade_txid(complete(listing));
    ASSERT_FALSE(first.empty());
    std::vector<TovaniListingRow> rows;
    const TovaniListingRow* row = book_row(rows, listing);
    ASSERT_NE(row, nullptr);
    // After the first fill the book shows what is left: 750 tokens at 100000 * 750 / 1000 = 75,000
    // sats, now at output 2 of the first trade.
    EXPECT_EQ(row->qty, "750");
    EXPECT_EQ(row->price_sats, 75000u);
    EXPECT_EQ(row->utxo, first + "_2");

    hold("cara");
    ASSERT_FALSE(buy(listing, "750").empty());
    hold("sally");
    const std::string text = complete(listing);
    ASSERT_FALSE(trade_txid(text).empty()) << text;
    EXPECT_EQ(token_balance(keys("bruno").ord.address), "250");
    EXPECT_EQ(token_balance(keys("cara").ord.address), "750");
    EXPECT_EQ(token_balance(keys("sally").ord.address), "0");
    EXPECT_TRUE(reserves().empty());
    EXPECT_EQ(book_row(rows, listing), nullptr) << "nothing left to list";
    // Five posts: the listing, two buys and two fills.
    expect_fees_and_nothing_lost(1, 5);
}

TEST_F(TradeOnSandbox, CancelledOfferCannotComplete)
{
    const std::string listing = list(picture(0), picture(0), "picture", "1", 50000);
    hold("bruno");
    const std::string offer = buy(listing, "1");
    ASSERT_FALSE(offer.empty());
    std::vector<TovaniListingRow> rows;
    const TovaniListingRow* row = book_row(rows, listing);
    ASSERT_TRUE(row && !row->offers.empty());
    // Bruno cancels his own offer, naming the listing, the offer's book entry and its hex.
    const std::string cancelled = tovani_offer_cancel(listing, row->offers.back().txid, offer);
    EXPECT_EQ(cancelled.rfind("success: ", 0), 0u) << cancelled;
    EXPECT_NE(cancelled.find("went back to your main address"), std::string::npos) << cancelled;
    EXPECT_TRUE(own_offer_locks().empty());

    hold("sally");
    const size_t mark = log_mark();
    TovaniFillJob j;
    j.offer = offer;
    j.listing = listing;
    j.lot = picture(0);
    j.pay_sats = 50000;
    j.sold = "1";
    j.buyer_ord = keys("bruno").ord.address;
    const std::string fill = tovani_fill_and_post(j);
    // With the buyer's coins gone, the fill stops before submitting anything.
    EXPECT_EQ(fill, "error: the buyer spent those coins. Ask them to post a new offer.");
    EXPECT_EQ(submits_since(mark), 0u);

    // The trade completed by hand and sent straight to a broadcaster is turned down.
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    // Sally builds the trade herself from the offer. Input 0 is her listed picture, so she loads
    // its value and script in order to sign it with her ord key.
    ASSERT_TRUE(ov_kelvo_parse_tx(ov_kelvo_hex_decode(offer), inputs, outputs));
    const TradeKeys s = keys("sally");
    TxInput loaded;
    std::string type, meta, error;
    OvBytes content;
    ASSERT_TRUE(ov_kelvo_load_outpoint(inputs[0].txid, inputs[0].vout, loaded, type, content, meta, error)) << error;
    inputs[0].satoshis = loaded.satoshis;
    inputs[0].locking_script = loaded.locking_script;
    ASSERT_TRUE(ov_kelvo_sign_input(inputs[0], inputs, outputs, s.ord.hash, s.ord.priv, s.ord.pub));
    SandboxPayment done;
    const OvBytes raw = ov_kelvo_serialize_tx(inputs, outputs, false);
    // The txid is the double SHA-256 of the serialized transaction, reversed into display order.
    OvHash256 id = ov_sha256d(raw);
    std::reverse(id.begin(), id.end());
    done.txid = ov_kelvo_hex_encode(id.data(), id.size());
    done.hex = ov_kelvo_hex_encode(raw);
    publish_at_arc(done);
    // It must be kept out of the mempool and listed as refused, while the picture stays with
    // Sally.
    EXPECT_FALSE(in_mempool(done.txid));
    bool refused = false;
    const nlohmann::json st = state();
    for (const nlohmann::json& r : st["refused"]) refused |= r["txid"] == done.txid;
    EXPECT_TRUE(refused) << st["refused"].dump();
    EXPECT_EQ(origin_owner(picture(0)), s.ord.address);
    // Three posts, since the failed fill submitted nothing; the refusal above is expected.
    expect_fees_and_nothing_lost(1, 3, true);
}

TEST_F(TradeOnSandbox, ListingCancelFreesTheOpenOffersCoins)
{
    const std::string listing = list(picture(0), picture(0), "picture", "1", 50000);
    hold("bruno");
    ASSERT_FALSE(buy(listing, "1").empty());
    const std::vector<std::string> locked = own_offer_locks();
    ASSERT_FALSE(locked.empty());

    hold("sally");
    nlohmann::json cancel = {{"type", "tv_cancel"}, {"handle", "sally"}, {"listing", listing}};
    ASSERT_EQ(tovani_post_send(cancel, false).rfind("success: ", 0), 0u);
    // The release is expected to return empty text.
    EXPECT_EQ(ov_kelvo_tovani_reserve_release(listing), "");

    hold("bruno");
    std::vector<TovaniListingRow> rows;
    const TovaniListingRow* row = book_row(rows, listing);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->status, "cancelled");
    // Once Bruno has loaded the book showing the cancel, his offer locks are expected to be gone.
    EXPECT_TRUE(own_offer_locks().empty());
    // The coins the offer held now pay: all of the wallet but a fee's worth.
    const int64_t all = sats_of(keys("bruno").main.address);
    std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
    const std::string paid =
        ov_kelvo_pay_outputs(lock, {{all - 2000, ov_kelvo_p2pkh_script(keys("mallory").main.hash)}}, nullptr);
    EXPECT_EQ(paid.rfind("success: ", 0), 0u) << paid;
    lock.unlock();
    bool spent_locked = true;
    const nlohmann::json st = state();
    for (const nlohmann::json& c : st["utxos"].value(keys("bruno").main.address, nlohmann::json::array()))
        for (const std::string& l : locked) spent_locked &= ov_kelvo_outpoint_text(c["txid"], c["vout"]) != l;
    EXPECT_TRUE(spent_locked) << "the offer's coins were spent";
    expect_fees_and_nothing_lost(1, 3);
}

// The book's rows as the view would show them, in a comparable form.
std::vector<std::string> book_lines(const std::vector<TovaniListingRow>& rows)
{
    // The offer count is included, so a row that gains an offer also shows up as a change.
    std::vector<std::string> lines;
    for (const TovaniListingRow& r : rows)
        lines.push_back(r.txid + " " + r.status + " " + r.qty + " " + std::to_string(r.price_sats) + " " + r.utxo +
                        " offers " + std::to_string(r.offers.size()));
    return lines;
}

TEST_F(TradeOnSandbox, IntrudersForgedAndReplayedPostsLeaveTheBookUnchanged)
{
    // Two pictures are listed, and the first is sold before the snapshot of the book.
    const std::string sold = list(picture(0), picture(0), "picture", "1", 50000);
    const std::string live = list(picture(1), picture(1), "picture", "1", 60000);
    hold("bruno");
    ASSERT_FALSE(buy(sold, "1").empty());
    hold("sally");
    const std::string first = complete(sold);
    ASSERT_FALSE(trade_txid(first).empty()) << first;
    std::vector<TovaniListingRow> rows;
    std::string err;
    ASSERT_TRUE(tovani_book_load(rows, err)) << err;
    const std::vector<std::string> before = book_lines(rows);

    // Mallory pays posts of her own carrying Sally's signed listings: one verbatim (the sold
    // picture listed again), one with the price and pay address bent.
    nlohmann::json tx, sold_post, live_post;
    // Sally's signed payloads are read back from her own listing transactions.
    ASSERT_TRUE(tovani_fetch_tx_json(sold, tx));
    ASSERT_TRUE(tovani_find_post_payload(tx, sold_post));
    ASSERT_TRUE(tovani_fetch_tx_json(live, tx));
    ASSERT_TRUE(tovani_find_post_payload(tx, live_post));
    live_post["price_sats"] = 1;
    live_post["pay_addr"] = keys("mallory").main.address;
    hold("mallory");
    // Both posts are accepted on the chain; only the book must ignore them.
    EXPECT_EQ(ov_kelvo_post_tovani(sold_post.dump(), true).rfind("success: ", 0), 0u);
    EXPECT_EQ(ov_kelvo_post_tovani(live_post.dump(), true).rfind("success: ", 0), 0u);
    // The cache is cleared so the reload reads the new posts instead of answers it already holds.
    tovani_tx_cache_clear_for_test();
    ASSERT_TRUE(tovani_book_load(rows, err)) << err;
    EXPECT_EQ(book_lines(rows), before);

    // The true listing still trades at its own price.
    hold("cara");
    ASSERT_FALSE(buy(live, "1").empty());
    hold("sally");
    const std::string second = complete(live);
    EXPECT_FALSE(trade_txid(second).empty()) << second;
    EXPECT_EQ(origin_owner(picture(1)), keys("cara").ord.address);
    // Four listings pay the house: Sally's two and Mallory's two replays. Posts are those four
    // plus two buys and two fills, 8 in all.
    expect_fees_and_nothing_lost(4, 8);
}

}  // namespace
