// The index's unspent-txos answers become rows, owned entries and the ordinal-outpoint cache.
#include "inventory/lots_txos.h"

#include "chain/art_tag.h"
#include "chain/outpoint.h"
#include "inventory/content_cache.h"
#include "inventory/content_loader.h"
#include "inventory_fixture.h"
#include "net/ord_cache.h"
#include "support/net_guard.h"

#include <filesystem>

namespace {

using nlohmann::json;

// An outpoint string "txid_vout" whose txid is 64 copies of one character.
std::string txid_of(char c) { return std::string(64, c); }
std::string op(char c, int vout) { return txid_of(c) + "_" + std::to_string(vout); }

// A mined index txo entry at the given vout carrying an image/png inscription at height 800000.
json picture(char c, int vout, const std::string& origin)
{
    return {{"txid", txid_of(c)}, {"vout", vout}, {"satoshis", 1}, {"height", 800000}, {"origin", origin},
            {"data", {{"insc", {{"file", {{"type", "image/png"}}}}}}}};
}

// A bsv20 transfer entry. All such entries share the origin op('9', 0), so rows must be keyed by
// their own outpoint.
json transfer(char c, int vout, const std::string& id, const std::string& amt)
{
    return {{"txid", txid_of(c)}, {"vout", vout}, {"satoshis", 1}, {"origin", op('9', 0)},
            {"data", {{"bsv20", {{"id", id}, {"amt", amt}, {"op", "transfer"}}}}}};
}

// Marks both listings as fetched and read whole unless `ok` is false.
OvKelvoIndexFetch fetch_of(const std::string& address, const std::string& body, bool ok = true)
{
    OvKelvoIndexFetch f;
    f.address = address;
    f.txos_body = body;
    f.txos_ok = ok;
    f.txos_complete = ok;
    f.tokens_ok = ok;
    f.tokens_complete = ok;
    return f;
}

// A linear search of the global outpoint cache by address; it returns null when no entry exists.
const OvKelvoOrdSetEntry* cache_entry(const std::string& address)
{
    for (const OvKelvoOrdSetEntry& e : ov_kelvo_ord_set_cache)
        if (e.address == address) return &e;
    return nullptr;
}

// The ordinal-outpoint cache is global, so it is emptied before and after each test. `hold` keeps
// the state lock for the whole test.
class LotsTxosTest : public InvDataTest {
protected:
    void SetUp() override
    {
        InvDataTest::SetUp();
        ov_kelvo_ord_set_cache.clear();
    }
    void TearDown() override
    {
        ov_kelvo_ord_set_cache.clear();
        InvDataTest::TearDown();
    }
    std::lock_guard<std::recursive_mutex> hold{ov_kelvo_state_lock};
};

// Only the first element is usable; the string and the object with a numeric txid are skipped. The
// cache key uses the txo's own vout 1, not the origin's vout 0.
TEST_F(LotsTxosTest, PictureBecomesRowOwnedEntryAndCacheKey)
{
    const json body = json::array({picture('a', 1, op('a', 0)), "not an object", json{{"txid", 5}}});
    std::vector<OvKelvoOrdRow> rows;
    OvKelvoTxoPass pass;
    ov_kelvo_lots_add_txo_arrays({fetch_of("1Addr", body.dump())}, rows, pass);
    EXPECT_TRUE(pass.answered);
    EXPECT_TRUE(pass.owned_changed);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].origin, op('a', 0));
    EXPECT_EQ(rows[0].txid, txid_of('a'));
    EXPECT_EQ(rows[0].vout, 1);
    EXPECT_EQ(rows[0].type, "image/png");
    EXPECT_EQ(rows[0].height, 800000);
    EXPECT_EQ(rows[0].address, "1Addr");
    const std::string key = ov_kelvo_outpoint_key(txid_of('a'), 1);
    EXPECT_EQ(pass.listed_keys, std::set<std::string>{key});
    ASSERT_EQ(ov_kelvo_owned_ords.size(), 1u);
    EXPECT_EQ(ov_kelvo_owned_ords[0].origin, op('a', 0));
    const OvKelvoOrdSetEntry* entry = cache_entry("1Addr");
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(entry->complete) << "two elements were passed over";
    EXPECT_EQ(entry->outpoints.count(key), 1u);
}

// Completeness needs the txo listing read whole, the token listing fetched and read whole, and
// every token element readable. The data-less txo's outpoint is cached in every case. The token at
// f:2 is cached only when the token listing was answered. The token carrying a "spend" field is
// never cached.
TEST_F(LotsTxosTest, AnEntryIsCompleteOnlyWhenBothListingsWereReadWhole)
{
    const json txos = json::array({picture('a', 1, op('a', 0)), json{{"txid", txid_of('e')}, {"vout", 4}}});
    const json token = {{"txid", txid_of('f')}, {"vout", 2}, {"amt", "5"}};
    const json spent_token = {{"txid", txid_of('9')}, {"vout", 0}, {"amt", "5"}, {"spend", txid_of('8')}};
    struct Case { std::string what; bool txos_complete, tokens_ok, tokens_complete; json tokens; bool complete; };
    const std::vector<Case> cases = {
        {"both read whole", true, true, true, json::array({token, spent_token}), true},
        {"txo listing cut short", false, true, true, json::array({token}), false},
        {"token listing failed", true, false, false, json::array(), false},
        {"token listing cut short", true, true, false, json::array({token}), false},
        {"token element unreadable", true, true, true, json::array({token, json{{"txid", 7}}}), false},
    };
    for (const Case& c : cases) {
        ov_kelvo_ord_set_cache.clear();
        OvKelvoIndexFetch f = fetch_of("1Addr", txos.dump());
        f.txos_complete = c.txos_complete;
        f.tokens_ok = c.tokens_ok;
        f.tokens_complete = c.tokens_complete;
        f.tokens = c.tokens;
        std::vector<OvKelvoOrdRow> rows;
        OvKelvoTxoPass pass;
        ov_kelvo_lots_add_txo_arrays({f}, rows, pass);
        const OvKelvoOrdSetEntry* entry = cache_entry("1Addr");
        ASSERT_NE(entry, nullptr) << c.what;
        EXPECT_EQ(entry->complete, c.complete) << c.what;
        // The data-less txo and the unspent token output guard their coins too; a spent one not.
        EXPECT_EQ(entry->outpoints.count(ov_kelvo_outpoint_key(txid_of('e'), 4)), 1u) << c.what;
        EXPECT_EQ(entry->outpoints.count(ov_kelvo_outpoint_key(txid_of('f'), 2)), c.tokens_ok ? 1u : 0u) << c.what;
        EXPECT_EQ(entry->outpoints.count(ov_kelvo_outpoint_key(txid_of('9'), 0)), 0u) << c.what;
    }
}

// Both transfers share one origin, yet each becomes its own row at its own txid_vout. Each also
// becomes its own owned entry with its own amount.
TEST_F(LotsTxosTest, TwoTransfersOfOneTokenStayTwoRowsAtTheirOwnOutpoints)
{
    const std::string id = op('7', 0);
    const json body = json::array({transfer('b', 0, id, "5"), transfer('c', 2, id, "7")});
    std::vector<OvKelvoOrdRow> rows;
    OvKelvoTxoPass pass;
    ov_kelvo_lots_add_txo_arrays({fetch_of("1Addr", body.dump())}, rows, pass);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].origin, op('b', 0));
    EXPECT_EQ(rows[1].origin, op('c', 2));
    EXPECT_EQ(rows[1].amt, "7");
    EXPECT_EQ(rows[1].token_id, id);
    EXPECT_EQ(rows[1].type, "application/bsv-20");
    ASSERT_EQ(ov_kelvo_owned_ords.size(), 2u);
    EXPECT_EQ(ov_kelvo_owned_ords[1].amt, "7");
}

// The data-less txo sits at the stub's outpoint but names another origin. The stub is removed only
// when it was not created and has no name. No row results either way.
TEST_F(LotsTxosTest, DatalessTxoRemovesOnlyAnEmptyStubNotCreated)
{
    struct Case { bool created; std::string name; bool removed; };
    const std::vector<Case> cases = {{false, "", true}, {true, "", false}, {false, "kept by its name", false}};
    for (const Case& c : cases) {
        ov_kelvo_owned_ords.clear();
        LocalOrd stub;
        stub.origin = op('d', 0);
        stub.created = c.created;
        stub.name = c.name;
        ov_kelvo_owned_ords.push_back(stub);
        const json body = json::array({json{{"txid", txid_of('d')}, {"vout", 0}, {"origin", op('D', 0)}}});
        std::vector<OvKelvoOrdRow> rows;
        OvKelvoTxoPass pass;
        ov_kelvo_lots_add_txo_arrays({fetch_of("1Addr", body.dump())}, rows, pass);
        EXPECT_TRUE(rows.empty());
        EXPECT_EQ(pass.owned_changed, c.removed);
        EXPECT_EQ(ov_kelvo_owned_ords.empty(), c.removed);
    }
}

// A mark is expected only when the origin is a string or an "outpoint" member, matches the txo's
// own outpoint regardless of case, and the height is a positive number. The picture case also
// fails because it has data of its own.
TEST_F(LotsTxosTest, OnlyAMinedDatalessOrdinalOfItsOwnIsRememberedAsCarryingNoInscription)
{
    struct Case { std::string what; json item; bool remembered; };
    auto plain = [](const json& origin, const json& height) {
        json item = {{"txid", txid_of('d')}, {"vout", 1}, {"satoshis", 1}, {"origin", origin}};
        if (!height.is_null()) item["height"] = height;
        return item;
    };
    const std::vector<Case> cases = {
        {"origin as a bare text", plain(op('d', 1), 812000), true},
        {"unconfirmed", plain({{"outpoint", op('d', 1)}}, 0), false},
        {"height as a text", plain({{"outpoint", op('d', 1)}}, "812000"), false},
        {"no height", plain({{"outpoint", op('d', 1)}}, nullptr), false},
        {"an inscription landed from elsewhere", plain({{"outpoint", op('e', 0)}}, 812000), false},
        {"data of its own", picture('d', 1, op('d', 1)), false},
        {"mined, its own origin (last: its mark stays for the load below)", plain({{"outpoint", op('D', 1)}}, 812000),
         true},
    };
    // Removing the cache directory before each case clears the previous case's mark.
    for (const Case& c : cases) {
        std::filesystem::remove_all(ov_kelvo_cache_dir());
        std::vector<OvKelvoOrdRow> rows;
        OvKelvoTxoPass pass;
        ov_kelvo_lots_add_txo_arrays({fetch_of("1Addr", json::array({c.item}).dump())}, rows, pass);
        EXPECT_EQ(ov_kelvo_cache_no_inscription(op('d', 1)), c.remembered) << c.what;
        EXPECT_FALSE(ov_kelvo_cache_no_inscription(op('e', 0))) << c.what;
    }
    // What is remembered spares the content loader every request.
    std::string type;
    OvBytes content;
    ov_test_http_requests_clear();
    // The mark left by the last case makes the load fail without any HTTP request.
    EXPECT_FALSE(ov_kelvo_load_content(op('d', 1), type, content, true));
    EXPECT_TRUE(ov_test_http_requests().empty());
}

// None of the three fetches counts as an answer. The first body is an object, the second is
// truncated JSON, and the third is marked not ok. So the old entry survives. A later answered
// empty array replaces its outpoints in place instead of adding a second entry.
TEST_F(LotsTxosTest, UnansweredAddressKeepsItsCacheEntry)
{
    OvKelvoOrdSetEntry old;
    old.address = "1Old";
    old.outpoints = {"old:0"};
    ov_kelvo_ord_set_cache.push_back(old);
    std::vector<OvKelvoOrdRow> rows;
    OvKelvoTxoPass pass;
    ov_kelvo_lots_add_txo_arrays({fetch_of("1Old", "{\"not\":\"an array\"}"), fetch_of("1Old", "[", true),
                                  fetch_of("1Old", "[]", false)},
                                 rows, pass);
    EXPECT_FALSE(pass.answered);
    ASSERT_NE(cache_entry("1Old"), nullptr);
    EXPECT_EQ(cache_entry("1Old")->outpoints.count("old:0"), 1u);
    ov_kelvo_lots_add_txo_arrays({fetch_of("1Old", "[]")}, rows, pass);
    EXPECT_TRUE(pass.answered);
    EXPECT_EQ(ov_kelvo_ord_set_cache.size(), 1u);
    EXPECT_TRUE(cache_entry("1Old")->outpoints.empty());
}

// The first entry has a short txid and no vout. The second names the same origin in upper case
// from another address and is merged into the first row. Txid, vout, height and satoshis come from
// the second entry, while the address stays "1One".
TEST_F(LotsTxosTest, SecondListingMergesIntoTheFirstRow)
{
    json first = picture('a', 0, op('a', 0));
    first["txid"] = "short";
    first.erase("vout");
    json later = picture('a', 3, op('A', 0));
    later["height"] = 812345;
    later["satoshis"] = 2;
    std::vector<OvKelvoOrdRow> rows;
    OvKelvoTxoPass pass;
    ov_kelvo_lots_add_txo_arrays({fetch_of("1One", json::array({first}).dump()),
                                  fetch_of("1Two", json::array({later}).dump())},
                                 rows, pass);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].txid, txid_of('a'));
    EXPECT_EQ(rows[0].vout, 3);
    EXPECT_EQ(rows[0].height, 812345) << "the height of the output the row now names";
    EXPECT_EQ(rows[0].sats, 2);
    EXPECT_EQ(rows[0].address, "1One");
}

// A listing for a row already present fills in the missing height. The satoshi count stays at one,
// which matches the listing.
TEST_F(LotsTxosTest, ARowFromTheWalletsRecordsTakesTheListedHeight)
{
    OvKelvoOrdRow known;  // as the snapshot's lot list leaves it: no height, one satoshi
    known.origin = op('a', 0);
    known.txid = txid_of('a');
    std::vector<OvKelvoOrdRow> rows = {known};
    OvKelvoTxoPass pass;
    ov_kelvo_lots_add_txo_arrays({fetch_of("1One", json::array({picture('a', 0, op('a', 0))}).dump())}, rows, pass);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].height, 800000);
    EXPECT_EQ(rows[0].sats, 1);
}

}  // namespace
