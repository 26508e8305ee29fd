/*
 * Checks the cancel flow's decisions: which offer on a listing belongs to the user, what the
 * cancel tile does for a selection, the recheck and gate run before posting, the cards shown
 * before an offer cancel, and the two workers that post and then release reservations. The helpers
 * build offers and listings with fixed fields, so each table case changes only what it tests.
 * Workers are driven through injected call objects, so the tests see the order of calls and what
 * each one received without a wallet or network.
 */
#include "ui/model/trade_cancel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kMe = "02" + std::string(64, 'a');
const std::string kOther = "03" + std::string(64, 'c');
const std::string kOfferA = std::string(64, '1');
const std::string kOfferB = std::string(64, '2');

// Builds an offer whose signed hex is "hex_" plus the first four txid characters, so kOfferB
// yields "hex_2222", as the tile test checks.
TovaniOffer offer(const std::string& txid, const std::string& pubkey, const std::string& handle,
                  const std::string& qty = "5", int64_t pay = 250000)
{
    TovaniOffer o;
    o.txid = txid;
    o.pubkey = pubkey;
    o.handle = handle;
    o.qty = qty;
    o.pay_sats = pay;
    o.offer = "hex_" + txid.substr(0, 4);
    return o;
}

// Every listing shares one txid and one lot utxo, so rows differ only by owner key and status.
TovaniListingRow listing(const std::string& pubkey, const std::string& status = "live")
{
    TovaniListingRow row;
    row.txid = std::string(64, 'e');
    row.utxo = std::string(64, 'f') + "_1";
    row.origin = "tok_0";
    row.name = "Gold";
    row.sym = "GLD";
    row.handle = "seller";
    row.paymail = "seller@pay.test";
    row.pubkey = pubkey;
    row.status = status;
    return row;
}

TEST(TradeCancel, OwnOfferIsTheLastMatch)
{
    struct Case {
        const char* what;
        std::vector<TovaniOffer> offers;
        std::string key;
        std::string handle;
        int found;
    };
    // A key beats a handle: an offer carrying a key counts only if it equals the user's key, and
    // the handle is consulted only for keyless offers, exactly and case-sensitively. An empty key
    // or handle never matches. With several matches the highest index wins, so the first case
    // returns 2.
    const Case cases[] = {
        {"by key, last of two", {offer(kOfferA, kMe, "me"), offer("x", kOther, "me"), offer(kOfferB, kMe, "")}, kMe,
         "me", 2},
        {"key wins over handle", {offer(kOfferA, kOther, "me")}, kMe, "me", -1},
        {"handle when the offer has no key", {offer(kOfferA, "", "me"), offer(kOfferB, kOther, "x")}, kMe, "me", 0},
        {"handle compared exactly", {offer(kOfferA, "", "Me")}, kMe, "me", -1},
        {"empty handle never", {offer(kOfferA, "", "")}, kMe, "", -1},
        {"empty key never", {offer(kOfferA, "", "x"), offer(kOfferB, "", "y")}, "", "", -1},
        {"empty key, handle still counts", {offer(kOfferA, "", "me")}, "", "me", 0},
        {"none", {}, kMe, "me", -1},
    };
    for (const Case& c : cases) {
        // The listing belongs to kOther, so each result depends on the offers alone, not on who
        // owns the listing.
        TovaniListingRow row = listing(kOther);
        row.offers = c.offers;
        EXPECT_EQ(ui_own_offer_index(row, c.key, c.handle), c.found) << c.what;
    }
}

TEST(TradeCancel, TileChoosesBetweenListingAndOffer)
{
    TovaniListingRow mine = listing(kMe);
    TovaniListingRow mine_sold = listing(kMe, "sold");
    TovaniListingRow theirs = listing(kOther);
    theirs.offers = {offer(kOfferA, kMe, "me"), offer(kOfferB, kMe, "me", "7 lots", 0)};
    TovaniListingRow keyless = listing("");
    struct Case {
        const char* what;
        const TovaniListingRow* selected;
        bool connected;
        std::string key;
        UiCancelAction action;
        std::string refusal;
    };
    // Refusals come in table order: selection, then connection, then ownership and closed status.
    // The "neither" case passes only the first ten characters of kOther, so ownership needs the
    // whole key, not a prefix.
    const Case cases[] = {
        {"no selection", nullptr, true, kMe, UiCancelAction::refuse,
         "Select a listing (yours to unlist, or one you offered on)."},
        {"not connected", &mine, false, kMe, UiCancelAction::refuse, "Connect a Kelvo wallet first."},
        {"own, closed", &mine_sold, true, kMe, UiCancelAction::refuse, "That listing is already closed."},
        {"own, live", &mine, true, kMe, UiCancelAction::confirm_listing_cancel, ""},
        {"offer on theirs", &theirs, true, kMe, UiCancelAction::offer_cancel, ""},
        {"neither", &theirs, true, kOther.substr(0, 10), UiCancelAction::refuse,
         "That listing is not yours, and you have no open offer on it."},
        {"empty key owns no keyless listing", &keyless, true, "", UiCancelAction::refuse,
         "That listing is not yours, and you have no open offer on it."},
    };
    for (const Case& c : cases) {
        // The handle is "nobody" here so only keys decide; the checks below pass "me" to read the
        // chosen fields.
        const UiCancelChoice choice = ui_cancel_choice(c.selected, c.connected, c.key, "nobody");
        EXPECT_EQ(choice.action, c.action) << c.what;
        EXPECT_EQ(choice.refusal, c.refusal) << c.what;
    }
    const UiCancelChoice own = ui_cancel_choice(&mine, true, kMe, "me");
    EXPECT_EQ(own.listing_txid, mine.txid);
    EXPECT_EQ(own.utxo, mine.utxo);
    // Both offers on theirs carry kMe, so the request names the later one, kOfferB, with its hex.
    const UiCancelChoice off = ui_cancel_choice(&theirs, true, kMe, "me");
    EXPECT_EQ(off.request.offer, kOfferB);
    EXPECT_EQ(off.request.listing, theirs.txid);
    EXPECT_EQ(off.request.offer_hex, "hex_2222");
}

TEST(TradeCancel, ListingCancelIsCheckedAgainAfterItsNote)
{
    const TovaniListingRow mine = listing(kMe);
    TovaniListingRow closed = mine;
    closed.status = "cancelled";
    struct Case {
        bool busy;
        std::vector<TovaniListingRow> rows;
        std::string key;
        std::string status;
        std::string refusal;
    };
    // Busy is reported as a status, not a refusal; a missing listing, another key and an empty key
    // all get the same closed refusal as a cancelled status, so the listing must still be live and
    // owned at post time.
    const Case cases[] = {
        {true, {mine}, kMe, "Already working...", ""},
        {false, {mine}, kMe, "", ""},
        {false, {closed}, kMe, "", "That listing is already closed."},
        {false, {}, kMe, "", "That listing is already closed."},
        {false, {mine}, kOther, "", "That listing is already closed."},
        {false, {mine}, "", "", "That listing is already closed."},
    };
    for (const Case& c : cases) {
        const UiCancelRecheck check = ui_cancel_recheck(c.busy, c.rows, mine.txid, c.key);
        EXPECT_EQ(check.status, c.status);
        EXPECT_EQ(check.refusal, c.refusal);
    }
    // nlohmann::json keeps object keys sorted, so dump gives a fixed string to compare byte for
    // byte.
    EXPECT_EQ(ui_cancel_post_body("me", mine.txid).dump(),
              R"({"handle":"me","listing":")" + mine.txid + R"(","type":"tv_cancel"})");
}

TEST(TradeCancel, OfferCancelGateAndCards)
{
    TovaniListingRow theirs = listing(kOther);
    UiOfferCancelRequest good = ui_offer_cancel_request(theirs, offer(kOfferA, kMe, "me", "5", 250000));
    // Variants of one valid request: a 63-character offer txid, no listing, and no signed hex;
    // each one fails the gate on its own.
    UiOfferCancelRequest short_txid = good;
    short_txid.offer = kOfferA.substr(1);
    UiOfferCancelRequest no_listing = good;
    no_listing.listing.clear();
    UiOfferCancelRequest no_hex = good;
    no_hex.offer_hex.clear();
    struct Case {
        bool busy;
        UiOfferCancelRequest request;
        std::string status;
        std::string refusal;
    };
    const Case cases[] = {
        {true, good, "Already working...", ""},
        {false, short_txid, "", "Pick one of your open offers."},
        {false, no_listing, "", "Pick one of your open offers."},
        {false, no_hex, "", "Refresh the book, then cancel this offer."},
        {false, good, "", ""},
    };
    for (const Case& c : cases) {
        const UiOfferCancelGate gate = ui_offer_cancel_gate(c.busy, c.request);
        EXPECT_EQ(gate.status, c.status);
        EXPECT_EQ(gate.refusal, c.refusal);
    }
    EXPECT_EQ(ui_offer_cancel_post_body("me", good).dump(),
              R"({"handle":"me","listing":")" + theirs.txid + R"(","offer":")" + kOfferA +
                  R"(","type":"tv_offer_cancel"})");

    TovaniListingRow bare = listing(kOther);
    bare.name.clear();
    bare.sym.clear();
    bare.origin.clear();
    bare.handle.clear();
    bare.paymail.clear();
    TovaniListingRow sym_only = bare;
    sym_only.sym = "GLD";
    TovaniListingRow by_paymail = listing(kOther);
    by_paymail.handle.clear();
    struct CardCase {
        TovaniListingRow row;
        TovaniOffer offer;
        std::vector<std::string> values;
    };
    const std::string what = "Takes your offer off the book. No second list fee.";
    // Each card case traces one fallback. 250000 sats shows as 0.00250000 with eight decimals, and
    // zero or negative pay shows "-". A qty already ending in "lots" is kept, and an empty one
    // shows "-". The item falls back from name and symbol, to the symbol alone, to "(listing)".
    // The seller falls back from handle, to paymail, to "-".
    const CardCase card_cases[] = {
        {theirs, offer(kOfferA, kMe, "me", "5", 250000), {"Gold  GLD", "5 lots", "0.00250000 BSV", "seller", what}},
        {by_paymail, offer(kOfferA, kMe, "me", "5 lots", 0), {"Gold  GLD", "5 lots", "-", "seller@pay.test", what}},
        {bare, offer(kOfferA, kMe, "me", "", -5), {"(listing)", "-", "-", "-", what}},
        {sym_only, offer(kOfferA, kMe, "me", "1", 1), {"GLD", "1 lots", "0.00000001 BSV", "-", what}},
    };
    for (const CardCase& c : card_cases) {
        const std::vector<UiTextCard> cards = ui_offer_cancel_cards(ui_offer_cancel_request(c.row, c.offer));
        ASSERT_EQ(cards.size(), 5u);
        const char* titles[] = {"Item", "Your offer", "You were going to pay", "Seller", "What this does"};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(cards[i].title, titles[i]);
            EXPECT_EQ(cards[i].value, c.values[i]) << titles[i];
        }
    }
}

TEST(TradeCancel, WorkersLetGoOnlyAfterASuccessfulPost)
{
    struct Case {
        std::string answer;
        std::vector<std::string> released;
    };
    // Only an answer starting "success" releases both reservation keys, the listing txid before
    // the lot utxo; an error releases nothing.
    const Case cases[] = {
        {"success: " + kOfferA, {"listing_txid", "lot_utxo"}},
        {"error: no coins", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> released;
        // Starts true, so the EXPECT_FALSE below fails unless post_send ran and was told to skip
        // the house fee.
        bool fee = true;
        UiCancelWorkerCalls calls;
        calls.post_send = [&](nlohmann::json& post, bool house_fee) {
            fee = house_fee;
            EXPECT_EQ(post["type"], "tv_cancel");
            return c.answer;
        };
        calls.reserve_release = [&](const std::string& key) {
            released.push_back(key);
            return std::string();
        };
        EXPECT_EQ(ui_cancel_worker_run(ui_cancel_post_body("me", "listing_txid"), "listing_txid", "lot_utxo", calls),
                  c.answer);
        EXPECT_FALSE(fee);
        EXPECT_EQ(released, c.released);
    }

    int engine_calls = 0;
    // Counts engine calls, showing that a missing hex is refused before the engine runs, with the
    // gate's wording prefixed by "error: ".
    const UiOfferCancelCall engine = [&](nlohmann::json& post, const std::string& hex) {
        ++engine_calls;
        return "success: cancelled " + post["offer"].get<std::string>() + " " + hex;
    };
    UiOfferCancelRequest request = ui_offer_cancel_request(listing(kOther), offer(kOfferA, kMe, "me"));
    EXPECT_EQ(ui_offer_cancel_worker_run(ui_offer_cancel_post_body("me", request), "", engine),
              "error: Refresh the book, then cancel this offer.");
    EXPECT_EQ(engine_calls, 0);
    EXPECT_EQ(ui_offer_cancel_worker_run(ui_offer_cancel_post_body("me", request), request.offer_hex, engine),
              "success: cancelled " + kOfferA + " hex_1111");
    EXPECT_EQ(engine_calls, 1);
}

}  // namespace
