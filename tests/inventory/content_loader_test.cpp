// The content loader's sources in order, judged by the fake service's request log: the cache,
// the explorer's JSON, hex and raw forms of the transaction, then the index's two content
// paths with the type sniffed; what it finds is cached with its name.
#include "inventory/content_loader.h"

#include "inventory/content_cache.h"
#include "inventory_fixture.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Fixture around one transaction: output 0 pays a key hash and output 1 is an inscription of the
// png bytes whose metadata names it " Blue ", so origin is output 1.
class ContentLoaderTest : public InvFakeTest {
protected:
    void SetUp() override
    {
        InvFakeTest::SetUp();
        script = inv_ord_script(inv_hash(7), "image/png", png, true, R"({"name":" Blue "})");
        tx = inv_raw_tx({inv_p2pkh(inv_hash(1)), script});
        origin = tx.txid + "_1";
    }
    // The explorer's JSON form of tx, giving each output's n and script hex, which is all the JSON
    // path is fed here.
    json tx_json() const
    {
        return json{{"txid", tx.txid},
                    {"vout", {{{"n", 0}, {"scriptPubKey", {{"hex", ov_kelvo_hex_encode(inv_p2pkh(inv_hash(1)))}}}},
                              {{"n", 1}, {"scriptPubKey", {{"hex", ov_kelvo_hex_encode(script)}}}}}}};
    }
    // Loads into the fixture's type and content; network false limits the loader to the cache.
    bool load(const std::string& outpoint, bool network = true)
    {
        return ov_kelvo_load_content(outpoint, type, content, network);
    }

    // The eight-byte PNG signature followed by three bytes, enough for the sniffer to call it
    // image/png.
    const OvBytes png = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 1, 2, 3};
    OvBytes script;
    InvRawTx tx;
    std::string origin, type;
    OvBytes content;
};

TEST_F(ContentLoaderTest, CacheHitMakesNoRequestAndNoNetworkMeansNoRequest)
{
    ov_kelvo_cache_put_content(origin, "image/png", png);
    EXPECT_TRUE(load(origin));
    EXPECT_EQ(content, png);
    // Output 0 is not cached and the network is off, so the load fails and clears the png type and
    // content left by the first load.
    EXPECT_FALSE(load(tx.txid + "_0", false));
    EXPECT_TRUE(type.empty() && content.empty());
    EXPECT_EQ(paths(), std::vector<std::string>{});
}

TEST_F(ContentLoaderTest, ExplorerJsonFirstStoresContentTypeAndName)
{
    // Only the first source is routed. The trimmed metadata name "Blue" is cached next to the
    // content, and a repeat load is a cache hit with no request.
    fake.set_default(ov_fake_route("GET", woc("/tx/" + tx.txid)), ov_fake_json(tx_json()));
    ASSERT_TRUE(load(origin));
    EXPECT_EQ(type, "image/png");
    EXPECT_EQ(content, png);
    EXPECT_EQ(paths(), std::vector<std::string>{woc("/tx/" + tx.txid)});
    EXPECT_EQ(ov_kelvo_cache_get_name(origin), "Blue");
    fake.clear_log();
    ASSERT_TRUE(load(origin));
    EXPECT_EQ(paths(), std::vector<std::string>{});
}

TEST_F(ContentLoaderTest, FallsThroughJsonHexRawThenIndex)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, OvFakeAnswer>> answers;
        // The count of entries of order, from the front, that the fake must have logged.
        size_t requests;
        std::string want_type;
    };
    const std::string t = "/tx/" + tx.txid;
    const std::string raw(tx.raw.begin(), tx.raw.end());
    const std::string key = "/" + origin;
    // Quoted hex with CRLF and quoted raw hex with a trailing space are unwrapped, and raw bytes
    // are taken as is. An index body of {"error":...} is a miss, so the second index path is asked
    // and its png sniffed. A bsv-20 JSON body is accepted with the generic type.
    const std::vector<Case> cases = {
        {"hex", {{woc(t + "/hex"), ov_fake_text(200, "\"" + tx.hex + "\"\r\n")}}, 2, "image/png"},
        {"raw bytes", {{woc(t + "/raw"), ov_fake_text(200, raw)}}, 3, "image/png"},
        {"raw hex", {{woc(t + "/raw"), ov_fake_text(200, "\"" + tx.hex + "\" \n")}}, 3, "image/png"},
        {"index after an error body",
         {{"/content" + key, ov_fake_text(200, R"({"error":"not found"})")},
          {"/api/files/inscriptions" + key, ov_fake_text(200, std::string(png.begin(), png.end()))}},
         5, "image/png"},
        {"index token body", {{"/content" + key, ov_fake_text(200, R"({"p":"bsv-20","amt":"5"})")}}, 4,
         "application/octet-stream"},
    };
    for (const Case& c : cases) {
        fake.clear_routes();
        fake.clear_log();
        // The cache is emptied before each case so every load reaches the network.
        std::filesystem::remove_all(ov_kelvo_cache_dir());
        fake.set_default(ov_fake_route("GET", woc(t)), ov_fake_text(404, "not found"));
        for (const auto& [path, answer] : c.answers) fake.set_default(ov_fake_route("GET", path), answer);
        ASSERT_TRUE(load(origin)) << c.what;
        EXPECT_EQ(type, c.want_type) << c.what;
        const std::vector<std::string> order = {woc(t), woc(t + "/hex"), woc(t + "/raw"), "/content" + key,
                                                "/api/files/inscriptions" + key};
        // The log must be exactly that prefix, so sources are asked in this order and asking stops
        // at the first that answers.
        EXPECT_EQ(paths(), std::vector<std::string>(order.begin(), order.begin() + c.requests)) << c.what;
        std::string cached_type;
        OvBytes cached;
        EXPECT_TRUE(ov_kelvo_cache_get_content(origin, cached_type, cached)) << c.what;
        EXPECT_EQ(cached_type, c.want_type) << c.what;
    }
}

// Nothing is routed, so all five sources are tried and fail, and both index paths use txid + "_0".
TEST_F(ContentLoaderTest, BareTxidIsOutputZeroOnEverySource)
{
    ASSERT_FALSE(load(tx.txid));
    EXPECT_EQ(paths(), (std::vector<std::string>{woc("/tx/" + tx.txid), woc("/tx/" + tx.txid + "/hex"),
                                                 woc("/tx/" + tx.txid + "/raw"), "/content/" + tx.txid + "_0",
                                                 "/api/files/inscriptions/" + tx.txid + "_0"}));
}

// 11 MiB is past the content limit, so both index answers are refused. All five requests are still
// made and nothing is cached.
TEST_F(ContentLoaderTest, ElevenMebibyteBodyIsAMiss)
{
    const std::string big(11u << 20, 'x');
    fake.set_default(ov_fake_prefix("GET", "/content/"), ov_fake_text(200, big));
    fake.set_default(ov_fake_prefix("GET", "/api/files/"), ov_fake_text(200, big));
    EXPECT_FALSE(load(origin));
    EXPECT_TRUE(content.empty());
    EXPECT_EQ(fake.requests().size(), 5u);
    EXPECT_FALSE(std::filesystem::exists(ov_kelvo_cache_dir() + "/" + origin + ".bin"));
}

TEST_F(ContentLoaderTest, MalformedOutpointMakesNoRequest)
{
    for (const std::string& bad : {std::string("../x"), tx.txid + "_+1", tx.txid + "/1", std::string("CON")})
        EXPECT_FALSE(load(bad)) << bad;
    EXPECT_EQ(paths(), std::vector<std::string>{});
}

// 89 50 needs eight bytes in all (seven give the generic type). FF D8 FF is jpeg, "RIFF" is webp
// even alone, and "GIF8" is gif. "%PDF" needs the following "-", and anything else, JSON included,
// is application/octet-stream.
TEST(ContentSniff, TypesFromFirstBytes)
{
    const std::vector<std::pair<OvBytes, std::string>> cases = {
        {{0x89, 0x50, 0, 0, 0, 0, 0, 0}, "image/png"},
        {{0x89, 0x50, 0, 0, 0, 0, 0}, "application/octet-stream"},
        {{0xFF, 0xD8, 0xFF}, "image/jpeg"},
        {{0x52, 0x49, 0x46, 0x46, 0, 0, 0, 0, 0x57, 0x45, 0x42, 0x50}, "image/webp"},
        {{0x52, 0x49, 0x46, 0x46}, "image/webp"},
        {{0x47, 0x49, 0x46, 0x38}, "image/gif"},
        {{0x25, 0x50, 0x44, 0x46, 0x2d}, "application/pdf"},
        {{0x25, 0x50, 0x44, 0x46}, "application/octet-stream"},
        {{'{', '}'}, "application/octet-stream"},
    };
    for (const auto& [bytes, want] : cases) EXPECT_EQ(ov_kelvo_sniff_content_type(bytes), want);
}

// The token body carries its own name field, and the cached name comes from it while the declared
// application/bsv-20 type is kept. Only the hex route is served, so the JSON source misses first.
TEST_F(ContentLoaderTest, TokenBodyWithoutMetadataIsNamedFromItsName)
{
    const OvBytes body = inv_bytes(R"({"p":"bsv-20","op":"deploy+mint","amt":"10","name":"Gold"})");
    const OvBytes s = inv_ord_script(inv_hash(2), "application/bsv-20", body, false);
    const InvRawTx t = inv_raw_tx({s}, 5);
    fake.set_default(ov_fake_route("GET", woc("/tx/" + t.txid + "/hex")), ov_fake_text(200, t.hex));
    ASSERT_TRUE(load(t.txid));
    EXPECT_EQ(type, "application/bsv-20");
    EXPECT_EQ(ov_kelvo_cache_get_name(t.txid + "_0"), "Gold");
}

}  // namespace
