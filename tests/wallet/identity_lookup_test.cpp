#include "wallet/identity_lookup.h"

#include "chain/ec.h"
#include "chain/hex.h"
#include "net/settings.h"
#include "support/home_identity_fake.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

const char* const kDomain = "orvanet.net";
constexpr int64_t kSecond = 1000 * 1000 * 1000;

std::atomic<int64_t> fake_now{1000 * kSecond};
int64_t fake_clock() { return fake_now.load(); }

// A fixed test key: compressed and uncompressed SEC hex of the private key 0x..NN.
struct TestKey {
    std::string compressed;
    std::string uncompressed;
};

TestKey test_key(uint8_t last_byte)
{
    uint8_t priv[32] = {0};
    priv[0] = 0x5a;
    priv[31] = last_byte;
    uint8_t pub[33];
    EXPECT_TRUE(ov_ec_pub_from_priv(priv, pub));
    OvPoint point = ov_ec_point_decode(pub, sizeof pub);
    std::vector<uint8_t> full = ov_ec_point_encode(point.get(), false);
    return {ov_hex_encode(pub, sizeof pub), ov_hex_encode(full.data(), full.size())};
}

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

struct FakeDeleter { void operator()(TmpFakeServer* s) const { tmp_fake_stop(s); } };

class IdentityLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.reset(tmp_fake_start());
        ASSERT_TRUE(fake);
        ASSERT_TRUE(home_identity_use_fake(fake.get()));
        ov_identity_cache_clear_for_test();
        ov_identity_set_clock_for_test(&fake_clock);
    }
    void TearDown() override
    {
        ov_identity_set_clock_for_test(nullptr);
        ov_identity_cache_clear_for_test();
        ov_settings_reset();
    }
    size_t requests() { return home_identity_request_count(fake.get()); }

    std::unique_ptr<TmpFakeServer, FakeDeleter> fake;
    const TestKey ann = test_key(1);
};

} // namespace

TEST_F(IdentityLookup, AtAnnAndAnnShareOneRequest)
{
    home_identity_publish(fake.get(), "ann", kDomain, {{"pubkey", ann.compressed}});
    EXPECT_EQ(ov_identity_pubkey_for_handle("@Ann", ""), ann.compressed);
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    EXPECT_EQ(ov_identity_pubkey_for_handle(" $ANN\t", ""), ann.compressed);
    ASSERT_EQ(tmp_fake_requests(fake.get()), std::vector<std::string>{"GET /api/bsvalias/id/ann@orvanet.net"});
}

TEST_F(IdentityLookup, CacheLivesThirtyMinutesAndFailuresAreNotCached)
{
    home_identity_publish(fake.get(), "ann", kDomain, {{"pubkey", ann.compressed}});
    fake_now = 5000 * kSecond;
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    fake_now = 5000 * kSecond + 1800 * kSecond - 1;
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    EXPECT_EQ(requests(), 1u);

    fake_now = 5000 * kSecond + 1800 * kSecond;  // exactly 30 minutes: stale
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    EXPECT_EQ(requests(), 2u);

    home_identity_answer(fake.get(), "ann", kDomain, tmp_fake_reply(500, "{\"error\":\"down\"}"));
    fake_now += 1800 * kSecond;
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), "") << "a stale entry is no fallback";
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), "");
    EXPECT_EQ(requests(), 4u) << "failures are asked again";

    home_identity_publish(fake.get(), "ann", kDomain, {{"pubkey", ann.compressed}});
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    EXPECT_EQ(requests(), 5u);
}

TEST_F(IdentityLookup, ForeignDomainRule)
{
    home_identity_publish(fake.get(), "ann", kDomain, {{"pubkey", ann.compressed}});
    struct Case {
        const char* paymail;
        bool looked_up;
    };
    const Case cases[] = {
        {"ann@elsewhere.example", false},
        {" $ANN@Elsewhere.example ", false},
        {"@ann@elsewhere.example", true},  // "@" first: does not split
        {"ann@", true},                    // "@" last: does not split
        {"ann", true},
        {"ann@ORVANET.NET", true},         // the family domain, in any case
        {"bob@elsewhere.example", true},   // someone else's name
        {"ann@orvanet.net@elsewhere", false},
        {"", true},
    };
    for (const Case& c : cases) {
        ov_identity_cache_clear_for_test();
        tmp_fake_clear_requests(fake.get());
        EXPECT_EQ(ov_identity_pubkey_for_handle("@Ann", c.paymail), c.looked_up ? ann.compressed : "") << c.paymail;
        EXPECT_EQ(requests(), c.looked_up ? 1u : 0u) << c.paymail;
    }
}

TEST_F(IdentityLookup, AnswerShapes)
{
    const TestKey k = test_key(2);
    std::string off_curve = k.uncompressed;
    off_curve[129] = off_curve[129] == '0' ? '1' : '0';
    struct Case {
        const char* handle;
        TmpFakeReply reply;
        std::string expect;
    };
    const std::vector<Case> cases = {
        {"compressed", tmp_fake_reply(200, nlohmann::json{{"pubkey", k.compressed}}.dump()), k.compressed},
        {"public-key-only", tmp_fake_reply(200, nlohmann::json{{"publicKey", k.compressed}}.dump()), k.compressed},
        {"number-falls-back", tmp_fake_reply(200, nlohmann::json{{"pubkey", 1}, {"publicKey", k.compressed}}.dump()),
         k.compressed},
        {"uncompressed", tmp_fake_reply(200, nlohmann::json{{"pubkey", k.uncompressed}}.dump()), k.compressed},
        {"upper-0x-spaced", tmp_fake_reply(200, nlohmann::json{{"pubkey", " 0X" + upper(k.compressed) + "\n"}}.dump()),
         k.compressed},
        {"off-curve-compressed", tmp_fake_reply(200, "{\"pubkey\":\"02" + std::string(64, 'A') + "\"}"),
         "02" + std::string(64, 'a')},  // a compressed form is taken as it stands
        {"not-hex", tmp_fake_reply(200, "{\"pubkey\":\"zz\"}"), ""},
        {"off-curve", tmp_fake_reply(200, nlohmann::json{{"pubkey", off_curve}}.dump()), ""},
        {"wrong-prefix", tmp_fake_reply(200, nlohmann::json{{"pubkey", "05" + k.compressed.substr(2)}}.dump()), ""},
        {"empty-key", tmp_fake_reply(200, "{\"pubkey\":\"\",\"publicKey\":\"" + k.compressed + "\"}"), ""},
        {"no-key", tmp_fake_reply(200, "{}"), ""},
        {"array", tmp_fake_reply(200, "[\"" + k.compressed + "\"]"), ""},
        {"not-found-json", tmp_fake_reply(404, nlohmann::json{{"pubkey", k.compressed}}.dump()), ""},
        {"empty-200", tmp_fake_reply(200, ""), ""},
        {"not-json", tmp_fake_reply(200, "pubkey=" + k.compressed, "text/plain"), ""},
        {"json-with-comment", tmp_fake_reply(200, "{\"pubkey\":\"" + k.compressed + "\"} // ok"), ""},
        {"huge", tmp_fake_reply(200, "{\"pubkey\":\"" + k.compressed + "\",\"pad\":\"" + std::string(70000, 'x') + "\"}"), ""},
    };
    for (const Case& c : cases) home_identity_answer(fake.get(), c.handle, kDomain, c.reply);
    for (const Case& c : cases) EXPECT_EQ(ov_identity_pubkey_for_handle(c.handle, ""), c.expect) << c.handle;
    EXPECT_EQ(requests(), cases.size());
}

TEST_F(IdentityLookup, RedirectsAreNotFollowed)
{
    const std::string elsewhere = tmp_fake_base(fake.get()) + home_identity_target("ann", kDomain);
    home_identity_publish(fake.get(), "ann", kDomain, {{"pubkey", ann.compressed}});
    TmpFakeReply redirect = tmp_fake_reply(302, "{}");
    redirect.location = elsewhere;
    home_identity_answer(fake.get(), "mallory", kDomain, redirect);
    EXPECT_EQ(ov_identity_pubkey_for_handle("mallory", ""), "");
    EXPECT_EQ(tmp_fake_requests(fake.get()), std::vector<std::string>{"GET /api/bsvalias/id/mallory@orvanet.net"});
}

TEST_F(IdentityLookup, HandlesOutsideTheLabelFormSendNoRequest)
{
    const char* const refused[] = {"  $",     "ann/../x", "a b",   "ann?x=1", "ann#x", "ann%2f", "..",
                                   ".",       "ann\x01",  "j\xc3\xa9", "ann@x", "a+b", "ann:1", "ann\\x"};
    for (const char* h : refused) EXPECT_EQ(ov_identity_pubkey_for_handle(h, ""), "") << h;
    EXPECT_EQ(ov_identity_pubkey_for_handle(std::string(65, 'a'), ""), "");
    EXPECT_EQ(requests(), 0u);

    const std::string longest(64, 'z');
    for (const std::string& h : {longest, std::string("a.b-c_9"), std::string("...")})
        home_identity_publish(fake.get(), h, kDomain, {{"pubkey", ann.compressed}});
    EXPECT_EQ(ov_identity_pubkey_for_handle(longest, ""), ann.compressed);
    EXPECT_EQ(ov_identity_pubkey_for_handle("A.b-C_9", ""), ann.compressed);
    EXPECT_EQ(ov_identity_pubkey_for_handle("...", ""), ann.compressed);
    EXPECT_EQ(requests(), 3u);
}

TEST_F(IdentityLookup, PathSegmentsArePercentEncoded)
{
    OvSettings s = ov_settings();
    s.paymail_domain = "Orvanet Test";  // an odd domain setting must not break the request
    ASSERT_TRUE(ov_settings_set_for_test(s));
    tmp_fake_route(fake.get(), "GET", "/api/bsvalias/id/ann@Orvanet%20Test",
                   tmp_fake_reply(200, nlohmann::json{{"pubkey", ann.compressed}}.dump()));
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", "ann@orvanet test"), ann.compressed) << "family domain, any case";
    EXPECT_EQ(requests(), 1u);
}

TEST_F(IdentityLookup, KeyMatch)
{
    home_identity_publish(fake.get(), "ann", kDomain, {{"publicKey", ann.uncompressed}});
    const TestKey other = test_key(3);
    EXPECT_TRUE(ov_identity_pubkey_matches("ann", ann.compressed, ""));
    EXPECT_TRUE(ov_identity_pubkey_matches("@ANN", ann.uncompressed, ""));
    EXPECT_TRUE(ov_identity_pubkey_matches("ann", upper(ann.compressed), ""));
    EXPECT_FALSE(ov_identity_pubkey_matches("ann", other.compressed, ""));
    EXPECT_FALSE(ov_identity_pubkey_matches("ann", ann.compressed, "ann@elsewhere.example"));
    EXPECT_FALSE(ov_identity_pubkey_matches("nobody", ann.compressed, ""));
    EXPECT_EQ(requests(), 2u);
    tmp_fake_clear_requests(fake.get());
    EXPECT_FALSE(ov_identity_pubkey_matches("carl", "not hex", ""));
    EXPECT_FALSE(ov_identity_pubkey_matches("carl", "", ""));
    EXPECT_EQ(requests(), 0u) << "an unreadable key needs no lookup";
}

TEST_F(IdentityLookup, PinnedGetNullsItsOutput)
{
    nlohmann::json out = {{"stale", true}};
    EXPECT_FALSE(ov_http_get_json_pinned(tmp_fake_base(fake.get()) + "/nothing", out));
    EXPECT_TRUE(out.is_null());
    tmp_fake_route(fake.get(), "GET", "/doc", tmp_fake_reply(200, "{\"a\":[1,2]}"));
    ASSERT_TRUE(ov_http_get_json_pinned(tmp_fake_base(fake.get()) + "/doc", out));
    EXPECT_EQ(out, nlohmann::json({{"a", {1, 2}}}));
}

TEST_F(IdentityLookup, ManyThreadsAtOnce)
{
    std::vector<TestKey> keys;
    for (uint8_t i = 0; i < 4; ++i) {
        keys.push_back(test_key(static_cast<uint8_t>(10 + i)));
        home_identity_publish(fake.get(), "user" + std::to_string(i), kDomain, {{"pubkey", keys.back().compressed}});
    }
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                int i = (t + round) % 4;
                if (ov_identity_pubkey_for_handle("user" + std::to_string(i), "") != keys[i].compressed) ++wrong;
            }
        });
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GE(requests(), 4u);
    EXPECT_LE(requests(), 32u) << "only concurrent first lookups may duplicate a request";
}

TEST(PaymailSplit, Table)
{
    struct Case {
        const char* text;
        const char* name;
        const char* domain;
    };
    const Case cases[] = {
        {"ann@orvanet.net", "ann", "orvanet.net"}, {"  ann@x@y \n", "ann", "x@y"}, {"@ann", "", ""},
        {"ann@", "", ""},                          {"ann", "", ""},                 {"", "", ""},
        {"a@b", "a", "b"},
    };
    for (const Case& c : cases) {
        std::string name = "old", domain = "old";
        ov_split_paymail(c.text, name, domain);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(domain, c.domain) << c.text;
    }
}
