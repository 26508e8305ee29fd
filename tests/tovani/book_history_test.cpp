// The trade history from the user's side: which posts give rows for which user key, how a
// fill turns to the buying side, the fallbacks of a fill without its own numbers, and the order.
#include "tovani/book_accept.h"
#include "tovani/book_history.h"
#include "tovani/book_fixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>

namespace {

// Base time for every post; the posts sit at small offsets from it, so their ts alone sets the
// replay order.
const int64_t T = 1700000000;
// The outpoint a fill moves the listing's remaining tokens to, distinct from the listing's own
// utxo.
const std::string u2 = std::string(64, 'c') + "_2";

// Upper-cases a key; the seller case passes it upper-cased and still gets the seller's rows, so
// the history's key match ignores letter case.
std::string upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A bsv21 listing of 10 tokens at 1000 sats; only the name varies between callers, so a row's name
// shows which listing it was taken from.
json token_listing(const std::string& name)
{
    return {{"origin", std::string(64, 'a') + "_0"}, {"kind", "bsv21"}, {"utxo", std::string(64, 'b') + "_1"},
            {"qty", "10"}, {"price_sats", 1000}, {"exp", T + 100000}, {"name", name}, {"sym", "S"}, {"icon", "I"}};
}

// A buy offer on the listing with the given label; its qty and pay_sats are what a fill without
// numbers of its own falls back on (see FillFallbacks).
json offer(const std::string& listing, const std::string& qty, int64_t sats)
{
    return {{"listing", listing}, {"qty", qty}, {"pay_sats", sats}, {"offer", "00"}};
}

// Seller lists L1, two buyers bid on it, the seller fills 3 to the first, that buyer lists L2
// which the other buyer bids on, and an architect force-cancels L1; B3 is the only offer on a
// listing that is neither filled nor cancelled.
std::vector<PostPlan> book_plans()
{
    return {
        {"L1", "tv_list", &seller(), T, token_listing("Tok")},
        {"B1", "tv_buy", &buyer(), T + 1, offer("L1", "3", 300)},
        {"B2", "tv_buy", &stranger(), T + 2, offer("L1", "2", 200)},
        {"F1", "tv_fill", &seller(), T + 3,
         {{"listing", "L1"}, {"qty", "7"}, {"sold", "3"}, {"pay_sats", 300}, {"buyer", "bruno"}, {"utxo", u2}}},
        {"L2", "tv_list", &buyer(), T + 4, token_listing("")},
        {"B3", "tv_buy", &stranger(), T + 5, offer("L2", "1", 90)},
        {"X1", "tv_force_cancel", &architect_key(), T + 6, {{"listing", "L1"}}},
    };
}

// Builds the posts and sorts them with tovani_sort_book_posts, the order the history and overlay
// functions are fed.
std::vector<TovaniBookPost> posts_of(const std::vector<PostPlan>& plans)
{
    std::vector<TovaniBookPost> posts;
    for (const auto& s : plans) posts.push_back(post_of(s));
    tovani_sort_book_posts(posts);
    return posts;
}

// Keys rows by the plan label whose txid they carry; a row matching no label is dropped, and two
// rows of one label keep the last.
std::map<std::string, TovaniActivityRow> by_label(const std::vector<TovaniActivityRow>& rows,
                                                  const std::vector<PostPlan>& plans)
{
    std::map<std::string, TovaniActivityRow> out;
    for (const auto& r : rows)
        for (const auto& s : plans)
            if (label_txid(s.label) == r.txid) out[s.label] = r;
    return out;
}

class BookHistory : public BookFakeTest {};

} // namespace

TEST_F(BookHistory, UserKeyTable)
{
    struct Case {
        const char* name;
        std::string key;
        std::set<std::string> labels;
        std::set<std::string> open;  // rows with open_offer
    };
    // An empty key shows every post; the architect sees only its force-cancel; B3 reads as open
    // only with no key or for the one who made it, not for the owner of L2.
    const Case cases[] = {
        {"no key", "", {"L1", "B1", "B2", "F1", "L2", "B3", "X1"}, {"B3"}},
        {"the seller", upper(seller().pub), {"L1", "B1", "B2", "F1"}, {}},
        {"a buyer who also lists", buyer().pub, {"B1", "F1", "L2", "B3"}, {}},
        {"another buyer", stranger().pub, {"B2", "F1", "B3"}, {"B3"}},
        {"the architect", architect_key().pub, {"X1"}, {}},
    };
    const auto plans = book_plans();
    const auto posts = posts_of(plans);
    for (const auto& c : cases) {
        std::vector<TovaniActivityRow> rows;
        // rows is reused across cases, so the equality checks below only hold if
        // tovani_history_rows replaces its contents rather than appending.
        tovani_history_rows(posts, c.key, rows);
        auto got = by_label(rows, plans);
        std::set<std::string> labels, open;
        for (const auto& [label, row] : got) {
            labels.insert(label);
            if (row.open_offer) open.insert(label);
        }
        EXPECT_EQ(labels, c.labels) << c.name;
        EXPECT_EQ(open, c.open) << c.name;
    }
}

TEST_F(BookHistory, RowsSeenFromEachSide)
{
    const auto plans = book_plans();
    const auto posts = posts_of(plans);
    std::vector<TovaniActivityRow> rows;
    tovani_history_rows(posts, buyer().pub, rows);
    auto got = by_label(rows, plans);
    // From the buyer's key the seller's fill reads as a buy by "you": qty 3 and sats 300 come from
    // the fill's sold and pay_sats, the name from listing L1.
    const TovaniActivityRow& fill = got["F1"];
    EXPECT_EQ(fill.side, "buy");
    EXPECT_EQ(fill.who, "you");
    EXPECT_EQ(fill.counterparty, "sally");
    EXPECT_EQ(fill.qty, "3");
    EXPECT_EQ(fill.sats, 300);
    EXPECT_EQ(fill.name, "Tok");
    EXPECT_EQ(fill.listing, label_txid("L1"));
    const TovaniActivityRow& bid = got["B1"];
    EXPECT_EQ(bid.side, "buy");
    EXPECT_EQ(bid.counterparty, "sally");
    EXPECT_EQ(bid.origin, std::string(64, 'a') + "_0") << "a post without origin takes its listing's";
    const TovaniActivityRow& own = got["L2"];
    EXPECT_EQ(own.side, "sell");
    EXPECT_EQ(own.counterparty, "");
    EXPECT_EQ(own.sats, 1000) << "a listing's sats are its price";
    // A listing row names itself as its listing.
    EXPECT_EQ(own.listing, own.txid);

    // Same posts from the seller's key: the fill flips to a sell, and the counterparty is taken
    // from the fill's buyer field.
    tovani_history_rows(posts, seller().pub, rows);
    got = by_label(rows, plans);
    EXPECT_EQ(got["F1"].side, "sell");
    EXPECT_EQ(got["F1"].who, "sally");
    EXPECT_EQ(got["F1"].counterparty, "bruno");
}

TEST_F(BookHistory, FillFallbacks)
{
    // The fill carries neither sold nor pay_sats, so its row takes qty 4, sats 480 and the
    // counterparty from B2, the offer with the latest ts; the fill's own qty 6 is not shown.
    std::vector<PostPlan> plans = {
        {"L1", "tv_list", &seller(), T, token_listing("Tok")},
        {"B1", "tv_buy", &buyer(), T + 1, offer("L1", "3", 300)},
        {"B2", "tv_buy", &stranger(), T + 2, offer("L1", "4", 480)},
        {"F1", "tv_fill", &seller(), T + 3, {{"listing", "L1"}, {"qty", "6"}, {"utxo", u2}}},
    };
    std::vector<TovaniActivityRow> rows;
    tovani_history_rows(posts_of(plans), "", rows);
    auto got = by_label(rows, plans);
    EXPECT_EQ(got["F1"].qty, "4") << "the latest offer's quantity";
    EXPECT_EQ(got["F1"].sats, 480);
    EXPECT_EQ(got["F1"].counterparty, "mallory") << "the latest offer's buyer";
}

TEST_F(BookHistory, OrderNewestFirstThenTxidDescending)
{
    // L1 and L2 share a ts, so only their txids can order them.
    std::vector<PostPlan> plans = {
        {"L1", "tv_list", &seller(), T, token_listing("a")},
        {"L2", "tv_list", &seller(), T, token_listing("b")},
        {"L3", "tv_list", &seller(), T + 1, token_listing("c")},
    };
    std::vector<TovaniActivityRow> rows;
    tovani_history_rows(posts_of(plans), "", rows);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].txid, label_txid("L3"));
    // Which of L1 and L2 has the higher txid is not assumed; only that it comes first.
    EXPECT_GT(rows[1].txid, rows[2].txid);
    EXPECT_EQ(rows[1].ts, rows[2].ts);
}
