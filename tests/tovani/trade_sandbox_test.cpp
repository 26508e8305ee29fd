// Whole trades between wallets on the sandbox chain, driven through the engine as the windows
// drive it (list, offer and its post, fill and its post, cancels, book loads), each judged by
// the chain's state dump: where the origin sits, token balances, what the house and the book
// oracle received, that nothing burned and nothing was refused unless the case says so.
#include "tovani/trade_fixture.h"

#include "coins/change_coins.h"
#include "coins/offer_locks.h"
#include "tovani/book_gather.h"
#include "tovani/book_load.h"
#include "tovani/post_read.h"
#include "tovani/offer_cancel.h"
#include "tovani/outpoint_load.h"

#include <gtest/gtest.h>

namespace {

class TradeOnSandbox : public TradeSandboxTest {
protected:
    // As the held buyer: the offer and its "tv_buy" post; the post's txid.
    std::string post_offer(const std::string& listing, const HandOffer& offer, const std::string& qty, int64_t pay)
    {
        nlohmann::json body = {{"type", "tv_buy"},        {"handle", held_}, {"listing", listing},
                               {"qty", qty},              {"pay_sats", pay},
                               {"buyer_ord", keys(held_).ord.address}, {"offer", offer.hex}};
        const std::string text = tovani_post_send(body, false);
        EXPECT_EQ(text.rfind("success: ", 0), 0u) << text;
        return text.size() > 9 ? text.substr(9) : "";
    }
    TovaniFillJob job(const HandOffer& offer, const std::string& listing, const std::string& lot,
                      const std::string& buyer, const std::string& qty, int64_t pay, const std::string& listed,
                      uint64_t price)
    {
        TovaniFillJob j;
        j.offer = offer.hex;
        j.listing = listing;
        j.lot = lot;
        j.pay_sats = pay;
        j.sold = qty;
        j.buyer_ord = keys(buyer).ord.address;
        j.buyer = buyer;
        j.listing_qty = listed;
        j.price_sats = price;
        return j;
    }
    int64_t sats_of(const std::string& address)
    {
        int64_t sum = 0;
        for (const nlohmann::json& c : state()["utxos"].value(address, nlohmann::json::array()))
            sum += c["satoshis"].get<int64_t>();
        return sum;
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
        if (!refusals_expected) {
            EXPECT_TRUE(st["refused"].empty()) << st["refused"].dump();
        }
    }
    const TovaniListingRow* book_row(std::vector<TovaniListingRow>& rows, const std::string& listing)
    {
        std::string err;
        EXPECT_TRUE(tovani_book_load(rows, err)) << err;
        for (const TovaniListingRow& r : rows)
            if (r.txid == listing) return &r;
        return nullptr;
    }
};

TEST_F(TradeOnSandbox, PictureSale)
{
    const std::string listing = list(picture(0), picture(0), "picture", "1", 50000);
    hold("bruno");
    const HandOffer offer = hand_offer("bruno", "sally", hand_spec(picture(0), "", "", "1", 50000));
    post_offer(listing, offer, "1", 50000);
    hold("sally");
    const std::string text = tovani_fill_and_post(job(offer, listing, picture(0), "bruno", "1", 50000, "1", 50000));
    const std::string txid = trade_txid(text);
    ASSERT_FALSE(txid.empty()) << text;
    EXPECT_EQ(origin_owner(picture(0)), keys("bruno").ord.address);
    EXPECT_TRUE(reserves().empty());
    const std::string change = ov_test_read_file(change_snapshot_path());
    EXPECT_EQ(change.find(keys("bruno").main.address), std::string::npos) << change;
    const std::vector<TxOutput> outs = tx_outputs(txid);
    ASSERT_GE(outs.size(), 2u);
    EXPECT_EQ(outs[1].satoshis, 50000);
    EXPECT_EQ(outs[1].locking_script, ov_kelvo_p2pkh_script(keys("sally").main.hash));
    expect_fees_and_nothing_lost(1, 3);
    std::vector<TovaniListingRow> rows;
    EXPECT_EQ(book_row(rows, listing), nullptr) << "a sold picture leaves the book";
}

TEST_F(TradeOnSandbox, TokenSoldToTwoBuyers)
{
    const std::string listing = list(token_lot(), token_id(), "bsv21", "1000", 100000);
    hold("bruno");
    const HandOffer first = hand_offer("bruno", "sally", hand_spec(token_lot(), token_id(), "1000", "250", 25000));
    post_offer(listing, first, "250", 25000);
    hold("sally");
    const std::string sold_first =
        trade_txid(tovani_fill_and_post(job(first, listing, token_lot(), "bruno", "250", 25000, "1000", 100000)));
    ASSERT_FALSE(sold_first.empty());
    const std::string rest = sold_first + "_2";
    std::vector<TovaniListingRow> rows;
    const TovaniListingRow* row = book_row(rows, listing);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->qty, "750");
    EXPECT_EQ(row->price_sats, 75000u);
    EXPECT_EQ(row->utxo, rest);

    hold("cara");
    const HandOffer second = hand_offer("cara", "sally", hand_spec(rest, token_id(), "750", "750", 75000));
    post_offer(listing, second, "750", 75000);
    hold("sally");
    const std::string text = tovani_fill_and_post(job(second, listing, rest, "cara", "750", 75000, "750", 75000));
    ASSERT_FALSE(trade_txid(text).empty()) << text;
    EXPECT_EQ(token_balance(keys("bruno").ord.address), "250");
    EXPECT_EQ(token_balance(keys("cara").ord.address), "750");
    EXPECT_EQ(token_balance(keys("sally").ord.address), "0");
    EXPECT_TRUE(reserves().empty());
    EXPECT_EQ(book_row(rows, listing), nullptr) << "nothing left to list";
    expect_fees_and_nothing_lost(1, 5);
}

TEST_F(TradeOnSandbox, CancelledOfferCannotComplete)
{
    const std::string listing = list(picture(0), picture(0), "picture", "1", 50000);
    hold("bruno");
    const HandOffer offer = hand_offer("bruno", "sally", hand_spec(picture(0), "", "", "1", 50000));
    const std::string buy = post_offer(listing, offer, "1", 50000);
    const std::string cancelled = tovani_offer_cancel(listing, buy, offer.hex);
    EXPECT_EQ(cancelled.rfind("success: ", 0), 0u) << cancelled;
    EXPECT_NE(cancelled.find("went back to your main address"), std::string::npos) << cancelled;
    std::vector<std::string> locks;
    {
        std::lock_guard<std::recursive_mutex> lock(ov_kelvo_state_lock);
        load_offer_locks(locks);
    }
    EXPECT_TRUE(locks.empty());

    hold("sally");
    const size_t mark = log_mark();
    const std::string fill = tovani_fill_and_post(job(offer, listing, picture(0), "bruno", "1", 50000, "1", 50000));
    EXPECT_EQ(fill, "error: the buyer spent those coins. Ask them to post a new offer.");
    EXPECT_EQ(submits_since(mark), 0u);

    // The trade completed by hand and sent straight to a broadcaster is turned down.
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    ASSERT_TRUE(ov_kelvo_parse_tx(ov_kelvo_hex_decode(offer.hex), inputs, outputs));
    const TradeKeys s = keys("sally");
    inputs[0].satoshis = 1;
    TxInput loaded;
    std::string type, meta, error;
    OvBytes content;
    ASSERT_TRUE(ov_kelvo_load_outpoint(inputs[0].txid, inputs[0].vout, loaded, type, content, meta, error)) << error;
    inputs[0].locking_script = loaded.locking_script;
    ASSERT_TRUE(ov_kelvo_sign_input(inputs[0], inputs, outputs, s.ord.hash, s.ord.priv, s.ord.pub));
    SandboxPayment done;
    const OvBytes raw = ov_kelvo_serialize_tx(inputs, outputs, false);
    OvHash256 id = ov_sha256d(raw);
    std::reverse(id.begin(), id.end());
    done.txid = ov_kelvo_hex_encode(id.data(), id.size());
    done.hex = ov_kelvo_hex_encode(raw);
    publish_at_arc(done);
    EXPECT_FALSE(in_mempool(done.txid));
    bool refused = false;
    const nlohmann::json st = state();
    for (const nlohmann::json& r : st["refused"]) refused |= r["txid"] == done.txid;
    EXPECT_TRUE(refused) << st["refused"].dump();
    EXPECT_EQ(origin_owner(picture(0)), s.ord.address);
    expect_fees_and_nothing_lost(1, 3, true);
}

// The book's rows as the view would show them, in a comparable form.
std::vector<std::string> book_lines(const std::vector<TovaniListingRow>& rows)
{
    std::vector<std::string> lines;
    for (const TovaniListingRow& r : rows)
        lines.push_back(r.txid + " " + r.status + " " + r.qty + " " + std::to_string(r.price_sats) + " " + r.utxo +
                        " offers " + std::to_string(r.offers.size()));
    return lines;
}

TEST_F(TradeOnSandbox, IntrudersForgedAndReplayedPostsLeaveTheBookUnchanged)
{
    const std::string sold = list(picture(0), picture(0), "picture", "1", 50000);
    const std::string live = list(picture(1), picture(1), "picture", "1", 60000);
    hold("bruno");
    const HandOffer offer = hand_offer("bruno", "sally", hand_spec(picture(0), "", "", "1", 50000));
    post_offer(sold, offer, "1", 50000);
    hold("sally");
    const std::string first = tovani_fill_and_post(job(offer, sold, picture(0), "bruno", "1", 50000, "1", 50000));
    ASSERT_FALSE(trade_txid(first).empty()) << first;
    std::vector<TovaniListingRow> rows;
    std::string err;
    ASSERT_TRUE(tovani_book_load(rows, err)) << err;
    const std::vector<std::string> before = book_lines(rows);

    // Mallory pays posts of her own carrying Sally's signed listings: one verbatim (the sold
    // picture listed again), one with the price and pay address bent.
    nlohmann::json tx, sold_post, live_post;
    ASSERT_TRUE(tovani_fetch_tx_json(sold, tx));
    ASSERT_TRUE(tovani_find_post_payload(tx, sold_post));
    ASSERT_TRUE(tovani_fetch_tx_json(live, tx));
    ASSERT_TRUE(tovani_find_post_payload(tx, live_post));
    live_post["price_sats"] = 1;
    live_post["pay_addr"] = keys("mallory").main.address;
    hold("mallory");
    EXPECT_EQ(ov_kelvo_post_tovani(sold_post.dump(), true).rfind("success: ", 0), 0u);
    EXPECT_EQ(ov_kelvo_post_tovani(live_post.dump(), true).rfind("success: ", 0), 0u);
    tovani_tx_cache_clear_for_test();
    ASSERT_TRUE(tovani_book_load(rows, err)) << err;
    EXPECT_EQ(book_lines(rows), before);

    // The true listing still trades at its own price.
    hold("cara");
    const HandOffer real = hand_offer("cara", "sally", hand_spec(picture(1), "", "", "1", 60000));
    post_offer(live, real, "1", 60000);
    hold("sally");
    const std::string second = tovani_fill_and_post(job(real, live, picture(1), "cara", "1", 60000, "1", 60000));
    EXPECT_FALSE(trade_txid(second).empty()) << second;
    EXPECT_EQ(origin_owner(picture(1)), keys("cara").ord.address);
    expect_fees_and_nothing_lost(4, 8);
}

}  // namespace
