// The Listings & Offers cards, with the offer checks injected.
#include "ui/model/mine_cards.h"
#include "ui/model/trade_numbers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kKey = "02aabb";
// A 64-character hash plus an output index. The injected spends check below matches offers whose
// text starts with "spends:" followed by this value.
const std::string kUtxo = std::string(64, 'c') + "_0";
// An offer transaction long enough to be checked; "spends:<utxo>" says which outpoint it spends.
std::string offer_hex(const std::string& spends)
{
    return "spends:" + spends + std::string(80, '0');
}

UiMineInputs inputs()
{
    UiMineInputs in;
    in.user_key = "02AABB";  // compared lower-cased
    in.user_handle = "ann";
    // The injected checks work like this: spends is a prefix match, status gives 2 for any hex
    // that contains "gone" and 1 otherwise, and any positive time shows one fixed date.
    in.spends = [](const std::string& hex, const std::string& utxo) { return hex.rfind("spends:" + utxo, 0) == 0; };
    in.status = [](const std::string& hex) { return hex.find("gone") != std::string::npos ? 2 : 1; };
    in.date_text = [](int64_t t) { return t > 0 ? "2026-12-17" : "-"; };
    return in;
}

TovaniOffer offer(const std::string& pubkey, const std::string& handle, const std::string& hex, int64_t pay = 5)
{
    TovaniOffer o;
    o.pubkey = pubkey;
    o.handle = handle;
    o.offer = hex;
    o.pay_sats = pay;
    o.qty = "2";
    return o;
}

TovaniListingRow listing(const std::string& pubkey, const std::string& status, std::vector<TovaniOffer> offers)
{
    TovaniListingRow r;
    r.txid = "l";
    r.pubkey = pubkey;
    r.status = status;
    r.utxo = kUtxo;
    r.name = "Pepe";
    r.sym = "PEP";
    r.qty = "10";
    r.price_sats = 150000000;
    r.exp = 1800000000;
    r.handle = "seller";
    r.offers = std::move(offers);
    return r;
}

TEST(MineCards, TheWaitingCountOnAnOwnListing)
{
    struct Case {
        std::vector<TovaniOffer> offers;
        std::string expires;
    };
    const std::string dot = "  \xc2\xb7  ";
    // As these expectations show, the unchecked "short" offer still counts as waiting. Only
    // checked offers must spend the listing's outpoint and must not report status 2.
    const Case cases[] = {
        {{offer("02x", "x", offer_hex(kUtxo)), offer("02y", "y", "short")}, "2026-12-17" + dot + "2 offers waiting"},
        {{offer("02x", "x", offer_hex(kUtxo))}, "2026-12-17" + dot + "1 offer waiting"},
        {{}, "2026-12-17"},
        // another outpoint: not counted; a spent offer: not counted
        {{offer("02x", "x", offer_hex("other_0")), offer("02y", "y", offer_hex(kUtxo) + "gone")}, "2026-12-17"},
    };
    for (const Case& c : cases) {
        const UiMineCards cards = ui_build_mine_cards({listing(kKey, "live", c.offers)}, inputs());
        ASSERT_EQ(cards.listings.size(), 1u);
        const UiMineCard& card = cards.listings[0];
        EXPECT_EQ(card.kind, "Listing");
        EXPECT_EQ(card.values[0], "Pepe  PEP");
        EXPECT_EQ(card.values[1], "10 lots");
        EXPECT_EQ(card.labels[2], "Asking");
        // 150000000 sats divided by 100000000 gives the eight-decimal 1.50000000.
        EXPECT_EQ(card.values[2], "1.50000000 BSV");
        EXPECT_EQ(card.labels[3], "Expires");
        EXPECT_EQ(card.values[3], c.expires);
    }
}

TEST(MineCards, AnEmptyUtxoCountsEveryCheckedOffer)
{
    // With the utxo cleared, the outpoint is not compared, so the offer on other_0 counts. Putting
    // kUtxo back drops the count to 0.
    TovaniListingRow row = listing(kKey, "live", {offer("02x", "x", offer_hex("other_0"))});
    row.utxo.clear();
    EXPECT_EQ(ui_mine_waiting_count(row, inputs()), 1);
    row.utxo = kUtxo;
    EXPECT_EQ(ui_mine_waiting_count(row, inputs()), 0);
}

TEST(MineCards, OwnOffersOnLiveListingsOnly)
{
    // The listing belongs to 02seller and is cancelled, so neither list gets a real card and both
    // fall back to one placeholder.
    const UiMineCards cancelled =
        ui_build_mine_cards({listing("02seller", "cancelled", {offer(kKey, "ann", "short")})}, inputs());
    ASSERT_EQ(cancelled.offers.size(), 1u);
    EXPECT_TRUE(cancelled.offers[0].placeholder);
    EXPECT_EQ(cancelled.offers[0].kind, "None yet");
    EXPECT_EQ(cancelled.offers[0].values[0], "You have no open offers.");
    EXPECT_EQ(cancelled.listings[0].values[0], "You have no live listings.");

    // Of these four offers, two are expected: the handle match "ann" and the own-key offer that
    // spends kUtxo. Bob's offer and the offer on the other outpoint are left out.
    TovaniListingRow live = listing("02seller", "live",
                                    {offer("", "ann", "short", 0),               // no pubkey: by handle
                                     offer("", "bob", "short"),                  // someone else's
                                     offer(kKey, "", offer_hex("other_0")),      // spends another outpoint
                                     offer(kKey, "", offer_hex(kUtxo), 150000000)});
    live.name.clear();
    live.sym = "PEP";
    const UiMineCards cards = ui_build_mine_cards({live}, inputs());
    ASSERT_EQ(cards.offers.size(), 2u);
    EXPECT_EQ(cards.offers[0].kind, "Offer");
    EXPECT_EQ(cards.offers[0].values[0], "PEP");
    EXPECT_EQ(cards.offers[0].values[1], "2 lots");
    EXPECT_EQ(cards.offers[0].labels[2], "You pay");
    // A pay of zero shows as "-", while 150000000 on the second card shows as an eight-decimal BSV
    // amount.
    EXPECT_EQ(cards.offers[0].values[2], "-");
    // The fourth value is the listing's handle, "seller". Once the handle and paymail are cleared
    // below, it becomes "-".
    EXPECT_EQ(cards.offers[0].values[3], "seller");
    EXPECT_EQ(cards.offers[1].values[2], "1.50000000 BSV");

    live.utxo.clear();
    live.handle.clear();
    live.paymail.clear();
    const UiMineCards open = ui_build_mine_cards({live}, inputs());
    EXPECT_EQ(open.offers.size(), 3u);  // with no utxo the other-outpoint offer stands
    EXPECT_EQ(open.offers[0].values[3], "-");
}

TEST(MineCards, TitlesAndQuantities)
{
    TovaniListingRow r;
    r.origin = "o_1";
    EXPECT_EQ(ui_listing_title(r), "o_1");
    r.name = "Pepe";
    EXPECT_EQ(ui_listing_title(r), "Pepe");
    EXPECT_EQ(ui_lots_text(""), "-");
    // A text equal to "lot" is kept as it is, while "lo" and "1" get the " lots" suffix.
    EXPECT_EQ(ui_lots_text("1"), "1 lots");
    EXPECT_EQ(ui_lots_text("lot"), "lot");
    EXPECT_EQ(ui_lots_text("lo"), "lo lots");
}

TEST(MineCards, Heights)
{
    const UiMineCards one = ui_build_mine_cards({listing(kKey, "live", {})}, inputs());
    // One listing card (224) plus one offer placeholder (108) plus the fixed parts 52 and 48 gives
    // 432.
    EXPECT_EQ(one.content_height, 52 + 224 + 48 + 108);
    EXPECT_EQ(ui_mine_client_height(one.content_height), 564);
    std::vector<TovaniListingRow> many(6, listing(kKey, "live", {}));
    const UiMineCards lots = ui_build_mine_cards(many, inputs());
    EXPECT_EQ(lots.listings.size(), 6u);
    // These cases expect 680 + 124 = 804 for six listing cards and 340 + 124 = 464 for zero
    // content, so the client height stays inside those two values here.
    EXPECT_EQ(ui_mine_client_height(lots.content_height), 680 + 124);
    EXPECT_EQ(ui_mine_client_height(0), 340 + 124);
    // No wallet: no key, no handle, both placeholders.
    const UiMineCards none = ui_build_mine_cards({listing(kKey, "live", {offer("", "ann", "short")})}, UiMineInputs{});
    EXPECT_TRUE(none.listings[0].placeholder);
    EXPECT_TRUE(none.offers[0].placeholder);
    EXPECT_EQ(none.content_height, 52 + 108 + 48 + 108);
}

TEST(MineCards, Page)
{
    // The page value for the one-listing client height of 564 is 440, and a height of 100 gives
    // 40.
    EXPECT_EQ(ui_mine_page(564), 440);
    EXPECT_EQ(ui_mine_page(100), 40);
}

} // namespace
