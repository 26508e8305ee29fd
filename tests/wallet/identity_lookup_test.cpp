/*
 * Tests the identity-key lookup, which turns a handle into a public key by asking the fake home
 * service's bsvalias id route. The fixture empties the lookup's cache before and after each test
 * and counts requests through the fake. Tests move time by setting FakeClock::now, so cache expiry
 * can be probed to the nanosecond. Each test publishes or scripts an answer for a name on the
 * fake, then calls ov_identity_pubkey_for_handle or ov_identity_pubkey_matches. It checks both the
 * returned key and how many requests reached the fake. PaymailSplit checks ov_split_paymail by
 * itself, without the fixture.
 */
#include "wallet/identity_lookup.h"

#include "base/settings.h"
#include "chain/ec.h"
#include "chain/hex.h"
#include "support/fake_clock.h"
#include "support/fake_fixture.h"
#include "support/home_identity_fake.h"
#include "support/net_guard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

const char* const kDomain = "orvanet.net";
// Clock values are nanoseconds, so one second is 10^9 ticks. 1800 * kSecond is the 30-minute cache
// lifetime the tests probe.
constexpr int64_t kSecond = 1000 * 1000 * 1000;

// A fixed test key: compressed and uncompressed SEC hex of the private key 0x..NN.
struct TestKey {
    std::string compressed;
    std::string uncompressed;
};

// The private key is all zero except 0x5a in the first byte and last_byte in the last, so each
// argument gives a different key. The compressed 33-byte point is decoded and re-encoded
// uncompressed (65 bytes, 130 hex digits). A failed derivation is only recorded by EXPECT_TRUE;
// the test goes on.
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

// Upper-cases ASCII letters only, so hex digits a-f become A-F. The tests use it to show that keys
// are read without regard to case.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

class IdentityLookup : public OvFakeTest {
protected:
    void SetUp() override
    {
        OvFakeTest::SetUp();
        // The cache is cleared on both sides of each test; otherwise a key cached by one test
        // would answer another test's lookup with no request.
        ov_identity_cache_clear_for_test();
    }
    void TearDown() override
    {
        ov_identity_cache_clear_for_test();
        OvFakeTest::TearDown();
    }
    size_t requests() const { return home_identity_request_count(fake); }
    // The request paths logged so far.
    std::vector<std::string> paths() const
    {
        // Gives method and path of each logged request in order, so a test can check the exact URL
        // as well as the count.
        std::vector<std::string> out;
        for (const OvFakeRequest& r : fake.requests()) out.push_back(r.method + " " + r.path);
        return out;
    }

    // The tests move time through the static FakeClock::now rather than through this member.
    FakeClock clock;
    // The key whose private key ends in 1; most tests publish it as ann's pubkey.
    const TestKey ann = test_key(1);
};

} // namespace

// A leading @ or $, surrounding whitespace and letter case are all stripped to the one name "ann".
// So the three calls share one cache entry and only the first reaches the fake, on a path with the
// lowercased name at the family domain.
TEST_F(IdentityLookup, AtAnnAndAnnShareOneRequest)
{
    home_identity_publish(fake, "ann", kDomain, {{"pubkey", ann.compressed}});
    EXPECT_EQ(ov_identity_pubkey_for_handle("@Ann", ""), ann.compressed);
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    EXPECT_EQ(ov_identity_pubkey_for_handle(" $ANN\t", ""), ann.compressed);
    ASSERT_EQ(paths(), std::vector<std::string>{"GET /api/bsvalias/id/ann@orvanet.net"});
}

TEST_F(IdentityLookup, CacheLivesThirtyMinutesAndFailuresAreNotCached)
{
    home_identity_publish(fake, "ann", kDomain, {{"pubkey", ann.compressed}});
    FakeClock::now = 5000 * kSecond;
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    // The first lookup at t = 5000 s filled the cache. One nanosecond before 5000 s + 1800 s the
    // entry is still fresh, so the count stays at 1.
    FakeClock::now = 5000 * kSecond + 1800 * kSecond - 1;
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    EXPECT_EQ(requests(), 1u);

    FakeClock::now = 5000 * kSecond + 1800 * kSecond;  // exactly 30 minutes: stale
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    EXPECT_EQ(requests(), 2u);

    // With the route now answering 500, the entry that went stale is not served. Each failing call
    // makes its own request and caches nothing, so two calls take the count from 2 to 4.
    home_identity_answer(fake, "ann", kDomain, ov_fake_text(500, "{\"error\":\"down\"}"));
    FakeClock::now += 1800 * kSecond;
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), "") << "a stale entry is no fallback";
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), "");
    EXPECT_EQ(requests(), 4u) << "failures are asked again";

    // Once the route answers again, the first success is cached and the second call is served from
    // it: 4 + 1 = 5 requests.
    home_identity_publish(fake, "ann", kDomain, {{"pubkey", ann.compressed}});
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    EXPECT_EQ(requests(), 5u);
}

// The second argument is the contact's paymail. When it splits into the handle's own name and a
// domain other than the family one, no request is made and "" is returned. A paymail that does not
// split, names someone else, or is on the family domain in any case lets the lookup go ahead.
TEST_F(IdentityLookup, ForeignDomainRule)
{
    home_identity_publish(fake, "ann", kDomain, {{"pubkey", ann.compressed}});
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
        // Cache and log are cleared for each row, so each count starts at zero and no earlier
        // row's cached key can answer.
        ov_identity_cache_clear_for_test();
        fake.clear_log();
        EXPECT_EQ(ov_identity_pubkey_for_handle("@Ann", c.paymail), c.looked_up ? ann.compressed : "") << c.paymail;
        EXPECT_EQ(requests(), c.looked_up ? 1u : 0u) << c.paymail;
    }
}

// pubkey is read first, and publicKey only when pubkey is not a string; an empty pubkey string
// gives "" with no fallback. Hex is trimmed, stripped of 0x and lowercased. An uncompressed key
// must lie on the curve and comes back compressed. Anything but a 200 JSON object holding a usable
// key gives "".
TEST_F(IdentityLookup, AnswerShapes)
{
    const TestKey k = test_key(2);
    std::string off_curve = k.uncompressed;
    // Sets the last hex digit of the uncompressed key (index 129 of 130) to '1' if it was '0',
    // else to '0'. This changes y so the point no longer lies on the curve.
    off_curve[129] = off_curve[129] == '0' ? '1' : '0';
    struct Case {
        const char* handle;
        OvFakeAnswer reply;
        std::string expect;
    };
    const std::vector<Case> cases = {
        {"compressed", ov_fake_text(200, nlohmann::json{{"pubkey", k.compressed}}.dump()), k.compressed},
        {"public-key-only", ov_fake_text(200, nlohmann::json{{"publicKey", k.compressed}}.dump()), k.compressed},
        {"number-falls-back", ov_fake_text(200, nlohmann::json{{"pubkey", 1}, {"publicKey", k.compressed}}.dump()),
         k.compressed},
        {"uncompressed", ov_fake_text(200, nlohmann::json{{"pubkey", k.uncompressed}}.dump()), k.compressed},
        {"upper-0x-spaced", ov_fake_text(200, nlohmann::json{{"pubkey", " 0X" + upper(k.compressed) + "\n"}}.dump()),
         k.compressed},
        {"off-curve-compressed", ov_fake_text(200, "{\"pubkey\":\"02" + std::string(64, 'A') + "\"}"),
         "02" + std::string(64, 'a')},  // a compressed form is taken as it stands
        {"not-hex", ov_fake_text(200, "{\"pubkey\":\"zz\"}"), ""},
        {"off-curve", ov_fake_text(200, nlohmann::json{{"pubkey", off_curve}}.dump()), ""},
        {"wrong-prefix", ov_fake_text(200, nlohmann::json{{"pubkey", "05" + k.compressed.substr(2)}}.dump()), ""},
        {"empty-key", ov_fake_text(200, "{\"pubkey\":\"\",\"publicKey\":\"" + k.compressed + "\"}"), ""},
        {"no-key", ov_fake_text(200, "{}"), ""},
        {"array", ov_fake_text(200, "[\"" + k.compressed + "\"]"), ""},
        {"not-found-json", ov_fake_text(404, nlohmann::json{{"pubkey", k.compressed}}.dump()), ""},
        {"empty-200", ov_fake_text(200, ""), ""},
        {"not-json", ov_fake_text(200, "pubkey=" + k.compressed), ""},
        {"json-with-comment", ov_fake_text(200, "{\"pubkey\":\"" + k.compressed + "\"} // ok"), ""},
    };
    // All replies are scripted before any lookup, and each handle is asked once, so the request
    // count equals the row count.
    for (const Case& c : cases) home_identity_answer(fake, c.handle, kDomain, c.reply);
    for (const Case& c : cases) EXPECT_EQ(ov_identity_pubkey_for_handle(c.handle, ""), c.expect) << c.handle;
    EXPECT_EQ(requests(), cases.size());
}

// The policy itself (redirects, body cap, TLS) is tested once, on the maker, in the net tests;
// here only what the lookup asks of it.
TEST_F(IdentityLookup, AsksForNoRedirectsAndAtMost64KiB)
{
    home_identity_publish(fake, "ann", kDomain, {{"pubkey", ann.compressed}});
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    // Each entry maps the curl options the request was built with to their values as text.
    const std::vector<OvTestHttpOptions> sent = ov_test_http_requests();
    ASSERT_EQ(sent.size(), 1u);
    // The one request must turn redirects off (follow 0, at most 0), cap the body at 65536 bytes
    // and time out after 15 seconds.
    const OvTestHttpOptions expected = {{CURLOPT_FOLLOWLOCATION, "0"}, {CURLOPT_MAXREDIRS, "0"},
                                        {CURLOPT_MAXFILESIZE_LARGE, "65536"}, {CURLOPT_TIMEOUT, "15"}};
    for (const auto& [option, value] : expected) EXPECT_EQ(sent[0].at(option), value) << "option " << option;
}

// Handles are checked before any request. Only letters, digits, '.', '-' and '_', up to 64
// characters, pass. Path separators, query and fragment marks, percent signs, spaces, control
// bytes, non-ASCII, '@', '+', ':', backslash, a bare '.' or '..', and a handle that is empty after
// stripping "$" are refused with no request.
TEST_F(IdentityLookup, HandlesOutsideTheLabelFormSendNoRequest)
{
    const char* const refused[] = {"  $", "ann/../x", "a b", "ann?x=1", "ann#x", "ann%2f", "..",
                                   ".",   "ann\x01",  "j\xc3\xa9", "ann@x", "a+b", "ann:1", "ann\\x"};
    for (const char* h : refused) EXPECT_EQ(ov_identity_pubkey_for_handle(h, ""), "") << h;
    EXPECT_EQ(ov_identity_pubkey_for_handle(std::string(65, 'a'), ""), "");
    EXPECT_EQ(requests(), 0u);

    // 64 is the longest length accepted. "..." passes where "." and ".." do not, and "A.b-C_9" is
    // lowercased onto the published "a.b-c_9".
    const std::string longest(64, 'z');
    for (const std::string& h : {longest, std::string("a.b-c_9"), std::string("...")})
        home_identity_publish(fake, h, kDomain, {{"pubkey", ann.compressed}});
    EXPECT_EQ(ov_identity_pubkey_for_handle(longest, ""), ann.compressed);
    EXPECT_EQ(ov_identity_pubkey_for_handle("A.b-C_9", ""), ann.compressed);
    EXPECT_EQ(ov_identity_pubkey_for_handle("...", ""), ann.compressed);
    EXPECT_EQ(requests(), 3u);
}

// The domain setting goes into the URL percent-encoded, so the space becomes %20 and the fake is
// published under that encoded segment.
TEST_F(IdentityLookup, PathSegmentsArePercentEncoded)
{
    OvSettings s = ov_settings();
    s.paymail_domain = "Orvanet Test";  // an odd domain setting must not break the request
    ASSERT_TRUE(ov_settings_set_for_test(s));
    home_identity_publish(fake, "ann", "Orvanet%20Test", {{"pubkey", ann.compressed}});
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", ""), ann.compressed);
    // The domain check ignores case against the setting, so this counts as the family domain and
    // the answer comes from the cache: still one request.
    EXPECT_EQ(ov_identity_pubkey_for_handle("ann", "ann@orvanet test"), ann.compressed) << "family domain, any case";
    EXPECT_EQ(requests(), 1u);
}

// Keys are compared in any SEC form and hex case. The published key is uncompressed, yet
// compressed, uncompressed and upper-case forms all match. Requests go only for ann (once, then
// cached) and nobody; the foreign paymail is skipped, giving 2.
TEST_F(IdentityLookup, KeyMatch)
{
    home_identity_publish(fake, "ann", kDomain, {{"publicKey", ann.uncompressed}});
    const TestKey other = test_key(3);
    EXPECT_TRUE(ov_identity_pubkey_matches("ann", ann.compressed, ""));
    EXPECT_TRUE(ov_identity_pubkey_matches("@ANN", ann.uncompressed, ""));
    EXPECT_TRUE(ov_identity_pubkey_matches("ann", upper(ann.compressed), ""));
    EXPECT_FALSE(ov_identity_pubkey_matches("ann", other.compressed, ""));
    EXPECT_FALSE(ov_identity_pubkey_matches("ann", ann.compressed, "ann@elsewhere.example"));
    EXPECT_FALSE(ov_identity_pubkey_matches("nobody", ann.compressed, ""));
    EXPECT_EQ(requests(), 2u);
    fake.clear_log();
    // A key that is not readable hex, or is empty, gives false before any lookup, so "carl" is
    // never requested.
    EXPECT_FALSE(ov_identity_pubkey_matches("carl", "not hex", ""));
    EXPECT_FALSE(ov_identity_pubkey_matches("carl", "", ""));
    EXPECT_EQ(requests(), 0u) << "an unreadable key needs no lookup";
}

// On failure the output is set to null, so a value left from an earlier call cannot pass for an
// answer. On success it holds the parsed document.
TEST_F(IdentityLookup, PinnedGetNullsItsOutput)
{
    nlohmann::json out = {{"stale", true}};
    EXPECT_FALSE(ov_http_get_json_pinned(fake.base() + "/nothing", out));
    EXPECT_TRUE(out.is_null());
    fake.set_default(ov_fake_route("GET", "/doc"), ov_fake_text(200, "{\"a\":[1,2]}"));
    ASSERT_TRUE(ov_http_get_json_pinned(fake.base() + "/doc", out));
    EXPECT_EQ(out, nlohmann::json({{"a", {1, 2}}}));
}

// Eight threads make 20 lookups each over four users, and every result must be the right key. Once
// a user is cached the cache answers, so there are at least 4 requests. At most 32 allows each of
// 8 threads one fetch per user while first lookups overlap.
TEST_F(IdentityLookup, ManyThreadsAtOnce)
{
    std::vector<TestKey> keys;
    for (uint8_t i = 0; i < 4; ++i) {
        keys.push_back(test_key(static_cast<uint8_t>(10 + i)));
        home_identity_publish(fake, "user" + std::to_string(i), kDomain, {{"pubkey", keys.back().compressed}});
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

// The text is trimmed and split at the first '@', so "x@y" stays whole as the domain. When '@' is
// first, last or missing, both outputs become "".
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
        // Pre-filled so that the table proves both outputs are overwritten, with "" included.
        std::string name = "old", domain = "old";
        ov_split_paymail(c.text, name, domain);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(domain, c.domain) << c.text;
    }
}
