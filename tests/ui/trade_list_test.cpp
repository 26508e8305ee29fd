/*
 * Tests the listing model. ui_list_check turns a wallet lot and typed fields into a draft, and
 * that draft must pass before it feeds ui_list_post_body or ui_list_worker_run. The tests also
 * cover the sorted post body, the tile and lot-load steps, combo labels, and the worker that
 * reserves the lot, posts, then settles the reservation. ListWorld records each injected wallet
 * call, so the worker tests compare exact call sequences.
 */
#include "ui/model/trade_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kTxid = "ABCDEF0123456789abcdef0123456789abcdef0123456789abcdef0123456789";
const std::string kTxidLower = "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789";
const std::string kListing = "1111111111111111111111111111111111111111111111111111111111111111";

// A picture lot whose txid is upper case while its origin is lower case, showing that the lot utxo
// comes out lower-cased.
OvKelvoOrdRow picture()
{
    OvKelvoOrdRow lot;
    lot.origin = kTxidLower + "_0";
    lot.txid = kTxid;
    lot.vout = 0;
    lot.name = "Sunset";
    return lot;
}

OvKelvoOrdRow tokens(const std::string& amt)
{
    OvKelvoOrdRow lot;
    lot.origin = kTxidLower + "_2";
    lot.txid = kTxidLower;
    lot.vout = 2;
    lot.amt = amt;
    lot.token_id = "tok_0";
    lot.icon = "icon_0";
    return lot;
}

// Passes every check; each test spoils it from here.
UiListForm good_form(int item)
{
    UiListForm f;
    f.connected = true;
    f.handle = "seller";
    f.paymail_domain = "pay.test";
    f.item = item;
    f.qty = "1";
    f.price = "0.5";
    f.note = "fine piece";
    return f;
}

TEST(TradeList, RefusalsComeInTheirOrder)
{
    const std::vector<OvKelvoOrdRow> lots = {picture(), tokens("250")};
    struct Case {
        const char* what;
        void (*spoil)(UiListForm&);
        const char* status;
        const char* refusal;
    };
    // Each case spoils one more field than the next, so only the first check in order may answer.
    const Case cases[] = {
        {"busy", [](UiListForm& f) { f.busy = true; f.connected = false; f.handle.clear(); f.item = 9; },
         "Already working...", ""},
        {"not connected", [](UiListForm& f) { f.connected = false; f.handle.clear(); f.item = -1; }, "",
         "Connect a Kelvo wallet first."},
        {"no handle", [](UiListForm& f) { f.handle.clear(); f.item = 2; }, "",
         "Publish a @pay.test name in Kelvo first."},
        {"no lot", [](UiListForm& f) { f.item = -1; f.price = "x"; }, "", "Pick a lot from this wallet."},
        {"lot past the end", [](UiListForm& f) { f.item = 2; f.price = "x"; }, "", "Pick a lot from this wallet."},
        {"price", [](UiListForm& f) { f.price = "0"; f.note.clear(); }, "",
         "Enter a price in BSV (total for the qty)."},
        {"note", [](UiListForm& f) { f.note = " \t"; f.qty = "0"; }, "",
         "Add a short note (1\xE2\x80\x93" "140 characters)."},
        {"qty", [](UiListForm& f) { f.qty = "0"; }, "", "Qty must be at least 1."},
    };
    for (const Case& c : cases) {
        UiListForm f = good_form(1);
        c.spoil(f);
        const UiListCheck check = ui_list_check(f, lots);
        EXPECT_FALSE(check.ok) << c.what;
        EXPECT_EQ(check.status, c.status) << c.what;
        EXPECT_EQ(check.refusal, c.refusal) << c.what;
    }
}

TEST(TradeList, QtyRules)
{
    OvKelvoOrdRow merged = tokens("1000");
    // The second member is the lot's own output with its txid in upper case. Its amount of 400,
    // not the total of 1000, caps the qty.
    merged.outpoints = {"FEED" + std::string(60, '0') + ":5", kTxid + "_2"};
    merged.outpoint_amts = {"600", "400"};
    OvKelvoOrdRow merged_head = merged;
    merged_head.vout = 9;  // names no member: the loader's first member stands for it
    OvKelvoOrdRow merged_unknown = merged;
    merged_unknown.outpoint_amts.clear();
    OvKelvoOrdRow single = tokens("250");
    single.outpoints = {single.origin};
    OvKelvoOrdRow short_amounts = merged;
    short_amounts.outpoint_amts = {"600"};
    const OvKelvoOrdRow no_amt = tokens("");
    struct Case {
        OvKelvoOrdRow lot;
        const char* typed;
        const char* refusal;  // "" passes
        const char* posted;
    };
    const char* const held = "Qty must be at least 1 and no more than you hold of this lot.";
    const char* const whole = "Qty must be a whole number.";
    const char* const one = "Qty must be at least 1.";
    // Picture lots ignore the typed qty and post 1. A token qty is trimmed and must be a whole
    // number from 1 to what is held: "0" and "" ask for at least 1, while "00" gets the held
    // message. Values past 2^64 - 1, typed or held, are not whole numbers, and without amt there
    // is no upper limit. A merged lot is capped by its matching member, or by the first when none
    // matches. Fewer amounts than outpoints, or none, refuses any qty, while a single outpoint
    // falls back to amt.
    const Case cases[] = {
        {picture(), "abc", "", "1"},
        {picture(), "", "", "1"},
        {tokens("250"), "250", "", "250"},
        {tokens("250"), " 7\t", "", "7"},
        {tokens("250"), "251", held, ""},
        {tokens("250"), "00", held, ""},
        {tokens("250"), "0", one, ""},
        {tokens("250"), "", one, ""},
        {tokens("250"), "2.5", whole, ""},
        {tokens("250"), "12abc", whole, ""},
        {tokens("250"), "-3", whole, ""},
        {tokens("250"), "18446744073709551616", whole, ""},
        {tokens("18446744073709551616"), "1", whole, ""},
        {tokens("18446744073709551615"), "18446744073709551615", "", "18446744073709551615"},
        {no_amt, "abc", whole, ""},
        {no_amt, "00", one, ""},
        {no_amt, "5000", "", "5000"},
        {merged, "400", "", "400"},
        {merged, "401", held, ""},
        {merged, "1000", held, ""},
        {merged_head, "600", "", "600"},
        {merged_head, "601", held, ""},
        {short_amounts, "1", held, ""},
        {merged_unknown, "1", held, ""},
        {single, "250", "", "250"},
    };
    for (const Case& c : cases) {
        UiListForm f = good_form(0);
        f.qty = c.typed;
        const UiListCheck check = ui_list_check(f, {c.lot});
        EXPECT_EQ(check.refusal, c.refusal) << c.typed << " on " << c.lot.amt;
        EXPECT_EQ(check.ok, std::string(c.refusal).empty()) << c.typed;
        if (check.ok) {
            EXPECT_EQ(check.draft.qty, c.posted) << c.typed;
        }
    }
}

TEST(TradeList, NoteIsCountedInBytesAndPriceMustBePositive)
{
    std::string euros;
    for (int i = 0; i < 47; ++i) euros += "\xE2\x82\xAC";  // 47 characters, 141 bytes
    struct Case {
        std::string note;
        std::string price;
        bool ok;
        int64_t price_sats;
    };
    // The note limit is 140 bytes after trimming, so 46 three-byte characters (138 bytes) pass.
    // Price is trimmed and must exceed zero, and a comma is rejected: 1 is 100000000 sats and
    // 0.00000001 is 1.
    const Case cases[] = {
        {std::string(140, 'n'), "1", true, 100000000},
        {std::string(141, 'n'), "1", false, 0},
        {euros, "1", false, 0},
        {euros.substr(3), "1", true, 100000000},
        {"  ok\r\n", " 0.00000001 ", true, 1},
        {"ok", "0", false, 0},
        {"ok", "0.00000000", false, 0},
        {"ok", "-1", false, 0},
        {"ok", "1,5", false, 0},
    };
    for (const Case& c : cases) {
        UiListForm f = good_form(0);
        f.note = c.note;
        f.price = c.price;
        const UiListCheck check = ui_list_check(f, {picture()});
        EXPECT_EQ(check.ok, c.ok) << c.note.size() << " " << c.price;
        if (c.ok) {
            EXPECT_EQ(check.draft.price_sats, c.price_sats) << c.price;
        }
    }
}

TEST(TradeList, BodyIsTheExactSortedPost)
{
    UiListForm f = good_form(0);
    f.qty = "40";
    f.note = "  forty of them ";
    f.price = "0.25";
    const UiListCheck check = ui_list_check(f, {tokens("250")});
    ASSERT_TRUE(check.ok) << check.refusal;
    // Expiry is now plus the listing lifetime: 1702419200 - 1700000000 = 2419200 seconds. The note
    // is trimmed, price 0.25 becomes 25000000 sats, and a token lot posts its token id as origin
    // along with its icon.
    const nlohmann::json body =
        ui_list_post_body(check.draft, {"seller", "1PayAddr", "1OrdAddr"}, 1700000000);
    EXPECT_EQ(body.dump(),
              R"({"exp":1702419200,"handle":"seller","icon":"icon_0","kind":"bsv21","note":"forty of them",)"
              R"("ord_addr":"1OrdAddr","origin":"tok_0","pay_addr":"1PayAddr","price_sats":25000000,"qty":"40",)"
              R"("type":"tv_list","utxo":")" + kTxidLower + R"(_2"})");

    const UiListCheck pic = ui_list_check(good_form(0), {picture()});
    ASSERT_TRUE(pic.ok);
    const nlohmann::json pic_body = ui_list_post_body(pic.draft, {"seller", "p", "o"}, 0);
    // A picture posts its own origin as both origin and icon, with qty 1 and its name, and no sym
    // key.
    EXPECT_EQ(pic_body["kind"], "picture");
    EXPECT_EQ(pic_body["origin"], kTxidLower + "_0");
    EXPECT_EQ(pic_body["icon"], kTxidLower + "_0");
    EXPECT_EQ(pic_body["name"], "Sunset");
    EXPECT_EQ(pic_body["qty"], "1");
    EXPECT_FALSE(pic_body.contains("sym"));

    OvKelvoOrdRow unknown_output = picture();
    unknown_output.txid.clear();
    unknown_output.origin = "ORIGIN_7";
    // The utxo is txid and vout lower-cased; without a txid the origin is lower-cased instead.
    EXPECT_EQ(ui_lot_utxo(unknown_output), "origin_7");
    EXPECT_EQ(ui_lot_utxo(picture()), kTxidLower + "_0");
}

TEST(TradeList, TileAndLotsLoad)
{
    struct Case {
        bool connected, open, busy;
        UiListOpenStep step;
        std::string text;
    };
    // Connection is checked first, then an already open window is brought forward before busy is
    // considered; only an idle tile loads lots.
    const Case cases[] = {
        {false, true, true, UiListOpenStep::note, "Connect a Kelvo wallet first."},
        {true, true, true, UiListOpenStep::to_front, ""},
        {true, false, true, UiListOpenStep::status, "Already working..."},
        {true, false, false, UiListOpenStep::load, "Loading lots from this wallet..."},
    };
    for (const Case& c : cases) {
        const UiListOpen open = ui_list_open(c.connected, c.open, c.busy);
        EXPECT_EQ(open.step, c.step);
        EXPECT_EQ(open.text, c.text);
    }
    struct Loaded {
        std::string result;
        size_t lots;
        bool open;
        std::string status;
    };
    // An error result becomes the status even when lots arrived; success with no lots keeps the
    // window closed and shows advice.
    const Loaded loaded[] = {
        {"error: wallet changed.", 3, false, "error: wallet changed."},
        {"success", 0, false, "No lots on this wallet yet. Mint or receive in Kelvo first."},
        {"success: 2 lots", 2, true, "Pick a lot and post a listing."},
    };
    for (const Loaded& c : loaded) {
        const UiLotsLoaded l = ui_list_lots_loaded(c.result, c.lots);
        EXPECT_EQ(l.open_window, c.open) << c.result;
        EXPECT_EQ(l.status, c.status) << c.result;
    }
}

TEST(TradeList, ComboLabels)
{
    OvKelvoOrdRow unnamed_token = tokens("1000");
    OvKelvoOrdRow bare = picture();
    bare.name.clear();
    OvKelvoOrdRow named_token = tokens("5");
    named_token.name = "GOLD";
    // A name goes first, else the token id for tokens or the origin for pictures; tokens add their
    // amt and "lots", pictures the word picture.
    EXPECT_EQ(ui_lot_label(picture()), "Sunset  picture");
    EXPECT_EQ(ui_lot_label(unnamed_token), "tok_0  1000 lots");
    EXPECT_EQ(ui_lot_label(bare), kTxidLower + "_0  picture");
    EXPECT_EQ(ui_lot_label(named_token), "GOLD  5 lots");
}

// Records what the listing worker asked of the wallet, in order.
struct ListWorld {
    bool frozen = false;
    std::string reserve_answer;
    std::string post_answer = "success: " + kListing;
    std::vector<std::string> log;
    nlohmann::json posted;

    UiListWorkerCalls calls()
    {
        UiListWorkerCalls c;
        // The note set here never reaches the result: the expected frozen error has no "why" in
        // it.
        c.own_identity_frozen = [this](std::string& note) {
            log.push_back("frozen?");
            note = "why";
            return frozen;
        };
        // Fills name only when empty and icon only when empty, but always sets sym, so the lot's
        // own icon_0 survives into the post.
        c.token_meta = [this](const std::string& origin, const std::string& kind, std::string& name, std::string& sym,
                              std::string& icon) {
            log.push_back("meta " + origin + " " + kind);
            if (name.empty()) name = "Meta name";
            sym = "MET";
            icon = icon.empty() ? "meta icon" : icon;
        };
        c.poster = [this] {
            log.push_back("poster");
            return UiListPoster{"seller", "1Pay", "1Ord"};
        };
        c.now = [] { return int64_t{1000}; };
        c.reserve_add = [this](const std::string& utxo, const std::string& origin, int64_t exp) {
            log.push_back("reserve " + utxo + " " + origin + " " + std::to_string(exp));
            return reserve_answer;
        };
        c.post_send = [this](nlohmann::json& post, bool house_fee) {
            log.push_back(std::string("post fee=") + (house_fee ? "yes" : "no"));
            posted = post;
            return post_answer;
        };
        c.reserve_set_listing = [this](const std::string& utxo, const std::string& listing) {
            log.push_back("bind " + utxo + " " + listing);
            return std::string();
        };
        c.reserve_release = [this](const std::string& key) {
            log.push_back("release " + key);
            return std::string();
        };
        return c;
    }
};

TEST(TradeList, WorkerReservesPostsAndSettlesTheReserve)
{
    const std::string utxo = kTxidLower + "_2";
    // The reservation expires with the listing: now (1000) plus the lifetime.
    const std::string reserve = "reserve " + utxo + " tok_0 " + std::to_string(1000 + ui_list_lifetime_seconds);
    // Every case that reaches the post shares this prefix; listing charges the house fee, unlike
    // cancel and fill.
    const std::vector<std::string> head = {"frozen?", "meta tok_0 bsv21", "poster", reserve, "post fee=yes"};
    struct Case {
        const char* what;
        bool frozen;
        std::string reserve_answer;
        std::string post_answer;
        std::string result;
        std::vector<std::string> log;
    };
    // A frozen identity stops after the first call, and a refused reservation returns its answer
    // and never posts. After a post, a returned txid binds the reservation to the listing, a bare
    // success keeps it, and an error releases it.
    const Case cases[] = {
        {"frozen", true, "", "", "error: This identity is frozen. No list.", {"frozen?"}},
        {"reserve refused", false, "error: that UTXO is already listed.", "",
         "error: that UTXO is already listed.", {"frozen?", "meta tok_0 bsv21", "poster", reserve}},
        {"posted", false, "", "success: " + kListing, "success: " + kListing, {"bind " + utxo + " " + kListing}},
        {"posted, no txid", false, "", "success", "success", {}},
        {"post failed", false, "", "error: no coins", "error: no coins", {"release " + utxo}},
    };
    UiListForm f = good_form(0);
    f.qty = "10";
    const UiListCheck check = ui_list_check(f, {tokens("250")});
    ASSERT_TRUE(check.ok);
    for (const Case& c : cases) {
        ListWorld world;
        world.frozen = c.frozen;
        world.reserve_answer = c.reserve_answer;
        world.post_answer = c.post_answer;
        EXPECT_EQ(ui_list_worker_run(check.draft, world.calls()), c.result) << c.what;
        std::vector<std::string> expected = c.log;
        if (c.post_answer.size() > 0) expected.insert(expected.begin(), head.begin(), head.end());
        EXPECT_EQ(world.log, expected) << c.what;
        if (!c.post_answer.empty()) {
            EXPECT_EQ(world.posted["name"], "Meta name") << c.what;
            EXPECT_EQ(world.posted["sym"], "MET") << c.what;
            EXPECT_EQ(world.posted["icon"], "icon_0") << c.what;
            EXPECT_EQ(world.posted["exp"], 1000 + ui_list_lifetime_seconds) << c.what;
        }
    }
}

TEST(TradeList, ReserveAfterPost)
{
    struct Case {
        std::string result;
        UiReserveStep step;
        std::string listing;
    };
    // Binding needs a success prefix in exact case, and kListing is picked out of text that has a
    // word before it and "ff" after it; an error releases even when it names a txid.
    const Case cases[] = {
        {"success: txid " + kListing + "ff", UiReserveStep::bind_listing, kListing},
        {"success", UiReserveStep::keep, ""},
        {"error: broadcast failed " + kListing, UiReserveStep::release, ""},
        {"Success: " + kListing, UiReserveStep::release, ""},
    };
    for (const Case& c : cases) {
        const UiReserveAfterPost after = ui_list_reserve_after_post(c.result);
        EXPECT_EQ(after.step, c.step) << c.result;
        EXPECT_EQ(after.listing, c.listing) << c.result;
    }
}

}  // namespace
