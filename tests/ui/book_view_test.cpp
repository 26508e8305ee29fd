/*
 * Checks the book view model over a fixed book of six rows. Filtering is tested by kind, status,
 * seller and search, with and without a prebuilt index. Other tests cover the sorted seller list
 * and its selection, the count and empty-state texts, and the details text. The last two cover
 * when the seller is alerted to offers and which reserves are released once their listing is over.
 */
#include "ui/model/book_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TovaniListingRow row(const std::string& txid, const std::string& kind, const std::string& status,
                     const std::string& handle, const std::string& paymail = "")
{
    TovaniListingRow r;
    r.txid = txid;
    r.kind = kind;
    r.status = status;
    r.handle = handle;
    r.paymail = paymail;
    r.name = "name " + txid;
    r.origin = "origin_" + txid;
    r.qty = "1";
    // 150,000,000 sats shows as 1.50000000 BSV in the details text.
    r.price_sats = 150000000;
    return r;
}

std::vector<TovaniListingRow> sample_book()
{
    // Row e's handle "Bob" differs from row b's "bob" only by case. Row c has no handle, only a
    // paymail.
    std::vector<TovaniListingRow> rows = {
        row("a", "picture", "live", "alice"),
        row("b", "bsv21", "live", "bob"),
        row("c", "picture", "expired", "", "carol@pay.test"),
        row("d", "bsv21", "cancelled", "alice"),
        row("e", "picture", "force_cancelled", "Bob"),
        row("f", "picture", "sold", "dave"),
    };
    rows[0].name = "sunset";
    rows[1].sym = "TOK";
    rows[2].note = "rare";
    return rows;
}

// Concatenates the txids at idx, so "ab" means rows a then b.
std::string ids(const std::vector<TovaniListingRow>& rows, const std::vector<int>& idx)
{
    std::string out;
    for (int i : idx) out += rows[static_cast<size_t>(i)].txid;
    return out;
}

struct FilterCase {
    UiBookFilters f;
    const char* shown;
};

UiBookFilters filters(int kind, int status, int seller_item, const std::u16string& seller,
                      const std::u16string& search)
{
    UiBookFilters f;
    f.kind_item = kind;
    f.status_item = status;
    f.seller_item = seller_item;
    f.seller = seller;
    f.search = search;
    return f;
}

TEST(UiBookView, EachFilter)
{
    const auto rows = sample_book();
    // Status items 0 and -1 show live rows only, item 1 shows all, 2 shows expired, and 3 shows
    // both cancel kinds. Kind 1 is bsv21 and kind 2 is picture. " tok " is trimmed and matches the
    // sym TOK. Origin and paymail are searchable. "rare" is on expired row c, so status 0 hides
    // it.
    const FilterCase cases[] = {
        {filters(0, 0, 0, u"", u""), "ab"},
        {filters(0, -1, 0, u"", u""), "ab"},
        {filters(0, 1, 0, u"", u""), "abcdef"},
        {filters(0, 2, 0, u"", u""), "c"},
        {filters(0, 3, 0, u"", u""), "de"},
        {filters(1, 1, 0, u"", u""), "bd"},
        {filters(2, 1, 0, u"", u""), "acef"},
        {filters(0, 1, 1, u"alice", u""), "ad"},
        {filters(0, 1, 1, u"ALICE", u""), ""},           // sellers compare exactly
        {filters(0, 1, 0, u"alice", u""), "abcdef"},     // item 0 is all sellers
        {filters(0, 1, 2, u"carol@pay.test", u""), "c"}, // a seller without handle, by paymail
        {filters(0, 1, 0, u"", u"SUNSET"), "a"},         // search ignores letter case
        {filters(0, 1, 0, u"", u"  \t "), "abcdef"},     // blanks only: no search
        {filters(0, 1, 0, u"", u" tok "), "b"},
        {filters(0, 1, 0, u"", u"origin_f"), "f"},
        {filters(0, 1, 0, u"", u"pay.test"), "c"},
        {filters(0, 0, 0, u"", u"rare"), ""},
    };
    const UiBookIndex index = ui_book_index(rows);
    for (const auto& c : cases) {
        EXPECT_EQ(ids(rows, ui_filtered_rows(rows, c.f)), c.shown)
            << c.f.kind_item << "/" << c.f.status_item << "/" << ui_u16_to_utf8(c.f.search);
        // The indexed path must give the same rows as the plain scan.
        EXPECT_EQ(ids(rows, ui_filtered_rows(rows, c.f, &index)), c.shown) << ui_u16_to_utf8(c.f.search);
    }
}

TEST(UiBookView, SearchKeepsTheFirst255Units)
{
    auto rows = sample_book();
    rows[0].note = std::string(300, 'x') + "needle";
    std::u16string box(300, u'x');
    box += u"needle";
    // The needle keeps the first 255 x's and loses "needle", yet still matches row a, whose note
    // holds 300 x's.
    EXPECT_EQ(ui_search_needle(box).size(), 255u);
    EXPECT_EQ(ids(rows, ui_filtered_rows(rows, filters(0, 1, 0, u"", box))), "a");
    EXPECT_TRUE(ui_contains_nocase(u"Anything", u""));
    EXPECT_TRUE(ui_contains_nocase(u"\U0001F600 Smile", u"smile"));
}

TEST(UiBookView, SellerListKeptOrReset)
{
    const auto rows = sample_book();
    const std::vector<std::u16string> entries = ui_seller_entries(rows);
    // Sorted by UTF-16 code unit, so "Bob" comes before "alice". Alice's two rows give one entry,
    // and carol is listed by paymail.
    const std::vector<std::u16string> want = {u"Bob", u"alice", u"bob", u"carol@pay.test", u"dave"};
    EXPECT_EQ(entries, want);
    // "bob" is entry 2 yet selects 3; 0 is left for all sellers, which is also what unknown, "All
    // sellers" and empty names get.
    EXPECT_EQ(ui_seller_selection(entries, u"bob"), 3);
    EXPECT_EQ(ui_seller_selection(entries, u"erin"), 0);
    EXPECT_EQ(ui_seller_selection(entries, u"All sellers"), 0);
    EXPECT_EQ(ui_seller_selection(entries, u""), 0);
    // UTF-16 order: a character past U+FFFF (a surrogate pair) sorts before U+FF21.
    std::vector<TovaniListingRow> wide = {row("x", "picture", "live", "\xef\xbc\xa1"),
                                          row("y", "picture", "live", "\xf0\x9f\x98\x80")};
    const auto order = ui_seller_entries(wide);
    ASSERT_EQ(order.size(), 2u);
    // U+1F600 starts with surrogate 0xD83D, below 0xFF21, although in UTF-8 byte order it would
    // come second.
    EXPECT_EQ(order[0], u"\U0001F600");
}

TEST(UiBookView, CountAndEmptyStates)
{
    EXPECT_EQ(ui_count_text(0), "0 listings");
    EXPECT_EQ(ui_count_text(1), "1 listing");
    EXPECT_EQ(ui_count_text(2), "2 listings");
    const UiEmptyState none = ui_empty_state({});
    EXPECT_EQ(none.heading, "No listings found");
    EXPECT_EQ(none.hint, "Try adjusting your search or filters, or create a listing.");
    const std::vector<TovaniListingRow> expired = {row("a", "picture", "expired", "x"),
                                                   row("b", "picture", "expired", "y")};
    EXPECT_EQ(ui_empty_state(expired).heading, "No listings match these filters");
    // The live count covers every row passed in, even though none of them is shown.
    EXPECT_EQ(ui_empty_state(expired).hint, "0 live listings. Set Status to All if a row is cancelled or expired.");
    const std::vector<TovaniListingRow> one_live = {row("a", "picture", "live", "x")};
    EXPECT_EQ(ui_empty_state(one_live).hint, "1 live listing. Set Status to All if a row is cancelled or expired.");
}

TEST(UiBookView, Details)
{
    auto rows = sample_book();
    // Both -1 and 6, one past the last of six rows, give the prompt.
    EXPECT_EQ(ui_listing_details(rows, -1), "Select a listing.");
    EXPECT_EQ(ui_listing_details(rows, 6), "Select a listing.");
    rows[1].name = "Token";
    rows[1].offers.resize(2);
    EXPECT_EQ(ui_listing_details(rows, 1), "Token  TOK\nbob  1 @ 1.50000000 BSV  live  offers: 2\nb");
    rows[2].name = "";
    // With no name the title falls back to the note, then to the origin. A missing handle leaves
    // the line starting with two spaces. The offers count appears only when there are offers.
    EXPECT_EQ(ui_listing_details(rows, 2), "rare\n  1 @ 1.50000000 BSV  expired\nc");
    rows[3].name = "";
    EXPECT_EQ(ui_listing_details(rows, 3), "origin_d\nalice  1 @ 1.50000000 BSV  cancelled\nd");
    rows[4].price_sats = ~uint64_t{0};
    // Prices are unsigned, so the all-ones value formats as the uint64 maximum.
    EXPECT_NE(ui_listing_details(rows, 4).find("184467440737.09551615 BSV"), std::string::npos);
}

struct AlertCase {
    const char* what;
    std::string status;
    std::string utxo;
    std::string offer;
    std::string seller_key;
    bool spends;
    bool alert;
};

TEST(UiBookView, OfferAlert)
{
    // The key is upper case while rows hold lower case, so matching must ignore case.
    const std::string me = "02ABCDEF";
    const std::string long_offer(200, 'a');
    // A short offer text or a row with no utxo alerts whatever the callback says. Otherwise the
    // alert follows the spends callback. Rows not live or not the seller's own never alert.
    const AlertCase cases[] = {
        {"short offer text", "live", "t_0", "0100", "02abcdef", false, true},
        {"no utxo", "live", "", long_offer, "02abcdef", false, true},
        {"offer spends the lot", "live", "t_0", long_offer, "02abcdef", true, true},
        {"offer does not spend the lot", "live", "t_0", long_offer, "02abcdef", false, false},
        {"not my listing", "live", "t_0", "0100", "03ffff", false, false},
        {"not live", "sold", "t_0", "0100", "02abcdef", false, false},
    };
    for (const auto& c : cases) {
        TovaniListingRow r = row("a", "picture", c.status, "me");
        r.utxo = c.utxo;
        r.pubkey = c.seller_key;
        TovaniOffer o;
        o.offer = c.offer;
        r.offers.push_back(o);
        std::string asked_offer, asked_utxo;
        const UiOfferSpendsListing spends = [&](const std::string& offer, const std::string& utxo) {
            asked_offer = offer;
            asked_utxo = utxo;
            return c.spends;
        };
        EXPECT_EQ(ui_listing_has_offers_for_me(r, me, spends), c.alert) << c.what;
        EXPECT_EQ(ui_offer_alert(true, {r}, me, spends), c.alert) << c.what;
        // With the first argument false there is never an alert.
        EXPECT_FALSE(ui_offer_alert(false, {r}, me, spends)) << c.what;
        // In the long-offer case the callback must receive exactly the offer text and the row's
        // utxo.
        if (c.offer == long_offer && !c.utxo.empty() && c.status == "live" && c.seller_key == "02abcdef") {
            EXPECT_EQ(asked_offer, long_offer) << c.what;
            EXPECT_EQ(asked_utxo, c.utxo) << c.what;
        }
    }
    TovaniListingRow none = row("a", "picture", "live", "me");
    none.pubkey = "02abcdef";
    EXPECT_FALSE(ui_listing_has_offers_for_me(none, me, nullptr));
    // No offers means no alert, even with a null callback or an empty key.
    EXPECT_FALSE(ui_listing_has_offers_for_me(none, "", nullptr));
}

struct ReserveCase {
    const char* what;
    std::string status;
    std::string pubkey;
    bool fee_ok;
    bool in_book;
    bool released;
};

TEST(UiBookView, StaleReserves)
{
    const std::string me = "02AA";
    // A reserve is released when its listing is missing from the book or is over. A cancel counts
    // only once fee_ok is set, while force cancelled, expired and sold count at once. Live
    // listings keep their reserve, whoever owns them.
    const ReserveCase cases[] = {
        {"missing from the book", "", "", false, false, true},
        {"my live listing", "live", "02aa", false, true, false},
        {"someone's live listing", "live", "03bb", false, true, false},
        {"cancelled without fee seen", "cancelled", "02aa", false, true, false},
        {"cancelled with fee seen", "cancelled", "02aa", true, true, true},
        {"force cancelled", "force_cancelled", "02aa", false, true, true},
        {"expired", "expired", "02aa", false, true, true},
        {"sold", "sold", "02aa", false, true, true},
    };
    for (const auto& c : cases) {
        std::vector<TovaniListingRow> rows;
        if (c.in_book) {
            TovaniListingRow r = row("l1", "picture", c.status, "me");
            r.pubkey = c.pubkey;
            r.fee_ok = c.fee_ok;
            rows.push_back(r);
        }
        TovaniReserve res;
        res.utxo = "u_0";
        res.listing = "l1";
        TovaniReserve unlisted;
        unlisted.utxo = "u_1";  // no listing yet: never released here
        const auto out = ui_reserves_to_release({res, unlisted}, rows, me);
        // Only listing ids come back, and the unlisted reserve never adds one.
        EXPECT_EQ(out, c.released ? std::vector<std::string>{"l1"} : std::vector<std::string>{}) << c.what;
    }
}

}  // namespace
