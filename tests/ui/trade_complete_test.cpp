/*
 * Exercises the offer-completion model: building cards for the user's own live listings, and
 * filtering offers through injected spend and status checks. It also covers the window's height,
 * paging and hit testing, the recheck before filling, the fill post body that reprices the
 * remainder, and the fill worker. The offer and listing helpers derive every id from a short tag,
 * so failures name the case by tag. FakeChecks answers both offer checks and logs each question,
 * letting tests assert which offers were checked and in what order.
 */
#include "ui/model/trade_complete.h"
#include "ui/model/trade_numbers.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const std::string kMe = "02" + std::string(64, 'a');
const std::string kOther = "03" + std::string(64, 'c');

// An offer whose hex is `chars` long and starts with its tag, so the fake checks can tell them apart.
TovaniOffer offer(const std::string& tag, size_t chars, const std::string& handle = "buyer")
{
    TovaniOffer o;
    o.txid = "offer_" + tag;
    o.handle = handle;
    o.pubkey = kOther;
    o.qty = "4";
    o.pay_sats = 400;
    o.buyer_ord = "1BuyerOrd";
    // Pads with '0' up to chars; a tag longer than chars is kept whole rather than underflowing
    // the size_t subtraction.
    o.offer = tag + std::string(chars > tag.size() ? chars - tag.size() : 0, '0');
    o.ts = 77;
    return o;
}

TovaniListingRow listing(const std::string& txid, const std::string& pubkey, const std::string& status,
                         std::vector<TovaniOffer> offers)
{
    TovaniListingRow row;
    row.txid = txid;
    row.origin = "origin_" + txid;
    row.utxo = "lot_" + txid;
    row.qty = "10";
    row.price_sats = 1000;
    row.pubkey = pubkey;
    row.status = status;
    row.offers = std::move(offers);
    return row;
}

// Fake offer checks: which listed lot each offer spends and its status, by the hex's tag.
struct FakeChecks {
    std::map<std::string, std::string> spends;  // tag -> utxo (absent: the listing's own)
    std::map<std::string, unsigned> status;     // tag -> status (1 when absent)
    std::vector<std::string> asked;

    UiOfferChecks checks()
    {
        // Both lambdas key on the hex's first two characters, the tag, so padding length does not
        // matter; asked records each call in order.
        return {[this](const std::string& hex, const std::string& utxo) {
                    asked.push_back("spends " + hex.substr(0, 2));
                    auto it = spends.find(hex.substr(0, 2));
                    // An unmapped tag passes, so only offers listed in spends can fail the spend
                    // test.
                    return it == spends.end() || it->second == utxo;
                },
                [this](const std::string& hex) {
                    asked.push_back("status " + hex.substr(0, 2));
                    auto it = status.find(hex.substr(0, 2));
                    return it == status.end() ? 1u : it->second;
                }};
    }
};

std::string titles(const UiCompleteState& state)
{
    std::string out;
    // substr(6) strips the "offer_" prefix, leaving each row's tag; placeholders show as "-".
    for (const UiCompleteRow& r : state.rows) out += (r.placeholder ? "-" : r.offer_txid.substr(6)) + " ";
    return out;
}

TEST(TradeComplete, RowsPassTheInjectedOfferChecks)
{
    TovaniListingRow a = listing("a", kMe, "live",
                                 {offer("s1", 79), offer("l1", 80), offer("o1", 80), offer("b2", 80), offer("g3", 80),
                                  offer("u0", 120)});
    TovaniListingRow no_utxo = listing("n", kMe, "live", {offer("x1", 80)});
    no_utxo.utxo.clear();
    const TovaniListingRow theirs = listing("t", kOther, "live", {offer("l1", 80)});
    const TovaniListingRow sold = listing("d", kMe, "sold", {offer("l1", 80)});
    FakeChecks fake;
    fake.spends = {{"l1", "lot_a"}, {"o1", "lot_elsewhere"}};
    fake.status = {{"b2", 2}, {"g3", 3}, {"u0", 0}};
    // The book lists theirs and sold first, yet they add no rows and no checks, so the asked log
    // starts with a's offers.
    const UiCompleteState state = ui_build_complete_rows({theirs, a, sold, no_utxo}, kMe, fake.checks());
    // 79 characters: shown untested; another outpoint, status 2 and 3: dropped; status 0: kept;
    // an empty listing utxo skips the spend test.
    EXPECT_EQ(titles(state), "s1 l1 u0 x1 ");
    // Each offer is checked for its spend before its status, and a failed spend (o1) skips the
    // status check; x1 gets only a status check because its listing has no utxo.
    EXPECT_EQ(fake.asked, (std::vector<std::string>{"spends l1", "status l1", "spends o1", "spends b2", "status b2",
                                                    "spends g3", "status g3", "spends u0", "status u0",
                                                    "status x1"}));
    ASSERT_EQ(state.rows.size(), 4u);
    EXPECT_FALSE(state.rows[0].has_signed_bytes);
    EXPECT_EQ(ui_complete_heading(state.rows[0]), "Offer (needs a new post)");
    EXPECT_EQ(ui_complete_heading(state.rows[1]), "Offer");
    EXPECT_EQ(state.selected, 1);  // the first card with signed bytes
    // Four cards of 224 pixels each plus a 16 pixel margin: 16 + 896 = 912.
    EXPECT_EQ(state.content_height, 16 + 4 * 224);

    const UiCompleteRow& r = state.rows[1];
    EXPECT_EQ(r.listing_txid, "a");
    EXPECT_EQ(r.listing_utxo, "lot_a");
    EXPECT_EQ(r.listing_qty, "10");
    EXPECT_EQ(r.listing_price_sats, 1000u);
    EXPECT_EQ(r.buyer_ord, "1BuyerOrd");
    EXPECT_EQ(r.offer_ts, 77);
    // With no name or symbol the title falls back to the origin; 400 sats is printed with eight
    // decimals.
    EXPECT_EQ(r.title, "origin_a");
    EXPECT_EQ(r.buyer_text, "buyer");
    EXPECT_EQ(r.qty_text, "4 lots");
    EXPECT_EQ(r.pay_text, "0.00000400 BSV");
}

TEST(TradeComplete, PlaceholderWhenNothingIsOffered)
{
    FakeChecks fake;
    // Rows come only from live listings owned by the key that have offers: a has none, b is
    // expired, c has no owner key.
    const std::vector<TovaniListingRow> book = {listing("a", kMe, "live", {}), listing("b", kMe, "expired",
                                                                                      {offer("l1", 80)}),
                                                listing("c", "", "live", {offer("l1", 80)})};
    // An empty key is nobody's: the keyless listing is not taken either.
    for (const std::string& key : {kMe, std::string()}) {
        UiCompleteState state = ui_build_complete_rows(book, key, fake.checks());
        ASSERT_EQ(state.rows.size(), 1u);
        EXPECT_TRUE(state.rows[0].placeholder);
        EXPECT_EQ(ui_complete_heading(state.rows[0]), "None yet");
        EXPECT_EQ(state.selected, -1);
        // The lone placeholder card makes the content 124 pixels high.
        EXPECT_EQ(state.content_height, 124);
        EXPECT_EQ(ui_complete_refusal(state), "Pick an offer.");
        EXPECT_FALSE(ui_complete_click(state, 760, 408, 100, 100));  // on the placeholder
        EXPECT_EQ(state.selected, -1);
    }
    EXPECT_TRUE(fake.asked.empty());
}

TEST(TradeComplete, Tile)
{
    // Connection is checked before busy: a disconnected tile gives only a note, a connected busy
    // one only a status, and a connected idle one neither.
    EXPECT_EQ(ui_complete_open(false, true).note, "Connect a Kelvo wallet first.");
    EXPECT_EQ(ui_complete_open(false, true).status, "");
    EXPECT_EQ(ui_complete_open(true, true).status, "Already working...");
    EXPECT_EQ(ui_complete_open(true, true).note, "");
    EXPECT_EQ(ui_complete_open(true, false).note + ui_complete_open(true, false).status, "");
}

TEST(TradeComplete, TitlesAndTexts)
{
    struct Case {
        std::string name, sym, origin, title;
    };
    // The title falls back in order: name and symbol joined by two spaces, either one alone, then
    // the origin.
    const Case cases[] = {
        {"Gold", "GLD", "o", "Gold  GLD"}, {"Gold", "", "o", "Gold"}, {"", "GLD", "o", "GLD"}, {"", "", "o", "o"}};
    for (const Case& c : cases) {
        TovaniListingRow row = listing("a", kMe, "live", {});
        row.name = c.name;
        row.sym = c.sym;
        row.origin = c.origin;
        EXPECT_EQ(ui_listing_title(row), c.title);
    }
    // Both offers are 10 characters, shorter than the 79 already shown untested, so nothing is
    // preselected and the refusal asks for a pick.
    TovaniOffer anonymous = offer("s1", 10, "");
    anonymous.qty = "";
    anonymous.pay_sats = 0;
    TovaniOffer worded = offer("s2", 10);
    worded.qty = "3 lots";
    FakeChecks fake;
    const UiCompleteState state =
        ui_build_complete_rows({listing("a", kMe, "live", {anonymous, worded})}, kMe, fake.checks());
    ASSERT_EQ(state.rows.size(), 2u);
    EXPECT_EQ(state.rows[0].buyer_text, "(buyer)");
    EXPECT_EQ(state.rows[0].qty_text, "-");
    EXPECT_EQ(state.rows[0].pay_text, "-");
    EXPECT_EQ(state.rows[1].qty_text, "3 lots");
    EXPECT_EQ(state.selected, -1);
    EXPECT_EQ(ui_complete_refusal(state), "Pick an offer.");
}

TEST(TradeComplete, WindowHeightPageAndHitTest)
{
    // Window height is content plus 136, held between 408 and 688: 400 gives 536, 240 and the
    // placeholder's 124 rise to 408, and 912 is capped at 688.
    EXPECT_EQ(ui_complete_client_height(240), 408);  // one card
    EXPECT_EQ(ui_complete_client_height(912), 688);  // four cards, clamped
    EXPECT_EQ(ui_complete_client_height(124), 408);  // the placeholder
    EXPECT_EQ(ui_complete_client_height(400), 536);
    // A 688-high window pages by 560, and a 100-high one by 40.
    EXPECT_EQ(ui_complete_page(688), 560);
    EXPECT_EQ(ui_complete_page(100), 40);

    const int height = 688;  // page 560
    FakeChecks fake;
    UiCompleteState state = ui_build_complete_rows(
        {listing("a", kMe, "live", {offer("s1", 10), offer("l1", 80), offer("l2", 80), offer("l3", 80)})}, kMe,
        fake.checks());
    ASSERT_EQ(state.rows.size(), 4u);
    struct Hit {
        int scroll, x, y, row;
    };
    // At scroll 0, card n spans y from 70 + 224n up to but not including 278 + 224n, leaving a gap
    // from 278 to 293, and x hits from 24 to 736 inclusive. Row 2 stops hitting at y 617 though
    // the card runs on, so the list is clipped there. At scroll 352 every card moves up 352, so y
    // 56 lands in row 1.
    const Hit hits[] = {
        {0, 100, 70, 0},   {0, 100, 277, 0},  {0, 100, 278, -1}, {0, 100, 293, -1}, {0, 100, 294, 1},
        {0, 24, 100, 0},   {0, 23, 100, -1},  {0, 736, 100, 0},  {0, 737, 100, -1}, {0, 100, 55, -1},
        {0, 100, 616, 2},  {0, 100, 617, -1}, {352, 100, 56, 1}, {352, 100, 300, 2}, {352, 100, 400, 3},
        {352, 100, 597, 3}, {352, 100, 600, -1},
    };
    for (const Hit& h : hits) {
        state.scroll = h.scroll;
        EXPECT_EQ(ui_complete_hit_test(state, 760, height, h.x, h.y), h.row) << h.scroll << " " << h.x << "," << h.y;
    }
    state.scroll = 0;
    EXPECT_EQ(state.selected, 1);
    // Clicking the card already selected reports no change; clicking a gap leaves the selection as
    // it was.
    EXPECT_FALSE(ui_complete_click(state, 760, height, 100, 300));  // the selected card
    EXPECT_TRUE(ui_complete_click(state, 760, height, 100, 520));
    EXPECT_EQ(state.selected, 2);
    EXPECT_FALSE(ui_complete_click(state, 760, height, 100, 286));  // between cards
    EXPECT_EQ(state.selected, 2);
    EXPECT_TRUE(ui_complete_click(state, 760, height, 100, 80));
    EXPECT_EQ(state.selected, 0);
    // Row 0 is the 10-character offer, so it can be selected but completing it is refused; an
    // index past the last row counts as no selection.
    EXPECT_EQ(ui_complete_refusal(state), "That offer has no signed bytes. Ask the buyer to post again.");
    state.selected = 3;
    EXPECT_EQ(ui_complete_refusal(state), "");
    state.selected = 4;
    EXPECT_EQ(ui_complete_refusal(state), "Pick an offer.");
}

TEST(TradeComplete, RecheckAfterTheConfirm)
{
    FakeChecks fake;
    const TovaniListingRow a = listing("a", kMe, "live", {offer("l1", 80)});
    const UiCompleteRow row = ui_build_complete_rows({a}, kMe, fake.checks()).rows.at(0);
    TovaniListingRow a_sold = a;
    a_sold.status = "sold";
    struct Case {
        bool busy;
        std::vector<TovaniListingRow> book;
        std::string key;
        std::string status, refusal;
    };
    // Busy is a status, and a sold listing, a missing one or an empty key all read as closed.
    const Case cases[] = {
        {true, {a}, kMe, "Already working...", ""},
        {false, {a}, kMe, "", ""},
        {false, {a_sold}, kMe, "", "That listing is already closed."},
        {false, {}, kMe, "", "That listing is already closed."},
        {false, {a}, "", "", "That listing is already closed."},
    };
    for (const Case& c : cases) {
        const UiCompleteRecheck check = ui_complete_recheck(c.busy, c.book, row, c.key);
        EXPECT_EQ(check.status, c.status);
        EXPECT_EQ(check.refusal, c.refusal);
    }
}

TEST(TradeComplete, FillBodyScalesTheRemainder)
{
    struct Case {
        std::string listing_qty, sold;
        uint64_t price;
        std::string qty;
        bool has_price;
        uint64_t price_left;
    };
    // Remaining qty is listing qty minus sold, floored at 0. price_sats is price times remaining
    // over listing qty, rounded down: 100 x 2 / 3 = 66. An unreadable sold counts as 0, and a zero
    // or empty listing qty omits price_sats. In the last case 999999999999 x 9000000000000000000
    // also passes 64 bits before dividing by 1000000000000, giving 9000000000000000000 - 9000000 =
    // 8999999999991000000.
    const Case cases[] = {
        {"10", "4", 1000, "6", true, 600},
        {"10", "12", 1000, "0", true, 0},
        {"10", "10", 1000, "0", true, 0},
        {"0", "4", 1000, "0", false, 0},
        {"", "4", 1000, "0", false, 0},
        {"3", "1", 100, "2", true, 66},
        {"10", "x", 1000, "10", true, 1000},
        // R x P passes 2^64; the quotient comes from the full product.
        {"18446744073709551615", "1", 18446744073709551615u, "18446744073709551614", true, 18446744073709551614u},
        {"1000000000000", "1", 9000000000000000000u, "999999999999", true, 8999999999991000000u},
    };
    for (const Case& c : cases) {
        UiCompleteRow row;
        row.listing_txid = "L";
        row.listing_qty = c.listing_qty;
        row.listing_price_sats = c.price;
        row.offer_qty = c.sold;
        row.pay_sats = 400;
        row.buyer_handle = "buyer";
        const nlohmann::json body = ui_fill_post_body(row, "seller", "new_lot");
        EXPECT_EQ(body["qty"], c.qty) << c.listing_qty << " - " << c.sold;
        EXPECT_EQ(body.contains("price_sats"), c.has_price) << c.listing_qty;
        if (c.has_price) {
            EXPECT_EQ(body["price_sats"].get<uint64_t>(), c.price_left) << c.listing_qty;
        }
        // sold echoes the offer's qty text unchanged, even when it is unreadable.
        EXPECT_EQ(body["sold"], c.sold);
    }
    UiCompleteRow row;
    row.listing_txid = "L";
    row.listing_qty = "10";
    row.listing_price_sats = 1000;
    row.offer_qty = "4";
    row.pay_sats = 400;
    row.buyer_handle = "buyer";
    // Keys come out sorted; pay_sats and buyer are taken straight from the row.
    EXPECT_EQ(ui_fill_post_body(row, "seller", "new_lot").dump(),
              R"({"buyer":"buyer","handle":"seller","listing":"L","pay_sats":400,"price_sats":600,"qty":"6",)"
              R"("sold":"4","type":"tv_fill","utxo":"new_lot"})");
}

TEST(TradeComplete, FillWorker)
{
    FakeChecks fake;
    const UiCompleteRow row =
        ui_build_complete_rows({listing("a", kMe, "live", {offer("l1", 80)})}, kMe, fake.checks()).rows.at(0);
    struct Case {
        const char* what;
        unsigned status;
        std::string fill, post, result;
        bool filled, posted;
    };
    // Status 2 or 3 stops before filling, while 0 and 1 go ahead. A failed fill is returned
    // without posting. After a fill, the post carries the new utxo that the fill wrote back, no
    // house fee, and the handle from calls.handle. A post error is appended after the fill's
    // answer on a new line, so the fill's answer still leads.
    const Case cases[] = {
        {"buyer coins spent", 2, "", "", "error: The buyer spent those coins. Ask them to post a new offer.", false,
         false},
        {"lot spent", 3, "", "", "error: The buyer spent those coins. Ask them to post a new offer.", false, false},
        {"fill failed", 1, "error: lot already spent", "", "error: lot already spent", true, false},
        {"unreadable status still tries", 0, "success: t", "success: p", "success: t", true, true},
        {"filled and posted", 1, "success: t", "success: p", "success: t", true, true},
        {"post failed", 1, "success: t", "error: oracle", "success: t\nBook overlay: error: oracle", true, true},
    };
    for (const Case& c : cases) {
        bool filled = false;
        bool posted = false;
        UiFillWorkerCalls calls;
        calls.offer_status = [&](const std::string&) { return c.status; };
        calls.fill = [&](const UiCompleteRow& r, std::string& new_utxo) {
            filled = true;
            EXPECT_EQ(r.buyer_ord, "1BuyerOrd");
            EXPECT_EQ(r.listing_utxo, "lot_a");
            new_utxo = "lot_rest";
            return c.fill;
        };
        calls.handle = [] { return std::string("seller"); };
        calls.post_send = [&](nlohmann::json& post, bool fee) {
            posted = true;
            EXPECT_FALSE(fee);
            EXPECT_EQ(post["utxo"], "lot_rest");
            EXPECT_EQ(post["handle"], "seller");
            return c.post;
        };
        EXPECT_EQ(ui_fill_worker_run(row, calls), c.result) << c.what;
        EXPECT_EQ(filled, c.filled) << c.what;
        EXPECT_EQ(posted, c.posted) << c.what;
    }
}

}  // namespace
