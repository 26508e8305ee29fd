// Token outputs of the 1Sat index: the txo readers and where each field comes from, the token
// caches keyed in lower case, the row fill, the token metadata lookup with the featured token,
// and the paged listing of an address's token outputs, all judged by the fake's request log.
#include "chain/message.h"
#include "inventory/token_meta.h"
#include "inventory/token_outputs.h"

#include "inventory_fixture.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Tests the token reading code: how amount, decimals and id are taken from an index txo; how token
// details are cached under lower-case outpoint keys; how a row's token fields are filled; the name
// checks and base64 helpers; the token metadata lookup, where the featured token keeps its fixed
// name; and paging through an address's token outputs. The fixture tests check requests through
// the fake server's recorded paths.
const std::string kTx = std::string(64, 'a');

TEST(TokenTxo, AmountDecimalsAndIdComeFromTheFirstPlaceThatHasThem)
{
    struct Case { const char* what; json txo; std::string amt, dec, id; };
    const std::string long_id = std::string(64, 'b') + "_0";
    // Amount comes from the txo's own amt, then from a balance that is not negative, then from
    // data.bsv20, then from data.bsv21, with leading zeros stripped. An id that is not text is
    // ignored, and a real-number amount gives an empty result. A long own id beats data.bsv20's
    // id, and data.bsv20's id beats data.bsv21's.
    const std::vector<Case> cases = {
        {"own amt", json{{"amt", "007"}, {"balance", 9}, {"dec", 2}}, "7", "2", ""},
        {"balance int", json{{"balance", 1500}}, "1500", "", ""},
        {"balance text", json{{"balance", "00015"}}, "15", "", ""},
        {"balance negative", json{{"balance", -5}, {"data", {{"bsv20", {{"amt", "30"}, {"dec", "8"}}}}}}, "30", "8",
         ""},
        {"bsv21", json{{"data", {{"bsv21", {{"amt", 12}, {"dec", 3}, {"id", long_id}}}}}}, "12", "3", long_id},
        {"bsv20 before bsv21",
         json{{"data", {{"bsv20", {{"id", "short"}}}, {"bsv21", {{"amt", "4"}, {"id", long_id}}}}}},
         "4", "", "short"},
        {"long own id", json{{"id", long_id}, {"data", {{"bsv20", {{"id", "other"}}}}}}, "", "", long_id},
        {"id not text", json{{"id", 5}}, "", "", ""},
        {"not an object", json::array(), "", "", ""},
        {"real amount", json{{"amt", 2.5}}, "", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ov_kelvo_txo_amount(c.txo), c.amt) << c.what;
        EXPECT_EQ(ov_kelvo_txo_decimals(c.txo), c.dec) << c.what;
        EXPECT_EQ(ov_kelvo_txo_token_id(c.txo), c.id) << c.what;
    }
}

TEST(TokenTxo, TokenFieldsFillGapsFromTheInscription)
{
    std::string id, amt, name, dec, icon;
    // The bsv20 block supplies amt and id; the inscription JSON fills name (trimmed), dec and
    // icon, even though its "p" is "other".
    const json both = {{"data", {{"bsv20", {{"amt", "050"}, {"id", "t_0"}}},
                                 {"insc",
                                  {{"json", {{"p", "other"}, {"name", " Gold "}, {"dec", 2}, {"icon", "i"}}}}}}}};
    ASSERT_TRUE(ov_kelvo_txo_token_fields(both, id, amt, name, dec, icon));
    EXPECT_EQ(amt, "50");
    EXPECT_EQ(name, "Gold");
    EXPECT_EQ(dec, "2");
    EXPECT_EQ(icon, "i");
    // With only an inscription, the amount is taken only when p is "bsv-20", so "bsv-21" is
    // refused; a numeric id is refused as well.
    const json insc_only = {{"data", {{"insc", {{"json", {{"p", "bsv-20"}, {"amt", 3}}}}}}}};
    EXPECT_TRUE(ov_kelvo_txo_token_fields(insc_only, id, amt, name, dec, icon));
    EXPECT_EQ(amt, "3");
    const json wrong_p = {{"data", {{"insc", {{"json", {{"p", "bsv-21"}, {"amt", 3}}}}}}}};
    EXPECT_FALSE(ov_kelvo_txo_token_fields(wrong_p, id, amt, name, dec, icon));
    const json numeric_id = {{"data", {{"bsv20", {{"amt", "5"}, {"id", 5}}}}}};
    EXPECT_FALSE(ov_kelvo_txo_token_fields(numeric_id, id, amt, name, dec, icon));
}

class TokenCacheTest : public InvDataTest {};

TEST_F(TokenCacheTest, KeysAreLowerCasedAndRowsFilledInOrder)
{
    std::string upper = kTx;
    for (char& c : upper) c = 'A';
    // Four txos: an upper-case outpoint, a txid plus vout, one with no amount, and one whose
    // outpoint is not text; only the first two are cached.
    ov_kelvo_cache_txo_tokens(json{{"outpoint", upper + "_1"}, {"amt", "0500"}, {"dec", "2"}});
    ov_kelvo_cache_txo_tokens(json{{"txid", kTx}, {"vout", 2}, {"balance", 7}});
    ov_kelvo_cache_txo_tokens(json{{"outpoint", kTx + "_3"}, {"dec", "9"}});  // no amount: nothing at all
    ov_kelvo_cache_txo_tokens(json{{"outpoint", 5}, {"amt", "1"}});
    // Lookups work by outpoint or by txid plus vout, and upper-case input finds the lower-cased
    // keys; the outpoint "x" does not parse, so the txid and vout are used.
    EXPECT_EQ(ov_kelvo_cached_token_amount(upper + "_1", "", 0), "500");
    EXPECT_EQ(ov_kelvo_cached_token_decimals(upper + "_1", "", 0), "2");
    EXPECT_EQ(ov_kelvo_cached_token_amount("", upper, 1), "500");
    EXPECT_EQ(ov_kelvo_cached_token_amount("x", kTx, 2), "7");
    EXPECT_EQ(ov_kelvo_cached_token_decimals(kTx + "_3", "", 0), "");
    EXPECT_EQ(ov_kelvo_token_amounts.size(), 2u);

    OvKelvoOrdRow row;
    row.origin = kTx + "_2";
    LocalOrd owned;
    owned.amt = "99";
    owned.dec = "4";
    owned.token_id = "owned_id";
    Bsv20Fields deploy;
    deploy.op = "deploy+mint";
    deploy.amt = "1000";
    // The row's origin _2 has a cached amount of 7; dec and token_id come from the owned entry,
    // and the deploy amount of 1000 is not used.
    ov_kelvo_fill_row_token(row, deploy, &owned);
    EXPECT_EQ(row.amt, "7");  // the cache wins over the owned entry
    EXPECT_EQ(row.dec, "4");
    EXPECT_EQ(row.token_id, "owned_id");
    OvKelvoOrdRow fresh;
    fresh.origin = kTx + "_8";
    fresh.amt = "stale";
    // With no cache, no owned entry and a deploy op, the stale amount is cleared; a transfer op
    // then gives its own amount, with leading zeros stripped.
    ov_kelvo_fill_row_token(fresh, deploy, nullptr);
    EXPECT_EQ(fresh.amt, "");
    EXPECT_EQ(fresh.token_id, "");
    Bsv20Fields transfer;
    transfer.op = "transfer";
    transfer.amt = "0042";
    transfer.dec = "1";
    ov_kelvo_fill_row_token(fresh, transfer, nullptr);
    EXPECT_EQ(fresh.amt, "42");
    EXPECT_EQ(fresh.dec, "1");
    ov_kelvo_clear_token_caches();
    EXPECT_TRUE(ov_kelvo_token_amounts.empty() && ov_kelvo_token_decimals.empty());
}

TEST(TokenText, TickersBase64AndLowerCase)
{
    // A ticker is one to six ASCII letters or digits, so seven characters, a hyphen, an empty
    // string or a non-ASCII character is refused.
    for (const char* yes : {"ABC", "Q1", "abcdef"}) EXPECT_TRUE(ov_kelvo_is_ticker(yes)) << yes;
    for (const char* no : {"ABCDEFG", "A-1", "", "é"}) EXPECT_FALSE(ov_kelvo_is_ticker(no)) << no;
    EXPECT_EQ(ov_kelvo_base64_decode("aGk="), inv_bytes("hi"));
    EXPECT_EQ(ov_kelvo_base64_decode("aGVsbG8gd29ybGQ="), inv_bytes("hello world"));
    // Input with characters outside base64, or empty input, decodes to nothing.
    EXPECT_TRUE(ov_kelvo_base64_decode("a b").empty());
    EXPECT_TRUE(ov_kelvo_base64_decode("").empty());
    // Only ASCII letters are lowered; UTF-8 bytes are left as they are.
    EXPECT_EQ(ov_kelvo_lower("AbC\xc3\x89"), "abc\xc3\x89");
    std::string upper = ov_kelvo_featured_token_id;
    for (char& c : upper) c = static_cast<char>(toupper(c));
    EXPECT_EQ(ov_kelvo_featured_token_name(ov_kelvo_featured_token_id), "Quennic Coin");
    // The featured name is given only for the exact id, so its upper-case form gets none.
    EXPECT_EQ(ov_kelvo_featured_token_name(upper), "");
}

class TokenMetaTest : public InvFakeTest {
protected:
    std::string meta_path(const std::string& id) const { return "/api/bsv20/id/" + id; }
};

TEST_F(TokenMetaTest, FeaturedNameStandsWithTheIndexDown)
{
    const std::string id = ov_kelvo_featured_token_id;
    // With the metadata request failing, the featured name still stands and icon stays empty; when
    // the answer has a sym, the featured name still wins, but the icon is taken from the answer.
    fake.set_default(ov_fake_route("GET", meta_path(id)), ov_fake_text(500, "down"));
    std::string name, icon;
    ov_kelvo_token_meta(id, name, &icon);
    EXPECT_EQ(name, "Quennic Coin");
    EXPECT_EQ(icon, "");
    fake.set_default(ov_fake_route("GET", meta_path(id)), ov_fake_json(json{{"sym", "QNC"}, {"icon", "ic_0"}}));
    name.clear();
    ov_kelvo_token_meta(id, name, &icon);
    EXPECT_EQ(name, "Quennic Coin");
    EXPECT_EQ(icon, "ic_0");
}

TEST_F(TokenMetaTest, NameFromNameThenSymThenTick)
{
    struct Case { json answer; std::string name; };
    // The name is taken from name, else sym, else tick, each trimmed; a non-text name gives an
    // empty name even when sym is present, and a non-object answer gives none.
    const std::vector<Case> cases = {{json{{"name", "Full Name"}, {"sym", "S"}}, "Full Name"},
                                     {json{{"sym", "  ABC \t"}}, "ABC"},
                                     {json{{"tick", " tk "}}, "tk"},
                                     {json{{"name", 5}, {"sym", "S"}}, ""},
                                     {json::array(), ""}};
    const std::string id = kTx + "_0";
    for (const Case& c : cases) {
        fake.set_default(ov_fake_route("GET", meta_path(id)), ov_fake_json(c.answer));
        std::string name;
        ov_kelvo_token_meta(id, name, nullptr);
        EXPECT_EQ(name, c.name) << c.answer.dump();
    }
}

TEST_F(TokenMetaTest, ShortOrMalformedIdMakesNoRequest)
{
    std::string name, icon;
    // A 63-character txid, a "+1" vout, path pieces and a query string are all refused before any
    // request; an upper-case id with "_007" is requested in the normalized form, lower case with
    // vout 7.
    for (const std::string& id : {kTx.substr(0, 63) + "_0", kTx + "_+1", kTx + "/..", "../" + kTx.substr(3) + "_0",
                                  kTx + "_0?x=1"})
        ov_kelvo_token_meta(id, name, &icon);
    EXPECT_EQ(paths(), std::vector<std::string>{});
    std::string upper = kTx;
    for (char& c : upper) c = 'A';
    ov_kelvo_token_meta(upper + "_007", name, &icon);
    EXPECT_EQ(paths(), std::vector<std::string>{meta_path(kTx + "_7")});
}

TEST_F(TokenMetaTest, PagesTheTokenListingToItsEnd)
{
    const std::string address = inv_key(4).address;
    const std::string path = "/api/bsv20/" + address + "/unspent";
    // The handler serves 250 outputs in total, cut to the requested offset and limit.
    fake.set_handler(ov_fake_route("GET", path), [](const OvFakeRequest& r) {
        const int offset = std::stoi(r.param("offset")), limit = std::stoi(r.param("limit"));
        json page = json::array();
        for (int i = offset; i < std::min(250, offset + limit); ++i)
            page.push_back(json{{"outpoint", std::to_string(i)}});
        return ov_fake_json(page);
    });
    json out;
    bool complete = false;
    ASSERT_TRUE(ov_kelvo_fetch_token_utxos(address, out, 25, &complete));
    EXPECT_TRUE(complete);
    ASSERT_EQ(out.size(), 250u);
    EXPECT_EQ(out[249]["outpoint"], "249");
    // Pages hold 100 each; the third page brings only 50, which ends the listing.
    EXPECT_EQ(paths(), (std::vector<std::string>{path + "?limit=100&offset=0", path + "?limit=100&offset=100",
                                                 path + "?limit=100&offset=200"}));

    fake.clear_log();
    OvFakeAnswer full = ov_fake_json(json(std::vector<json>(100, json{{"outpoint", "x"}})));
    fake.clear_routes();
    // A full page followed by a failure still returns true with 100 outputs, but reports the
    // listing as incomplete.
    fake.queue(ov_fake_route("GET", path), full);
    fake.queue(ov_fake_route("GET", path), ov_fake_text(500, "busy"));
    ASSERT_TRUE(ov_kelvo_fetch_token_utxos(address, out, 8, &complete));
    EXPECT_FALSE(complete);
    EXPECT_EQ(out.size(), 100u);

    fake.clear_log();
    fake.queue(ov_fake_route("GET", path), ov_fake_text(500, "busy"));
    // When the first page fails, the call returns false and leaves an empty array; invalid or
    // empty addresses make no request, so only one request is logged since clear_log.
    EXPECT_FALSE(ov_kelvo_fetch_token_utxos(address, out, 8, &complete));
    EXPECT_TRUE(out.is_array() && out.empty());
    EXPECT_FALSE(ov_kelvo_fetch_token_utxos("not an address", out, 8, &complete));
    EXPECT_FALSE(ov_kelvo_fetch_token_utxos("", out, 8));
    EXPECT_EQ(fake.requests().size(), 1u);
}

}  // namespace
