/*
 * Tests ov_kelvo_ord_outpoints, which fills a set with "txid:vout" keys for an address's inscribed
 * outputs and unspent tokens, read from two paged listings served by a fake HTTP service. Each
 * test routes the txo and token paths to a paging handler or a queue of answers, calls the
 * function, then checks the returned flag, the keys left in the set and the queries the fake
 * recorded. True means both listings were read to their end. False means the set may lack
 * inscriptions: a page failed, the page cap was reached, an element with an origin had an unusable
 * outpoint, or the address was rejected before any request.
 */
#include "net/onesat.h"

#include "net/http.h"
#include "support/fake_fixture.h"
#include "support/fake_shapes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <set>

using nlohmann::json;

namespace {

const std::string address = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";
const std::string txo_path = "/api/txos/address/" + address + "/unspent";
const std::string token_path = "/api/bsv20/" + address + "/unspent";

// Builds a key in the set's format, e.g. key(t, 2) gives t + ":2".
std::string key(const std::string& txid, int vout)
{
    return txid + ":" + std::to_string(vout);
}

// Serves a listing the way the index pages it: "limit" items (100 unless asked) from "offset".
OvFakeHandler paged(const json& items)
{
    return [items](const OvFakeRequest& r) {
        // A missing parameter falls back to limit 100 or offset 0. With 250 items,
        // limit=100&offset=200 returns items 200 to 249, a short page of 50.
        size_t limit = r.param("limit").empty() ? 100 : std::stoul(r.param("limit"));
        size_t offset = r.param("offset").empty() ? 0 : std::stoul(r.param("offset"));
        json page = json::array();
        for (size_t i = offset; i < items.size() && i < offset + limit; ++i) page.push_back(items[i]);
        return ov_fake_json(page);
    };
}

std::set<std::string> sorted(const std::unordered_set<std::string>& s)
{
    return std::set<std::string>(s.begin(), s.end());
}

// Lists the query strings of the GET requests to path, so a test can check how many pages were
// asked for and at which offsets.
std::vector<std::string> queries(const OvFakeService& fake, const std::string& path)
{
    std::vector<std::string> out;
    for (const OvFakeRequest& r : fake.requests_to("GET", path)) out.push_back(r.query);
    return out;
}

using OneSatTest = OvFakeTest;

TEST_F(OneSatTest, ReadsEveryTxoPageAndTheTokenListing)
{
    json txos = json::array();
    std::set<std::string> expected;
    // Every fifth output (i = 0, 5, 10, ...) has no origin, so 200 of the 250 keys are expected,
    // with vout cycling 0, 1, 2.
    for (int i = 0; i < 250; ++i) {
        std::string txid = ov_fake_txid(i);
        bool inscribed = i % 5 != 0;  // plain coins of the address are listed too
        txos.push_back(ov_fake_onesat_txo(txid, i % 3, inscribed ? txid + "_0" : "", address));
        if (inscribed) expected.insert(key(txid, i % 3));
    }
    const std::string tok_a = ov_fake_txid(900), tok_b = ov_fake_txid(901);
    // The second token carries a spend txid and must be left out. The third names the same
    // outpoint as the txo for i = 1, so it adds no new key.
    json tokens = json::array({ov_fake_onesat_bsv20(tok_a, 1, "ORDI", "1000"),
                               ov_fake_onesat_bsv20(tok_b, 0, "ORDI", "5", ov_fake_txid(902)),  // spent
                               ov_fake_onesat_bsv20(ov_fake_txid(1), 1, "PEPE", "21000000")}); // also a txo
    expected.insert(key(tok_a, 1));
    expected.insert(key(ov_fake_txid(1), 1));
    fake.set_handler(ov_fake_route("GET", txo_path), paged(txos));
    fake.set_handler(ov_fake_route("GET", token_path), paged(tokens));

    // "stale:0" must be gone afterwards, so the function replaces the set's contents rather than
    // adding to them.
    std::unordered_set<std::string> outpoints = {"stale:0"};
    EXPECT_TRUE(ov_kelvo_ord_outpoints(address, outpoints));
    EXPECT_EQ(sorted(outpoints), expected);
    // 250 items take three pages, and the third page is short (50 items), so no fourth request is
    // made.
    EXPECT_EQ(queries(fake, txo_path),
              (std::vector<std::string>{"limit=100&offset=0", "limit=100&offset=100", "limit=100&offset=200"}));
    EXPECT_EQ(queries(fake, token_path), (std::vector<std::string>{"limit=100&offset=0"}));
}

// With 200 items the second page is full, so a third request is needed; its empty page is what
// ends the listing.
TEST_F(OneSatTest, AFullLastPageAsksForOneMore)
{
    json txos = json::array();
    for (int i = 0; i < 200; ++i) txos.push_back(ov_fake_onesat_txo(ov_fake_txid(i), 0, "o_0"));
    fake.set_handler(ov_fake_route("GET", txo_path), paged(txos));
    fake.set_handler(ov_fake_route("GET", token_path), paged(json::array()));
    std::unordered_set<std::string> outpoints;
    EXPECT_TRUE(ov_kelvo_ord_outpoints(address, outpoints));
    EXPECT_EQ(outpoints.size(), 200u);
    EXPECT_EQ(queries(fake, txo_path).size(), 3u);
}

// Output of txid n at vout n with an origin, which makes it an inscription; tests reshape it with
// with() and without().
json txo(int n)
{
    return ov_fake_onesat_txo(ov_fake_txid(n), n, ov_fake_txid(n) + "_0");
}

json with(json j, const char* member, const json& value)
{
    j[member] = value;
    return j;
}

json without(json j, const char* member)
{
    j.erase(member);
    return j;
}

// counted tells whether the element's key must appear in the result.
struct ElementCase {
    const char* name;
    json element;
    bool counted;
};

TEST_F(OneSatTest, ElementsOfTheWrongShapeAreSkippedWithoutFailing)
{
    // An output counts when its origin is an object with a text outpoint or a non-empty text, and
    // a missing vout reads as 0. Plain coins, other origin shapes and non-object elements are
    // skipped.
    const std::vector<ElementCase> txo_cases = {
        {"origin with inscription data", txo(1), true},
        {"origin without any data", with(txo(2), "origin", {{"outpoint", "x_0"}}), true},
        {"origin as a text", with(txo(3), "origin", "abc_1"), true},
        {"vout absent gives 0", without(with(txo(4), "origin", "o_1"), "vout"), true},
        {"upper-case txid", with(txo(5), "txid", "A" + ov_fake_txid(5).substr(1)), true},
        {"no origin", without(txo(10), "origin"), false},
        {"empty origin object", with(txo(11), "origin", json::object()), false},
        {"null origin", with(txo(12), "origin", nullptr), false},
        {"origin is a number", with(txo(13), "origin", 5), false},
        {"empty origin text", with(txo(14), "origin", ""), false},
        {"origin outpoint is a number", with(txo(15), "origin", {{"outpoint", 3}}), false},
        {"plain coin with a string vout", without(with(txo(16), "vout", "0"), "origin"), false},
        {"plain coin without txid", without(without(txo(20), "txid"), "origin"), false},
        {"a number", json(5), false},
        {"an array", json::array({txo(21)}), false},
    };
    auto token = [&](int n) { return ov_fake_onesat_bsv20(ov_fake_txid(n), n, "TOK", "10"); };
    // Spent tokens, a null spend, a string vout, a missing txid and non-object elements are all
    // skipped.
    const std::vector<ElementCase> token_cases = {
        {"unspent token", token(30), true},
        {"spend absent", without(token(31), "spend"), true},
        {"spent token", with(token(32), "spend", ov_fake_txid(99)), false},
        {"spend is null", with(token(33), "spend", nullptr), false},
        {"token vout is a string", with(token(34), "vout", "1"), false},
        {"token without txid", without(token(35), "txid"), false},
        {"token text element", json("x"), false},
    };
    json txos = json::array(), tokens = json::array();
    std::set<std::string> expected;
    auto add = [&](const std::vector<ElementCase>& cases, json& list) {
        for (const ElementCase& c : cases) {
            list.push_back(c.element);
            if (!c.counted) continue;
            // The expected key uses the lower-case txid, as the upper-case case shows. Only A to F
            // need mapping because txids are hex.
            std::string txid = c.element["txid"].get<std::string>();
            for (char& ch : txid)
                if (ch >= 'A' && ch <= 'F') ch = static_cast<char>(ch - 'A' + 'a');
            expected.insert(key(txid, c.element.value("vout", 0)));
        }
    };
    add(txo_cases, txos);
    add(token_cases, tokens);
    fake.set_handler(ov_fake_route("GET", txo_path), paged(txos));
    fake.set_handler(ov_fake_route("GET", token_path), paged(tokens));
    std::unordered_set<std::string> outpoints;
    // Badly shaped elements alone do not make the answer incomplete: every one here is skipped and
    // the result stays true.
    EXPECT_TRUE(ov_kelvo_ord_outpoints(address, outpoints));
    EXPECT_EQ(sorted(outpoints), expected);
}

// An output with an origin whose "txid" or "vout" cannot be read is an inscription the set
// cannot name: the other elements and the token listing are still read, but the answer is
// incomplete, so that its 1-satoshi coin never counts as fee money.
TEST_F(OneSatTest, AnOriginWithAnUnusableOutpointLeavesTheAnswerIncomplete)
{
    const std::string t = ov_fake_txid(7);
    // Every case keeps an origin but has an outpoint that can't be keyed. Across the cases, vout
    // is not an integer in 0 to 2^31-1, or txid is not 64 hex digits.
    const std::vector<std::pair<const char*, json>> cases = {
        {"vout is a string", with(txo(16), "vout", "1")},
        {"vout is a fraction", with(txo(16), "vout", 1.5)},
        {"vout is negative", with(txo(16), "vout", -1)},
        {"vout past 2^31-1", with(txo(16), "vout", 2147483648u)},
        {"vout is null", with(txo(16), "vout", nullptr)},
        {"txid is a number", with(txo(16), "txid", 12)},
        {"txid of 63 digits", with(txo(16), "txid", t.substr(1))},
        {"txid not hex", with(txo(16), "txid", "g" + t.substr(1))},
        {"no txid", without(txo(16), "txid")},
        {"origin as a text, no txid", without(with(txo(16), "origin", "abc_1"), "txid")},
    };
    // The good txos 1 and 2 and token 30 are still collected around the bad element.
    const std::set<std::string> others = {key(ov_fake_txid(1), 1), key(ov_fake_txid(2), 2),
                                          key(ov_fake_txid(30), 30)};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // Routes are reset on each pass so that one case's handlers don't answer the next.
        fake.clear_routes();
        fake.set_handler(ov_fake_route("GET", txo_path), paged(json::array({txo(1), c.second, txo(2)})));
        fake.set_handler(ov_fake_route("GET", token_path),
                         paged(json::array({ov_fake_onesat_bsv20(ov_fake_txid(30), 30, "TOK", "10")})));
        std::unordered_set<std::string> outpoints;
        EXPECT_FALSE(ov_kelvo_ord_outpoints(address, outpoints));
        EXPECT_EQ(sorted(outpoints), others);
    }
}

TEST_F(OneSatTest, APageWithAStringAndAFractionVoutIsReadButIncomplete)
{
    json txos = json::array();
    std::set<std::string> expected;
    for (int i = 0; i < 150; ++i) {
        if (i == 40) txos.push_back(with(txo(i), "vout", "1"));
        else if (i == 120) txos.push_back(with(txo(i), "vout", 1.5));
        else {
            txos.push_back(txo(i));
            expected.insert(key(ov_fake_txid(i), i));
        }
    }
    fake.set_handler(ov_fake_route("GET", txo_path), paged(txos));
    fake.set_handler(ov_fake_route("GET", token_path), paged(json::array()));
    std::unordered_set<std::string> outpoints;
    EXPECT_FALSE(ov_kelvo_ord_outpoints(address, outpoints));
    EXPECT_EQ(sorted(outpoints), expected);
    // 150 items give a full page and then a page of 50. The two bad elements neither stop the
    // paging nor skip the token listing.
    EXPECT_EQ(queries(fake, txo_path).size(), 2u);
    EXPECT_EQ(queries(fake, token_path).size(), 1u);
}

struct FailureCase {
    const char* name;
    std::vector<OvFakeAnswer> txo_pages;
    std::vector<OvFakeAnswer> token_pages;
    // Number of keys left in the set: keys from pages read before a failure stay in it.
    size_t keys_kept;
};

// 100 inscribed outputs numbered from first, so a listing of full pages never ends by itself.
OvFakeAnswer full_page(int first)
{
    json page = json::array();
    for (int i = 0; i < 100; ++i) page.push_back(ov_fake_onesat_txo(ov_fake_txid(first + i), 0, "o_0"));
    return ov_fake_json(page);
}

// A single inscribed output, which ends a listing because the page is short.
OvFakeAnswer short_page(int first)
{
    return ov_fake_json(json::array({ov_fake_onesat_txo(ov_fake_txid(first), 0, "o_0")}));
}

TEST_F(OneSatTest, AnUnfinishedListingCountsAsIncomplete)
{
    const OvFakeAnswer down = ov_fake_text(500, "down");
    // In "second token page fails", 101 keys are kept: the one txo plus the 100 elements of
    // full_page(500), which are read as unspent tokens here.
    const std::vector<FailureCase> cases = {
        {"second txo page fails", {full_page(0), down}, {}, 100},
        {"txo listing 404", {ov_fake_text(404, "")}, {}, 0},
        {"txo listing not an array", {ov_fake_json({{"message", "bad address"}})}, {}, 0},
        {"txo listing not JSON", {ov_fake_text(200, "[{")}, {}, 0},
        {"token listing fails", {short_page(0)}, {down}, 1},
        {"token listing not an array", {short_page(0)}, {ov_fake_json(json::object())}, 1},
        {"second token page fails", {short_page(0)}, {full_page(500), down}, 101},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake.clear_routes();
        // Queued answers are served in order for their route, one per request.
        for (const OvFakeAnswer& a : c.txo_pages) fake.queue(ov_fake_route("GET", txo_path), a);
        for (const OvFakeAnswer& a : c.token_pages) fake.queue(ov_fake_route("GET", token_path), a);
        std::unordered_set<std::string> outpoints;
        EXPECT_FALSE(ov_kelvo_ord_outpoints(address, outpoints));
        EXPECT_EQ(outpoints.size(), c.keys_kept);
    }
}

TEST_F(OneSatTest, EndlessFullPagesStopAtTheCap)
{
    int served = 0;
    // Each call returns a new full page and counts the request in served.
    fake.set_handler(ov_fake_route("GET", txo_path), [&](const OvFakeRequest&) { return full_page(100 * served++); });
    std::unordered_set<std::string> outpoints;
    EXPECT_FALSE(ov_kelvo_ord_outpoints(address, outpoints));
    // Paging stops after 100 requests with a false result, and the token listing is never asked
    // for.
    EXPECT_EQ(served, 100);
    EXPECT_TRUE(fake.requests_to("GET", token_path).empty());
}

TEST_F(OneSatTest, AnInvalidAddressAsksNothing)
{
    const char* const bad_addresses[] = {"", "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMJ", "a/b",
                                         "3J98t1WpEZ73CNmQviecrnyiWrnqRhWNLy"};  // checksum, junk, P2SH
    // Each address is rejected before any request: the result is false and the stale key is still
    // cleared.
    for (const std::string bad : bad_addresses) {
        std::unordered_set<std::string> outpoints = {"stale:0"};
        EXPECT_FALSE(ov_kelvo_ord_outpoints(bad, outpoints)) << bad;
        EXPECT_TRUE(outpoints.empty());
    }
    EXPECT_TRUE(fake.requests().empty());
}

} // namespace
