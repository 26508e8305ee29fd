// The replay of posts into listings: one table of posts in and rows out over the listing
// states, the fills, offers and cancels, and the rules that keep forged or unpaid posts from
// changing the book.
#include "tovani/book_accept.h"
#include "tovani/book_load.h"
#include "tovani/book_overlay.h"
#include "tovani/book_fixture.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Base time; posts are placed at offsets from it, and exp lies far enough after it that no case
// here expires.
const int64_t T = 1700000000;

// A listing whose utxo is upper case while the expected row utxo u1 is the same in lower case, so
// every case also checks that the replay lower-cases it; price is json so a case can pass a string
// or UINT64_MAX.
json listing(const std::string& qty = "10", json price = 1000)
{
    return {{"origin", std::string(64, 'a') + "_0"}, {"kind", "bsv21"}, {"utxo", std::string(64, 'B') + "_1"},
            {"qty", qty}, {"price_sats", price}, {"exp", T + 100000}, {"pay_addr", "1Pay"}, {"ord_addr", "1Ord"},
            {"name", "N"}, {"sym", "S"}, {"icon", "I"}};
}

// What one listing looks like after the replay; status "" means not in the map.
struct Want {
    std::string status;
    std::string qty;
    // Expected price in sats after any scaling; 0 where the listing's price was unreadable.
    uint64_t price;
    std::string utxo;
    // Offers still attached to the listing after the replay.
    size_t offers;
};

struct OverlayCase {
    const char* name;
    std::vector<PostPlan> posts;
    // Every case checks only listing L1.
    Want want;  // of listing "L1"
};

// u1 is the listing's utxo as the replay stores it, u2 the one a fill moves it to.
const std::string u1 = std::string(64, 'b') + "_1";
const std::string u2 = std::string(64, 'c') + "_2";

std::vector<OverlayCase> overlay_cases()
{
    const BookKey* S = &seller();
    const BookKey* B = &buyer();
    const BookKey* M = &stranger();
    const BookKey* A = &architect_key();
    // Every case starts from this listing by the seller unless it builds its own L1.
    PostPlan list{"L1", "tv_list", S, T, listing()};
    // Builds a fill of L1 at T+50; its label is the body's dump, so each distinct fill gets its
    // own txid; k is the signing key and bound false gives the post the cases call digest-less.
    auto fill = [&](json f, const BookKey* k = &seller(), bool bound = true) {
        f["listing"] = "L1";
        return PostPlan{"F" + f.dump(), "tv_fill", k, T + 50, f, bound};
    };
    // An offer on L1 by the buyer at a chosen ts, always paying 400; qty is what a fill without
    // sold falls back on.
    auto buy = [&](const std::string& label, const std::string& qty, int64_t ts) {
        return PostPlan{label, "tv_buy", B, ts, {{"listing", "L1"}, {"qty", qty}, {"pay_sats", 400}, {"offer", "00"}}};
    };
    // UINT64_MAX*9/10 floors to 16602069666338596453, the expected price of the near-2^64 case,
    // which only holds if the product does not wrap in 64 bits.
    const uint64_t max = UINT64_MAX;
    // A listing with no utxo; the replay drops it, which the case with an empty status checks.
    json no_utxo = listing();
    no_utxo.erase("utxo");
    // Worked numbers: qty 7 sold 3 scales 1000 by 7/10 to 700; a fill without sold takes the last
    // offer's 4, leaving 10-4=6 and 600; with no offers only the utxo moves; a text price_sats
    // keeps 1000, 650.9 is cut to 650; an empty utxo marks it sold with qty 0 yet price
    // 1000*5/10=500; a wrong key, a missing digest or a fill after cancel changes nothing.
    return {
        {"listing alone", {list}, {"live", "10", 1000, u1, 0}},
        {"partial fill with scaled price", {list, fill({{"qty", "7"}, {"sold", "3"}, {"utxo", u2}})},
         {"live", "7", 700, u2, 0}},
        {"fill falls back on the last offer", {list, buy("B1", "4", T + 10), fill({{"qty", "12"}, {"utxo", u2}})},
         {"live", "6", 600, u2, 0}},
        {"fill beyond qty without offers", {list, fill({{"qty", "12"}, {"utxo", u2}})}, {"live", "10", 1000, u2, 0}},
        {"text price leaves the price", {list, fill({{"qty", "7"}, {"sold", "3"}, {"utxo", u2}, {"price_sats", "5"}})},
         {"live", "7", 1000, u2, 0}},
        {"posted price replaces", {list, fill({{"qty", "7"}, {"sold", "3"}, {"utxo", u2}, {"price_sats", 650.9}})},
         {"live", "7", 650, u2, 0}},
        {"empty utxo sells out", {list, fill({{"qty", "5"}, {"sold", "5"}, {"utxo", ""}})}, {"sold", "0", 500, "", 0}},
        {"fill by the wrong key", {list, fill({{"qty", "7"}, {"utxo", u2}}, M)}, {"live", "10", 1000, u1, 0}},
        {"digest-less fill ignored", {list, fill({{"qty", "7"}, {"utxo", u2}}, S, false)}, {"live", "10", 1000, u1, 0}},
        {"cancel by the wrong key", {list, {"C1", "tv_cancel", M, T + 5, {{"listing", "L1"}}}},
         {"live", "10", 1000, u1, 0}},
        {"fill after cancel ignored",
         {list, {"C1", "tv_cancel", S, T + 5, {{"listing", "L1"}}}, fill({{"qty", "7"}, {"utxo", u2}})},
         {"cancelled", "10", 1000, u1, 0}},
        {"force-cancel by an architect",
         {list, buy("B1", "1", T + 1), {"X1", "tv_force_cancel", A, T + 5, {{"listing", "L1"}}}},
         {"force_cancelled", "10", 1000, u1, 0}},
        {"cancel after force-cancel",
         {list, {"X1", "tv_force_cancel", A, T + 5, {{"listing", "L1"}}},
          {"C1", "tv_cancel", S, T + 6, {{"listing", "L1"}}}},
         {"cancelled", "10", 1000, u1, 0}},
        {"digest-less force-cancel ignored",
         {list, {"X1", "tv_force_cancel", A, T + 5, {{"listing", "L1"}}, false}}, {"live", "10", 1000, u1, 0}},
        {"force-cancel by a non-architect", {list, {"X1", "tv_force_cancel", M, T + 5, {{"listing", "L1"}}}},
         {"live", "10", 1000, u1, 0}},
        {"foreign offer-cancel",
         {list, buy("B1", "1", T + 1), {"O1", "tv_offer_cancel", M, T + 2, {{"listing", "L1"}, {"offer", "B1"}}}},
         {"live", "10", 1000, u1, 1}},
        {"own offer-cancel",
         {list, buy("B1", "1", T + 1), buy("B2", "2", T + 2),
          {"O1", "tv_offer_cancel", B, T + 3, {{"listing", "L1"}, {"offer", "B1"}}}},
         {"live", "10", 1000, u1, 1}},
        {"offer on a cancelled listing appended",
         {list, {"C1", "tv_cancel", S, T + 1, {{"listing", "L1"}}}, buy("B1", "1", T + 2)},
         {"cancelled", "10", 1000, u1, 1}},
        {"late-clocked offer", {list, buy("B1", "1", T - 600)}, {"live", "10", 1000, u1, 1}},
        {"fee-less listing of 2 outputs", {{"L1", "tv_list", S, T, listing(), true, 2, false}},
         {"cancelled", "10", 1000, u1, 0}},
        {"fee-less listing of 4 outputs", {{"L1", "tv_list", S, T, listing(), true, 4, false}},
         {"cancelled", "10", 1000, u1, 0}},
        {"listing without utxo dropped", {{"L1", "tv_list", S, T, no_utxo}},
         {"", "", 0, "", 0}},
        {"price scaling near 2^64",
         {{"L1", "tv_list", S, T, listing("10", max)}, fill({{"qty", "9"}, {"sold", "1"}, {"utxo", u2}})},
         {"live", "9", 16602069666338596453ull, u2, 0}},
        {"unreadable listing price", {{"L1", "tv_list", S, T, listing("10", "1000")}}, {"live", "10", 0, u1, 0}},
    };
}

class BookOverlay : public BookFakeTest {};

// The same sort as the history tests, then one overlay pass into a fresh map.
TovaniListingMap replay(const std::vector<PostPlan>& plans)
{
    std::vector<TovaniBookPost> posts;
    for (const auto& s : plans) posts.push_back(post_of(s));
    tovani_sort_book_posts(posts);
    TovaniListingMap map;
    tovani_book_overlay(posts, map);
    return map;
}

} // namespace

TEST_F(BookOverlay, ReplayTable)
{
    // Only this key counts as an architect for the whole table, so the non-architect force-cancel
    // must be ignored.
    architects({architect_key().pub});
    for (const auto& c : overlay_cases()) {
        TovaniListingMap map = replay(c.posts);
        auto it = map.find(label_txid("L1"));
        if (c.want.status.empty()) {
            EXPECT_TRUE(it == map.end()) << c.name;
            continue;
        }
        ASSERT_TRUE(it != map.end()) << c.name;
        const TovaniListingRow& row = it->second;
        EXPECT_EQ(row.status, c.want.status) << c.name;
        EXPECT_EQ(row.qty, c.want.qty) << c.name;
        EXPECT_EQ(row.price_sats, c.want.price) << c.name;
        EXPECT_EQ(row.utxo, c.want.utxo) << c.name;
        EXPECT_EQ(row.offers.size(), c.want.offers) << c.name;
        // Every surviving L1 keeps the seller as owner, whatever key later posts were signed with.
        EXPECT_EQ(row.pubkey, seller().pub) << c.name;
    }
}

TEST_F(BookOverlay, ArchitectsAskedOncePerReplayAndAgainAfterAFailure)
{
    const BookKey* A = &architect_key();
    std::vector<PostPlan> posts = {{"L1", "tv_list", &seller(), T, listing()},
                                   {"L2", "tv_list", &seller(), T, listing()},
                                   {"X1", "tv_force_cancel", A, T + 5, {{"listing", "L1"}}},
                                   {"X2", "tv_force_cancel", A, T + 6, {{"listing", "L2"}}}};
    // Only the first architects request gets a 500; later ones get the list set below.
    fake.queue(ov_fake_route("GET", "/api/paymail/architects"), ov_fake_text(500, "down"));
    architects({A->pub});
    // L1's force-cancel meets the failed fetch; L2's asks again and gets the list, so a failure is
    // not kept for the rest of the replay.
    TovaniListingMap map = replay(posts);
    EXPECT_EQ(map[label_txid("L1")].status, "live") << "a failed fetch: the force-cancel counts for nothing";
    EXPECT_EQ(map[label_txid("L2")].status, "force_cancelled");
    EXPECT_EQ(fake.requests_to("GET", "/api/paymail/architects").size(), 2u);
    fake.clear_log();
    map = replay(posts);
    EXPECT_EQ(map[label_txid("L1")].status, "force_cancelled");
    // A new replay asks again exactly once, so the list is not carried from one replay to the
    // next, and both force-cancels share that one answer.
    EXPECT_EQ(fake.requests_to("GET", "/api/paymail/architects").size(), 1u);
}

TEST_F(BookOverlay, BookRowsExpireFilterAndOrder)
{
    json no_exp = listing();
    // With exp 0 the replay gives the listing its ts plus tovani_listing_lifetime_s, as the
    // assertion below checks.
    no_exp["exp"] = 0;
    std::vector<PostPlan> posts = {{"L1", "tv_list", &seller(), T, no_exp},
                                   {"L2", "tv_list", &seller(), T + 10, listing("-1")},
                                   {"L3", "tv_list", &seller(), T + 20, listing("abc")},
                                   {"L4", "tv_list", &seller(), T + 30, listing("3")}};
    TovaniListingMap map = replay(posts);
    ASSERT_EQ(map[label_txid("L1")].exp, T + tovani_listing_lifetime_s);
    struct Case {
        int64_t now;
        std::string l1_status;
    };
    const int64_t end = T + tovani_listing_lifetime_s;
    // One second either side of that end: L1 reads live before it and expired after it.
    for (const Case& c : {Case{end - 1, "live"}, Case{end + 1, "expired"}}) {
        // Rows are judged at the given now; L2 (qty -1) and L3 (qty abc) are left out at both
        // times.
        std::vector<TovaniListingRow> rows = tovani_book_rows(map, c.now);
        ASSERT_EQ(rows.size(), 2u) << "qty -1 and an unreadable qty never show";
        EXPECT_EQ(rows[0].txid, label_txid("L4")) << "newest first";
        EXPECT_EQ(rows[1].txid, label_txid("L1"));
        EXPECT_EQ(rows[1].status, c.l1_status);
    }
}

TEST(BookNumbers, ParseUintTable)
{
    struct Case {
        const char* text;
        uint64_t value;
    };
    // Leading whitespace and a plus sign are skipped and digits stop at the first non-digit; a
    // minus sign, no digits, or a value past UINT64_MAX all give 0.
    const Case cases[] = {
        {"", 0}, {"0", 0}, {"12", 12}, {" 12abc", 12}, {"+7", 7}, {"-1", 0}, {"-0", 0}, {"abc", 0},
        {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", 0}, {"\t\n 9", 9},
    };
    for (const auto& c : cases) EXPECT_EQ(tovani_parse_uint(c.text), c.value) << c.text;
    // Product of the first two divided by the third, with no 64-bit wrap: MAX*(MAX-1)/MAX = MAX-1.
    EXPECT_EQ(tovani_scale_price(UINT64_MAX, UINT64_MAX - 1, UINT64_MAX), UINT64_MAX - 1);
    // A zero last argument returns the price unchanged instead of dividing by zero.
    EXPECT_EQ(tovani_scale_price(7, 3, 0), 7u);
}

TEST(BookNumbers, OfferMatchesNeedsBothKeys)
{
    TovaniOffer o;
    o.txid = "t";
    o.pubkey = "k";
    // Both txid and pubkey must match; an empty pubkey matches nothing, not even an empty one.
    EXPECT_TRUE(tovani_offer_matches(o, "t", "k"));
    EXPECT_FALSE(tovani_offer_matches(o, "t", "x"));
    EXPECT_FALSE(tovani_offer_matches(o, "u", "k"));
    o.pubkey.clear();
    EXPECT_FALSE(tovani_offer_matches(o, "t", ""));
}
