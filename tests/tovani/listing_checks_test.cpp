// The checks around a listing: token metadata and its cache, the identity freeze test, the lot
// test and the strict outpoint form, and which reserves a loaded book lets go of.
#include "tovani/book_fixture.h"
#include "tovani/lot_checks.h"
#include "tovani/reserve_release.h"
#include "tovani/token_meta.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

// kTxid is 64 lower-case hex digits, the full length the strict outpoint form wants; kOrigin adds
// output 0 in the "txid_vout" form.
const std::string kTxid = std::string(64, 'a');
const std::string kOrigin = kTxid + "_0";

// Each test counts the GET requests the fake saw on an origin's metadata route, which is how a
// cache hit is told apart from a fresh fetch.
class ListingChecks : public BookFakeTest {
protected:
    std::string meta_path(const std::string& origin) const { return "/api/bsv20/id/" + origin; }
    size_t meta_requests(const std::string& origin) const { return fake.requests_to("GET", meta_path(origin)).size(); }
};

// The text with its first 10 bytes upper-cased.
std::string upper_first(std::string s)
{
    // The loop stops at the text's end or at 10 bytes, whichever is first, so a short text such as
    // "abc" simply becomes "ABC". It feeds upper-case hex to checks that must accept either case.
    for (size_t i = 0; i < s.size() && i < 10; ++i)
        s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
    return s;
}

struct Meta {
    std::string name, sym, icon;
};

// The three fields go in as in/out arguments, so a call with the default empty Meta shows only
// what tovani_token_meta fills from its cache or a fetch.
Meta meta_of(const std::string& origin, const std::string& kind, Meta m = {})
{
    tovani_token_meta(origin, kind, m.name, m.sym, m.icon);
    return m;
}

} // namespace

// For a "picture" the origin replaces whatever icon was posted, name and symbol stay as given, and
// the fake sees no request at all.
TEST_F(ListingChecks, PictureTakesItsOriginAsIconWithoutARequest)
{
    Meta m = meta_of(kOrigin, "picture", {"posted", "", "posted-icon"});
    EXPECT_EQ(m.icon, kOrigin);
    EXPECT_EQ(m.name, "posted");
    EXPECT_EQ(m.sym, "");
    EXPECT_EQ(fake.requests().size(), 0u);
}

TEST_F(ListingChecks, TokenMetadataTable)
{
    struct Case {
        const char* name;
        json answer;
        Meta posted;
        Meta want;
    };
    const Case cases[] = {
        {"top-level members", {{"sym", "ABC"}, {"icon", "ic"}, {"name", "Alpha"}}, {}, {"Alpha", "ABC", "ic"}},
        {"nested insc json, no icon anywhere",
         {{"data", {{"insc", {{"json", {{"name", "Nest"}, {"sym", "NS"}}}}}}}},
         {},
         {"Nest", "NS", ""}},
        {"posted name survives", {{"sym", "ABC"}, {"name", "Alpha"}}, {"Mine", "", ""}, {"Mine", "ABC", ""}},
        {"members of another type count as absent", {{"sym", 5}, {"data", {{"insc", "x"}}}}, {}, {"", "", ""}},
    };
    int n = 1;
    for (const auto& c : cases) {
        // Each case gets its own origin so one case's cached metadata cannot answer the next: 60
        // txid characters, "000" and the case number, e.g. case 3 ends "...0003_0". With one digit
        // the txid part stays 64 long, which holds for up to 9 cases.
        std::string origin = kTxid.substr(0, 60) + "000" + std::to_string(n++) + "_0";
        fake.set_default(ov_fake_route("GET", meta_path(origin)), ov_fake_json(c.answer));
        Meta m = meta_of(origin, "bsv21", c.posted);
        EXPECT_EQ(m.name, c.want.name) << c.name;
        EXPECT_EQ(m.sym, c.want.sym) << c.name;
        // Where no icon is found anywhere, the origin itself is expected as the icon.
        EXPECT_EQ(m.icon, c.want.icon.empty() ? origin : c.want.icon) << c.name;
        // This call posts nothing, so its name can only come from the cache. For "posted name
        // survives" that is "Mine", not the server's "Alpha": the values are cached after the
        // merge. The count below then proves one request per origin.
        Meta again = meta_of(origin, "bsv21");
        EXPECT_EQ(again.name, c.want.name) << c.name << ": the cache holds the values as they stood";
        EXPECT_EQ(meta_requests(origin), 1u) << c.name;
    }
}

TEST_F(ListingChecks, FailedMetadataIsAskedAgainSuccessIsCached)
{
    // The queued 500 answers only the first request; later ones get the default answer.
    fake.queue(ov_fake_route("GET", meta_path(kOrigin)), ov_fake_text(500, "down"));
    fake.set_default(ov_fake_route("GET", meta_path(kOrigin)), ov_fake_json({{"sym", "ABC"}}));
    Meta failed = meta_of(kOrigin, "bsv21");
    EXPECT_EQ(failed.sym, "");
    // A failed fetch fills nothing, not even the origin as icon, and is not cached, so the next
    // call fetches again. That success is cached, and the third call adds no request: two in all.
    EXPECT_EQ(failed.icon, "") << "nothing filled after a failure";
    Meta ok = meta_of(kOrigin, "bsv21");
    EXPECT_EQ(ok.sym, "ABC");
    EXPECT_EQ(ok.icon, kOrigin);
    meta_of(kOrigin, "bsv21");
    EXPECT_EQ(meta_requests(kOrigin), 2u);
}

TEST_F(ListingChecks, UnsafeOriginsAndKeysNeverReachARequest)
{
    // Traversal, a negative vout, a leading "../", a query or a missing vout are all refused
    // before any fetch, seen here as an empty icon.
    for (const std::string& origin : {kTxid + "_0/../../x", kTxid + "_-1", "../" + kTxid, kTxid + "_0?a=b", kTxid})
        EXPECT_EQ(meta_of(origin, "bsv21").icon, "") << origin;
    std::string note;
    for (const std::string& key : {std::string(""), "04" + std::string(64, 'a'), "02" + std::string(63, 'a'),
                                   "02" + std::string(62, 'a') + "/.."})
        EXPECT_FALSE(tovani_identity_frozen(key, note)) << key;
    std::string why;
    EXPECT_FALSE(tovani_utxo_unspent(kTxid + "_1/../x", why));
    EXPECT_EQ(why, "bad utxo");
    // None of the refused origins, keys or outpoints above reached the fake.
    EXPECT_EQ(fake.requests().size(), 0u);
}

TEST_F(ListingChecks, IdentityFreezeTable)
{
    struct Case {
        const char* name;
        OvFakeAnswer answer;
        bool frozen;
        std::string note;
    };
    // Only a JSON boolean true freezes; "true" as text does not. The note is copied from
    // frozenNote whenever present, even when not frozen, and is otherwise emptied. A 500 counts as
    // not frozen, whatever its body says.
    const Case cases[] = {
        {"frozen with a note", ov_fake_json({{"frozen", true}, {"frozenNote", "fraud"}}), true, "fraud"},
        {"frozen as text", ov_fake_json({{"frozen", "true"}}), false, ""},
        {"note without frozen", ov_fake_json({{"frozenNote", "watch"}}), false, "watch"},
        {"not frozen", ov_fake_json({{"frozen", false}}), false, ""},
        {"failed request", ov_fake_text(500, "{\"frozen\":true}"), false, ""},
    };
    const std::string key = seller().pub;
    for (const auto& c : cases) {
        fake.set_default(ov_fake_route("GET", "/api/paymail/identity/" + key), c.answer);
        // The "stale" preset proves the note is overwritten on every outcome, including a failure.
        std::string note = "stale";
        EXPECT_EQ(tovani_identity_frozen(key, note), c.frozen) << c.name;
        EXPECT_EQ(note, c.note) << c.name;
    }
}

TEST_F(ListingChecks, SpendLengths)
{
    struct Case {
        const char* name;
        json answer;
        bool unspent;
        std::string why;
    };
    // Only a text of exactly 64 characters counts as a spend; empty, missing, 63 long or a number
    // all leave the output unspent with no reason.
    const Case cases[] = {
        {"spent", {{"spend", std::string(64, 'f')}}, false, "UTXO spent"},
        {"empty spend", {{"spend", ""}}, true, ""},
        {"no spend", json::object(), true, ""},
        {"spend of 63", {{"spend", std::string(63, 'f')}}, true, ""},
        {"spend not a text", {{"spend", 5}}, true, ""},
    };
    for (const auto& c : cases) {
        fake.set_default(ov_fake_route("GET", "/api/txos/" + kTxid + "_3"), ov_fake_json(c.answer));
        std::string why;
        // The route is registered in lower case with "_3", while the call passes an upper-cased
        // txid and ":3", so both case and separator are normalised before the request.
        EXPECT_EQ(tovani_utxo_unspent(upper_first(kTxid) + ":3", why), c.unspent) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
    std::string why;
    // Output 4 has no route on the fake, so the lookup fails and the reason names the failed
    // service.
    EXPECT_FALSE(tovani_utxo_unspent(kTxid + "_4", why));
    EXPECT_EQ(why, "GorillaPool miss");
}

TEST(LotChecks, StrictOutpointTable)
{
    struct Case {
        std::string text;
        bool ok;
        int32_t vout;
    };
    // Accepted: 64 hex digits of either case, then '_' or ':', then plain decimal digits up to the
    // int32 maximum. 2147483648 is one past it and is refused, as are signs, spaces, an empty or
    // non-numeric vout, trailing text, a txid of the wrong length and a non-hex digit.
    const Case cases[] = {
        {kTxid + "_3", true, 3},
        {kTxid + ":3", true, 3},
        {std::string(64, 'A') + "_0", true, 0},
        {kTxid + "_2147483647", true, 2147483647},
        {kTxid + "_2147483648", false, 0},
        {kTxid + "_-1", false, 0},
        {kTxid + "_+1", false, 0},
        {kTxid + "_ 1", false, 0},
        {kTxid + "_", false, 0},
        {kTxid + "_x", false, 0},
        {kTxid + "_1x", false, 0},
        {kTxid + "abcdef_1", false, 0},
        {std::string(63, 'a') + "g_1", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        std::string txid;
        // Preset to -5 so a passing case has to actually write the vout.
        int32_t vout = -5;
        EXPECT_EQ(tovani_parse_outpoint(c.text, txid, vout), c.ok) << c.text;
        if (c.ok) {
            // The all-'A' case must come back as kTxid, so the parsed txid is lower-cased.
            EXPECT_EQ(txid, kTxid) << c.text;
            EXPECT_EQ(vout, c.vout) << c.text;
        }
    }
}

TEST(ReserveRelease, FailedFetchesAreNeverReleasedAsMissing)
{
    auto row = [](const std::string& txid, const std::string& status, const std::string& key, bool fee) {
        TovaniListingRow r;
        r.txid = txid;
        r.status = status;
        r.pubkey = key;
        r.fee_ok = fee;
        return r;
    };
    const std::string me = seller().pub, other = buyer().pub;
    // Each row lists a status, an owner key and whether the fee was paid; "unpaid" is a cancelled
    // listing with fee_ok false.
    std::vector<TovaniListingRow> rows = {
        row("live-mine", "live", me, true),      row("live-other", "live", other, true),
        row("sold", "sold", me, true),           row("unpaid", "cancelled", me, false),
        row("cancelled", "cancelled", me, true), row("expired", "expired", me, true),
    };
    std::vector<TovaniReserve> reserves;
    for (const char* l :
         {"live-mine", "live-other", "sold", "unpaid", "cancelled", "expired", "missing", "unfetched", ""})
        reserves.push_back({"utxo", "origin", l, 0});
    auto released = tovani_reserves_to_release(reserves, rows, upper_first(me), {"unfetched"});
    // Released: sold, paid-and-cancelled, expired, and absent from the book, in reserve order.
    // Kept: live listings of either owner, the unpaid cancellation, the unfetched listing and the
    // empty name, so a fetch that failed never frees a reserve.
    EXPECT_EQ(released, (std::vector<std::string>{"sold", "cancelled", "expired", "missing"}));
}
