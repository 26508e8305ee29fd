/*
 * Tests the WhatsOnChain client against a local fake HTTP service. The parts covered are the
 * unspent-listing parser, the paged /unspent/all reader, the merged listing of an address, the
 * filter that drops coins spent by unconfirmed transactions, and the transaction probes. The fake
 * serves answers per route: queued ones in order, fixed defaults, or handlers computed from the
 * request. Tests check both the client's results and the requests it logged. Cases that need an
 * empty queue or log stop the fixture's service and start their own OvFakeService under an
 * OvFakeSettingsScope, so the client talks to that one instead.
 */
#include "net/woc.h"

#include "net/http.h"
#include "support/fake_fixture.h"
#include "support/fake_shapes.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

using nlohmann::json;

namespace {

// A fixed address that passes the client's address check. addr_path is the base path under which
// every address route is served.
const std::string address = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";
const std::string woc = "/v1/bsv/main";
const std::string addr_path = woc + "/address/" + address;

// ASCII upper-casing. Tests use it to show that txids match regardless of case.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// A non-success answer. The client's error text combines status and body, for example 500 with
// "boom" gives "HTTP 500", a separator and "boom", while 503 with no body gives just "HTTP 503".
OvFakeAnswer failing(int status, const std::string& body = "")
{
    return ov_fake_text(status, body);
}

// An answer marked drop. The probe table expects it to leave the status undecided, unlike a 404.
OvFakeAnswer dropped()
{
    OvFakeAnswer a;
    a.drop = true;
    return a;
}

// Full "txid:vout" keys, in the client's output order.
std::vector<std::string> coin_keys(const std::vector<OvKelvoUtxo>& coins)
{
    std::vector<std::string> out;
    for (const OvKelvoUtxo& c : coins) out.push_back(c.txid + ":" + std::to_string(c.vout));
    return out;
}

using WocTest = OvFakeTest;

// ---- the listing reader ----------------------------------------------------------------------

struct ItemCase {
    const char* name;
    json item;
    bool listed;
    OvKelvoUtxo coin;
};

// Each item is parsed alone, wrapped in a one-element array. The table fixes the rules: tx_hash is
// used when it is a string, otherwise txid. tx_pos is used when it is a number, otherwise vout,
// otherwise 0. Fractions are cut off. A missing or non-numeric height becomes -1. The value must
// be a positive whole number. The txid must be 64 hex digits and keeps its case. An index beyond
// int32 or an item spent in the mempool is skipped.
TEST(WocParseUtxos, ItemTable)
{
    const std::string t = ov_fake_txid(1);
    const std::vector<ItemCase> cases = {
        {"complete item", {{"tx_hash", t}, {"tx_pos", 2}, {"value", 1500}, {"height", 800000}}, true,
         {t, 2, 1500, 800000}},
        {"txid and vout members", {{"txid", t}, {"vout", 3}, {"value", 7}}, true, {t, 3, 7, -1}},
        {"tx_hash not a string", {{"tx_hash", 5}, {"txid", t}, {"value", 9}}, true, {t, 0, 9, -1}},
        {"tx_pos wins over vout", {{"tx_hash", t}, {"tx_pos", 4}, {"vout", 9}, {"value", 10}}, true, {t, 4, 10, -1}},
        {"tx_pos not a number", {{"tx_hash", t}, {"tx_pos", "4"}, {"vout", 9}, {"value", 10}}, true, {t, 9, 10, -1}},
        {"no index member", {{"tx_hash", t}, {"value", 10}}, true, {t, 0, 10, -1}},
        {"fractions cut off", {{"tx_hash", t}, {"tx_pos", 3.7}, {"value", 10}, {"height", 12.9}}, true, {t, 3, 10, 12}},
        {"upper-case txid kept", {{"tx_hash", upper(t)}, {"value", 10}}, true, {upper(t), 0, 10, -1}},
        {"height as a string", {{"tx_hash", t}, {"value", 10}, {"height", "7"}}, true, {t, 0, 10, -1}},
        {"not spent in mempool", {{"tx_hash", t}, {"value", 10}, {"isSpentInMempoolTx", false}}, true, {t, 0, 10, -1}},
        {"spent in mempool", {{"tx_hash", t}, {"value", 10}, {"isSpentInMempoolTx", true}}, false, {}},
        {"63-digit txid", {{"tx_hash", t.substr(1)}, {"value", 10}}, false, {}},
        {"non-hex txid", {{"tx_hash", "g" + t.substr(1)}, {"value", 10}}, false, {}},
        {"no txid", {{"value", 10}}, false, {}},
        {"value 0", {{"tx_hash", t}, {"value", 0}}, false, {}},
        {"value negative", {{"tx_hash", t}, {"value", -3}}, false, {}},
        {"value as a string", {{"tx_hash", t}, {"value", "5"}}, false, {}},
        {"value with a fraction", {{"tx_hash", t}, {"value", 1.5}}, false, {}},
        {"index beyond int32", {{"tx_hash", t}, {"tx_pos", 4294967296LL}, {"value", 10}}, false, {}},
        {"not an object", json(42), false, {}},
    };
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<OvKelvoUtxo> coins;
        // A bad item is only skipped; the parse of the whole document still succeeds.
        ASSERT_TRUE(ov_kelvo_woc_parse_utxos(json::array({c.item}), coins));
        ASSERT_EQ(coins.size(), c.listed ? 1u : 0u);
        if (!c.listed) continue;
        EXPECT_EQ(coins[0].txid, c.coin.txid);
        EXPECT_EQ(coins[0].vout, c.coin.vout);
        EXPECT_EQ(coins[0].satoshis, c.coin.satoshis);
        EXPECT_EQ(coins[0].height, c.coin.height);
    }
}

// A top-level array, or an object whose "result" is an array, is accepted, and an empty array
// gives zero coins. Any other shape is rejected and leaves coins empty.
TEST(WocParseUtxos, DocumentShapes)
{
    const json item = ov_fake_woc_utxo(ov_fake_txid(1), 0, 5);
    const std::vector<std::pair<json, int>> cases = {  // document, coins (-1: rejected)
        {json::array({item, item}), 2},
        {{{"result", json::array({item})}}, 1},
        {json::array(), 0},
        {json::object(), -1},
        {{{"result", {{"a", 1}}}}, -1},
        {{{"result", "x"}}, -1},
        {json("text"), -1},
        {json(nullptr), -1},
    };
    for (const auto& c : cases) {
        std::vector<OvKelvoUtxo> coins;
        EXPECT_EQ(ov_kelvo_woc_parse_utxos(c.first, coins), c.second >= 0) << c.first.dump();
        EXPECT_EQ(static_cast<int>(coins.size()), std::max(c.second, 0));
    }
}

// Queued answers are served one per call in order. An unparseable body and a wrong shape both give
// "bad utxo list"; an HTTP failure gives its status and body.
TEST_F(WocTest, FetchUtxosNamesItsFailure)
{
    fake.queue(ov_fake_route("GET", "/list"), ov_fake_text(200, "not json"));
    fake.queue(ov_fake_route("GET", "/list"), ov_fake_json({{"result", 5}}));
    fake.queue(ov_fake_route("GET", "/list"), failing(500, "boom"));
    for (const std::string& expected : {std::string("bad utxo list"), std::string("bad utxo list"),
                                        std::string("HTTP 500 \xE2\x80\x93 boom")}) {
        std::vector<OvKelvoUtxo> coins;
        std::string error;
        EXPECT_FALSE(ov_kelvo_woc_fetch_utxos(url("/list"), coins, error));
        EXPECT_EQ(error, expected);
    }
}

// ---- /unspent/all paging ---------------------------------------------------------------------

TEST_F(WocTest, UnspentAllPagesWithTheTokenPercentEncoded)
{
    // The first request carries no token. The token "a/b+c=" must come back percent-encoded, while
    // "xyz~" is sent unchanged because '~' needs no encoding.
    const std::map<std::string, std::pair<int, std::string>> pages = {  // token sent -> (txid number, next)
        {"", {1, "a/b+c="}},
        {"a%2Fb%2Bc%3D", {2, "xyz~"}},
        {"xyz~", {3, ""}},
    };
    // An unknown token gets a 400, so a token sent in the wrong form fails the fetch instead of
    // passing silently.
    fake.set_handler(ov_fake_route("GET", addr_path + "/unspent/all"), [&](const OvFakeRequest& r) {
        auto it = pages.find(r.param("token"));
        if (it == pages.end()) return failing(400, "unknown token");
        json items = json::array({ov_fake_woc_utxo(ov_fake_txid(it->second.first), 0, 100)});
        return ov_fake_json(ov_fake_woc_unspent_page(address, items, it->second.second));
    });
    std::vector<OvKelvoUtxo> coins;
    std::string error;
    bool complete = false;
    ASSERT_TRUE(ov_kelvo_woc_unspent_all(address, coins, error, &complete)) << error;
    EXPECT_TRUE(complete);
    EXPECT_EQ(coin_keys(coins), (std::vector<std::string>{ov_fake_txid(1) + ":0", ov_fake_txid(2) + ":0",
                                                          ov_fake_txid(3) + ":0"}));
    std::vector<std::string> queries;
    for (const OvFakeRequest& r : fake.requests()) queries.push_back(r.query);
    EXPECT_EQ(queries, (std::vector<std::string>{"", "token=a%2Fb%2Bc%3D", "token=xyz~"}));
}

// One paging scenario: answers are served in order to /unspent/all, and the client's return value,
// complete flag, coin count and error text are checked.
struct PagingCase {
    const char* name;
    std::vector<OvFakeAnswer> answers;
    bool ok;
    bool complete;
    size_t coins;
    std::string error;  // expected error text ("" = left alone)
};

// Page n holds one coin, ov_fake_txid(n):0 worth 100+n, and names next as the following token; an
// empty next ends the paging.
OvFakeAnswer page(int n, const std::string& next)
{
    return ov_fake_json(
        ov_fake_woc_unspent_page(address, json::array({ov_fake_woc_utxo(ov_fake_txid(n), 0, 100 + n)}), next));
}

// A page without a next token completes the listing. A token seen before stops the paging with the
// coins so far, so the third page is never fetched. A failing or unreadable later page keeps the
// earlier coins and still returns true, but leaves complete false. Only a failing first page makes
// the call fail.
TEST_F(WocTest, UnspentAllPagingEnds)
{
    const std::vector<PagingCase> cases = {
        {"one page", {page(1, "")}, true, true, 1, ""},
        {"repeated token stops", {page(1, "T"), page(2, "T"), page(3, "")}, true, false, 2, ""},
        {"later page fails", {page(1, "T"), failing(500, "down")}, true, false, 1, "HTTP 500 \xE2\x80\x93 down"},
        {"later page not JSON", {page(1, "T"), ov_fake_text(200, "{")}, true, false, 1, "bad utxo list"},
        {"later page wrong shape", {page(1, "T"), ov_fake_json({{"result", 1}})}, true, false, 1, ""},
        {"first page fails", {failing(503)}, false, false, 0, "HTTP 503"},
        {"first page wrong shape", {ov_fake_json({{"result", 1}})}, false, false, 0, "bad utxo list"},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        const PagingCase& c = cases[n];
        SCOPED_TRACE(c.name);
        // A fresh service per case keeps answers left queued by an earlier case from reaching this
        // one.
        fake.stop();
        OvFakeService fresh;
        ASSERT_TRUE(fresh.start());
        OvFakeSettingsScope scope(fresh);
        for (const OvFakeAnswer& a : c.answers) fresh.queue(ov_fake_route("GET", addr_path + "/unspent/all"), a);
        std::vector<OvKelvoUtxo> coins;
        std::string error;
        // Starting from the opposite value shows that the call writes complete in every outcome.
        bool complete = !c.complete;
        EXPECT_EQ(ov_kelvo_woc_unspent_all(address, coins, error, &complete), c.ok);
        EXPECT_EQ(complete, c.complete);
        EXPECT_EQ(coins.size(), c.coins);
        EXPECT_EQ(error, c.error);
    }
}

// Every page names a new token, so only the 40-page limit stops the reader. It keeps all 40 coins
// but reports the listing as incomplete.
TEST_F(WocTest, UnspentAllStopsAtFortyPages)
{
    int served = 0;
    fake.set_handler(ov_fake_route("GET", addr_path + "/unspent/all"), [&](const OvFakeRequest&) {
        ++served;
        return page(served, "next-" + std::to_string(served));
    });
    std::vector<OvKelvoUtxo> coins;
    std::string error;
    bool complete = true;
    EXPECT_TRUE(ov_kelvo_woc_unspent_all(address, coins, error, &complete));
    EXPECT_FALSE(complete);
    EXPECT_EQ(served, 40);
    EXPECT_EQ(coins.size(), 40u);
}

// ---- the coins of an address -----------------------------------------------------------------

TEST_F(WocTest, AddressUtxosListsEachOutpointOnceLargestFirst)
{
    const std::string a = ov_fake_txid(1), b = ov_fake_txid(2), c = ov_fake_txid(3), d = ov_fake_txid(4);
    fake.queue(ov_fake_route("GET", addr_path + "/unspent/all"),
               ov_fake_json(ov_fake_woc_unspent_page(
                   address, json::array({ov_fake_woc_utxo(a, 0, 1000), ov_fake_woc_utxo(b, 1, 500)}))));
    fake.queue(ov_fake_route("GET", addr_path + "/unspent"),
               ov_fake_json(json::array({ov_fake_woc_utxo(ov_fake_reversed(a), 0, 1000),  // other byte order
                                         ov_fake_woc_utxo(a, 1, 1000),                     // other index
                                         ov_fake_woc_utxo(c, 0, 2000)})));
    fake.queue(ov_fake_route("GET", addr_path + "/unconfirmed/unspent"),
               ov_fake_json({{"result", json::array({ov_fake_woc_utxo(upper(b), 1, 500, 0),  // other case
                                                     ov_fake_woc_utxo(upper(ov_fake_reversed(b)), 1, 500, 0),
                                                     ov_fake_woc_utxo(d, 0, 1, 0)})}}));
    std::vector<OvKelvoUtxo> coins;
    std::string error;
    bool complete = false;
    ASSERT_TRUE(ov_kelvo_woc_address_utxos(address, coins, error, false, &complete)) << error;
    EXPECT_TRUE(complete);
    EXPECT_EQ(coin_keys(coins), (std::vector<std::string>{c + ":0", a + ":0", a + ":1", b + ":1", d + ":0"}));
}

struct ListingCase {
    const char* name;
    OvFakeAnswer all;
    OvFakeAnswer unspent;
    OvFakeAnswer unconfirmed;
    bool ok;
    bool complete;
    std::string error;
};

// The result counts as complete when /unspent answers or the paged listing reaches its end. An
// answer from /unconfirmed/unspent alone succeeds but stays incomplete. When all three fail, the
// call returns false and the error text is that of the /unconfirmed/unspent failure.
TEST_F(WocTest, AddressUtxosCompleteFlag)
{
    const OvFakeAnswer list = ov_fake_json(json::array({ov_fake_woc_utxo(ov_fake_txid(9), 0, 10)}));
    const std::vector<ListingCase> cases = {
        {"all listings", page(1, ""), list, list, true, true, ""},
        {"only unconfirmed answers", failing(500), failing(500), list, true, false, ""},
        {"only paged listing, to its end", page(1, ""), failing(500), failing(502), true, true, ""},
        {"paged listing cut short", page(1, "T"), failing(500), failing(502), true, false, ""},
        {"only /unspent", failing(500), list, failing(502), true, true, ""},
        {"none answers", failing(500), failing(404), failing(500, "boom"), false, false, "HTTP 500 \xE2\x80\x93 boom"},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake.queue(ov_fake_route("GET", addr_path + "/unspent/all"), c.all);
        // Serves the page request that follows a next token of "T".
        fake.queue(ov_fake_route("GET", addr_path + "/unspent/all"), failing(500));  // a page after "T"
        fake.queue(ov_fake_route("GET", addr_path + "/unspent"), c.unspent);
        fake.queue(ov_fake_route("GET", addr_path + "/unconfirmed/unspent"), c.unconfirmed);
        // Starting with a coin shows the call replaces the list on success and empties it on
        // failure.
        std::vector<OvKelvoUtxo> coins = {{ov_fake_txid(50), 0, 1, 1}};
        std::string error;
        bool complete = !c.complete;
        EXPECT_EQ(ov_kelvo_woc_address_utxos(address, coins, error, false, &complete), c.ok);
        EXPECT_EQ(complete, c.complete);
        EXPECT_EQ(coins.empty(), !c.ok);
        if (!c.ok) {
            EXPECT_EQ(error, c.error);
        }
        fake.clear_routes();  // leave no scripted answer behind for the next case
    }
}

// An empty address, one differing in its last character, and paths with slashes are all refused
// with "bad address". The refusal empties coins and clears complete, and no request is sent. The
// mempool filter leaves coins untouched for such an address.
TEST_F(WocTest, AddressMustBeP2pkhBeforeItGoesIntoAUrl)
{
    for (const std::string bad : {"", "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMJ", "../../tx/abc", "1BgGZ9tcN4rm9KBz/n7Kpr"}) {
        std::vector<OvKelvoUtxo> coins = {{ov_fake_txid(1), 0, 5, 1}};
        std::string error;
        bool complete = true;
        EXPECT_FALSE(ov_kelvo_woc_address_utxos(bad, coins, error, true, &complete)) << bad;
        EXPECT_EQ(error, "bad address");
        EXPECT_TRUE(coins.empty());
        EXPECT_FALSE(complete);
        EXPECT_FALSE(ov_kelvo_woc_unspent_all(bad, coins, error));
        coins = {{ov_fake_txid(1), 0, 5, 1}};
        ov_kelvo_woc_drop_mempool_spent(bad, coins);
        EXPECT_EQ(coins.size(), 1u);
    }
    EXPECT_TRUE(fake.requests().empty());
}

// ---- coins spent by unconfirmed transactions ---------------------------------------------------

// A fake /txs that serves the transactions it knows, as an array of WhatsOnChain tx objects.
struct MempoolFake {
    std::map<std::string, json> txs;  // txid -> /tx JSON

    // Answers a posted {"txids": [...]} with the known transactions, silently skipping unknown
    // ids.
    OvFakeAnswer batch(const OvFakeRequest& r) const
    {
        json out = json::array();
        const json request = json::parse(r.body);
        for (const json& id : request.at("txids"))
            if (txs.count(id.get<std::string>())) out.push_back(txs.at(id.get<std::string>()));
        return ov_fake_json(out);
    }
};

// Forty-five history txids are posted in batches of 20, 20 and 5, in history order. Transaction 3
// spends spent:1, and transaction 44 spends spent_rev:0 written reversed and upper-cased. Both
// coins go, while kept:1 and spent:0, a different index, stay.
TEST_F(WocTest, DropMempoolSpentAsksInBatchesOfTwentyAndDropsEitherByteOrder)
{
    std::vector<std::string> history;
    MempoolFake mempool;
    const std::string kept = ov_fake_txid(1000), spent = ov_fake_txid(1001), spent_rev = ov_fake_txid(1002);
    for (int i = 0; i < 45; ++i) {
        std::string id = ov_fake_txid(i);
        history.push_back(id);
        std::vector<std::pair<std::string, int>> inputs = {{ov_fake_txid(5000 + i), 0}};
        if (i == 3) inputs.push_back({spent, 1});
        if (i == 44) inputs.push_back({upper(ov_fake_reversed(spent_rev)), 0});  // the other byte order
        mempool.txs[id] = ov_fake_woc_tx(id, inputs, {1000, 250});
    }
    fake.set_default(ov_fake_route("GET", addr_path + "/unconfirmed/history"),
                     ov_fake_json(ov_fake_woc_history(address, history)));
    fake.set_handler(ov_fake_route("POST", woc + "/txs"), [&](const OvFakeRequest& r) { return mempool.batch(r); });
    const std::vector<OvKelvoUtxo> coins = {{kept, 1, 900, 1}, {spent, 1, 800, 1}, {spent, 0, 700, 1},
                                            {spent_rev, 0, 600, 1}};

    std::vector<OvKelvoUtxo> filtered = coins;
    ov_kelvo_woc_drop_mempool_spent(address, filtered);
    EXPECT_EQ(coin_keys(filtered), (std::vector<std::string>{kept + ":1", spent + ":0"}));

    std::vector<OvFakeRequest> posts = fake.requests_to("POST", woc + "/txs");
    ASSERT_EQ(posts.size(), 3u);
    const size_t sizes[] = {20, 20, 5};
    size_t next = 0;
    for (size_t i = 0; i < 3; ++i) {
        std::vector<std::string> batch(history.begin() + static_cast<long>(next),
                                       history.begin() + static_cast<long>(next + sizes[i]));
        EXPECT_EQ(posts[i].body, json({{"txids", batch}}).dump());
        next += sizes[i];
    }
    EXPECT_TRUE(fake.requests_to("GET", woc + "/tx/" + history[0]).empty());  // no fallback needed
}

// The coin spent by spender is removed only when the drop argument is true; otherwise the listing
// is returned as fetched.
TEST_F(WocTest, AddressUtxosDropsMempoolSpendsOnlyWhenAsked)
{
    const std::string coin = ov_fake_txid(1), spender = ov_fake_txid(2);
    fake.set_default(ov_fake_route("GET", addr_path + "/unspent/all"),
                     ov_fake_json(ov_fake_woc_unspent_page(address, json::array({ov_fake_woc_utxo(coin, 0, 10)}))));
    fake.set_default(ov_fake_route("GET", addr_path + "/unconfirmed/history"),
                     ov_fake_json(ov_fake_woc_history(address, {spender})));
    fake.set_default(ov_fake_route("POST", woc + "/txs"),
                     ov_fake_json(json::array({ov_fake_woc_tx(spender, {{coin, 0}}, {9})})));
    for (bool drop : {false, true}) {
        std::vector<OvKelvoUtxo> coins;
        std::string error;
        ASSERT_TRUE(ov_kelvo_woc_address_utxos(address, coins, error, drop)) << error;
        EXPECT_EQ(coins.size(), drop ? 0u : 1u);
    }
}

// One batch scenario: the answers queued for POST /txs and the expected counts of POST and single
// GET requests.
struct BatchCase {
    const char* name;
    std::vector<OvFakeAnswer> txs_answers;
    size_t posts;
    size_t single_gets;
};

// When the batch answer is an array or an object with "txs", one POST settles it. A failed, empty
// or unreadable answer makes the client fetch each history txid with GET /tx/<id>, and two 429
// answers lead to a second POST before that fallback. In every case coin:2, spent by b, is dropped
// and coin:3 stays.
TEST_F(WocTest, DropMempoolSpentFallsBackToOneRequestPerTransaction)
{
    const std::string coin = ov_fake_txid(1), other = ov_fake_txid(2);
    const std::string a = ov_fake_txid(10), b = ov_fake_txid(11);
    const json tx_a = ov_fake_woc_tx(a, {{other, 0}}, {5});
    const json tx_b = ov_fake_woc_tx(b, {{coin, 2}}, {5});
    const std::vector<BatchCase> cases = {
        {"array answer", {ov_fake_json(json::array({tx_a, tx_b}))}, 1, 0},
        {"object with txs", {ov_fake_json({{"txs", json::array({tx_a, tx_b})}})}, 1, 0},
        {"failed POST", {failing(500, "no")}, 1, 2},
        {"empty array", {ov_fake_json(json::array())}, 1, 2},
        {"empty txs", {ov_fake_json({{"txs", json::array()}})}, 1, 2},
        {"not JSON", {ov_fake_text(200, "[{")}, 1, 2},
        {"rate-limited twice", {failing(429), failing(429)}, 2, 2},
    };
    for (size_t n = 0; n < cases.size(); ++n) {
        const BatchCase& c = cases[n];
        SCOPED_TRACE(c.name);
        fake.stop();
        OvFakeService fresh;
        ASSERT_TRUE(fresh.start());
        OvFakeSettingsScope scope(fresh);
        fresh.set_default(ov_fake_route("GET", addr_path + "/unconfirmed/history"),
                          ov_fake_json(ov_fake_woc_history(address, {a, b})));
        for (const OvFakeAnswer& answer : c.txs_answers) fresh.queue(ov_fake_route("POST", woc + "/txs"), answer);
        // a's single answer is unreadable. The filter still uses b's answer, so one bad
        // transaction does not stop the others.
        fresh.set_default(ov_fake_route("GET", woc + "/tx/" + a), ov_fake_text(200, "{not json"));
        fresh.set_default(ov_fake_route("GET", woc + "/tx/" + b), ov_fake_json(tx_b));
        std::vector<OvKelvoUtxo> coins = {{coin, 2, 50, 1}, {coin, 3, 40, 1}};
        ov_kelvo_woc_drop_mempool_spent(address, coins);
        EXPECT_EQ(coin_keys(coins), (std::vector<std::string>{coin + ":3"}));
        EXPECT_EQ(fresh.requests_to("POST", woc + "/txs").size(), c.posts);
        EXPECT_EQ(fresh.requests_to("GET", woc + "/tx/" + a).size() + fresh.requests_to("GET", woc + "/tx/" + b).size(),
                  c.single_gets);
    }
}

// A failed, unparseable or wrongly shaped history leaves the coins unchanged and sends no batch
// request.
TEST_F(WocTest, UnreadableHistoryLeavesTheCoinsAlone)
{
    const std::vector<OvFakeAnswer> answers = {failing(500), ov_fake_text(200, "nope"), ov_fake_json({{"result", 3}})};
    for (const OvFakeAnswer& answer : answers) {
        fake.queue(ov_fake_route("GET", addr_path + "/unconfirmed/history"), answer);
        std::vector<OvKelvoUtxo> coins = {{ov_fake_txid(1), 0, 5, 1}};
        ov_kelvo_woc_drop_mempool_spent(address, coins);
        EXPECT_EQ(coins.size(), 1u);
    }
    EXPECT_TRUE(fake.requests_to("POST", woc + "/txs").empty());
}

// ---- transaction probes --------------------------------------------------------------------------

struct ProbeCase {
    const char* name;
    OvFakeAnswer hex;
    OvFakeAnswer tx;
    bool known;
    int status;
    bool quick;
    size_t status_requests;
};

// A transaction counts as known only when the hex hashes to its txid or the JSON names it, in any
// case. tx_status returns 0 for known, 1 for not found and 2 for undecided. A 404 on the hex
// settles 1 after one request, yet tx_known still consults the JSON. A 503 and then 429 answers
// lead to five status requests. tx_quick trusts only the hex.
TEST_F(WocTest, ProbesCountATransactionKnownOnlyWhenTheAnswerNamesIt)
{
    const OvFakeRawTx raw = ov_fake_raw_tx(1);
    const OvFakeRawTx other = ov_fake_raw_tx(2);
    // A 200 page longer than 400 characters, with "txid" appended to the second one, shows that a
    // successful body which does not name the txid proves nothing.
    const std::string html = "<html><body>" + std::string(400, '.') + "</body></html>";
    const OvFakeAnswer tx_json = ov_fake_json(ov_fake_woc_tx(raw.txid, {}, {5}));
    const OvFakeAnswer tx_json_upper = ov_fake_json(ov_fake_woc_tx(upper(raw.txid), {}, {5}));
    const std::vector<ProbeCase> cases = {
        {"raw hex hashes to the txid", ov_fake_text(200, raw.hex + "\n"), failing(500), true, 0, true, 1},
        {"hex of another tx, JSON names it", ov_fake_text(200, other.hex), tx_json, true, 0, false, 2},
        {"JSON names it in upper case", failing(500), tx_json_upper, true, 0, false, 2},
        {"any 200 page proves nothing", ov_fake_text(200, html), ov_fake_text(200, html + "txid"), false, 2, false, 2},
        {"JSON of another tx", failing(500), ov_fake_json(ov_fake_woc_tx(other.txid, {}, {5})), false, 2, false, 2},
        {"hex 404 decides at once", failing(404, "not found"), tx_json, true, 1, false, 1},
        {"both 404", failing(404), failing(404), false, 1, false, 1},
        {"hex fails, JSON 404", failing(500), failing(404), false, 1, false, 2},
        {"both dropped", dropped(), dropped(), false, 2, false, 2},
        {"hex fails, JSON rate-limited", failing(503), failing(429), false, 2, false, 5},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Defaults answer every repeat, so retries in any probe see the same answers.
        fake.set_default(ov_fake_route("GET", woc + "/tx/" + raw.txid + "/hex"), c.hex);
        fake.set_default(ov_fake_route("GET", woc + "/tx/" + raw.txid), c.tx);
        EXPECT_EQ(ov_kelvo_woc_tx_known(raw.txid), c.known);
        // Clearing the log leaves only tx_status's requests to count.
        fake.clear_log();
        EXPECT_EQ(ov_kelvo_woc_tx_status(raw.txid), c.status);
        size_t status_requests = 0;
        for (const OvFakeRequest& r : fake.requests()) status_requests += r.path.rfind(woc + "/tx/", 0) == 0;
        EXPECT_EQ(status_requests, c.status_requests);
        fake.clear_log();
        EXPECT_EQ(ov_kelvo_woc_tx_quick(raw.txid), c.quick);
        // tx_quick makes exactly one request, whatever the answers.
        EXPECT_EQ(fake.requests().size(), 1u);
    }
}

// A short, non-hex, over-long or path-like txid is refused by every probe (unknown, status 1, not
// quick) before any request is sent.
TEST_F(WocTest, ProbesRefuseAMalformedTxidWithoutARequest)
{
    const std::string txid = ov_fake_txid(1);
    for (const std::string& bad : {txid.substr(1), txid.substr(0, 63) + "g", txid + "0", std::string("../x")}) {
        EXPECT_FALSE(ov_kelvo_woc_tx_known(bad));
        EXPECT_EQ(ov_kelvo_woc_tx_status(bad), 1);
        EXPECT_FALSE(ov_kelvo_woc_tx_quick(bad));
    }
    EXPECT_TRUE(fake.requests().empty());
}

} // namespace
