/*
 * Tests paymail handling: the alias and error-text helpers, the claim text, the signed claim POST
 * to the home fake, the once-per-change guard that remembers its key in
 * ov_kelvo_last_paymail_claim, the quota GET that stores host_role in orvanet_paymail.json, the
 * plain HTTPS GET, and the ensure and announce steps. PaymailTest builds on HomeLoadTest and takes
 * its expected keys from derive_fixture.json: the identity key, the main address at account 1 and
 * the ordinals address at account 5. The tests judge outcomes by return strings, the fake's
 * request log and the files the code writes.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "chain/message.h"
#include "home_fixture.h"
#include "support/fake_shapes.h"
#include "support/net_guard.h"
#include "wallet/identity.h"
#include "wallet/label_registry.h"
#include "wallet/paymail.h"
#include "wallet/registry_files.h"
#include "wallet/wallet_file.h"
#include "wallet/wallet_keys.h"

using nlohmann::json;

namespace {

// Every claim count in these tests filters on this POST route.
const std::string kClaimPath = ov_fake_home_paymail_claim;

std::string paymail_event(const std::string& field)
{
    return ov_kelvo_event_line(OV_KELVO_EVENT_TAG, "paymail", field);
}

class PaymailTest : public HomeLoadTest {
protected:
    // Refused and failed POSTs are counted too, not only accepted ones.
    size_t claim_requests() const { return fake.requests_to("POST", kClaimPath).size(); }
    std::string identity_pub() const { return zt_fixture_key(OV_KELVO_IDENTITY_PATH).pub; }
    std::string main_address() const { return zt_fixture_key(zt_bip44(1, 0, 0)).address; }
    std::string ord_address() const { return zt_fixture_key(zt_bip44(5, 0, 0)).address; }
    // An empty result means nothing is remembered, either because no claim was sent or because it
    // was refused.
    std::string claim_if_changed(const std::string& avatar)
    {
        ov_kelvo_claim_paymail_if_changed("ann", identity_pub(), main_address(), avatar, ord_address());
        std::lock_guard<std::mutex> guard(ov_kelvo_paymail_claim_mutex);
        return ov_kelvo_last_paymail_claim;
    }
};

} // namespace

TEST(PaymailText, AliasNormalFormAndErrorText)
{
    // Leading @ and $ are stripped, anything from the next @ is dropped, whitespace is trimmed and
    // ASCII is lowercased. "Ann+X@y" becomes "ann+x"; the UTF-8 É in "café" is left as is.
    const std::vector<std::pair<std::string, std::string>> aliases = {
        {"@ANN@example.com \r\n", "ann"}, {"$$ Bob", "bob"}, {"@@@", ""}, {"Ann+X@y", "ann+x"}, {"  \r\n", ""},
        {"caf\xC3\x89", "caf\xC3\x89"}};
    for (const auto& [in, out] : aliases) EXPECT_EQ(normalize_alias(in), out) << in;

    // Error text comes only from a JSON object whose "error" is a string. A number, an array,
    // plain text, trailing junk, an empty body or a missing key all give "".
    const std::vector<std::pair<std::string, std::string>> bodies = {
        {R"({"error":"alias taken"})", "alias taken"}, {R"({"error":5})", ""}, {R"(["error"])", ""},
        {"busy", ""}, {R"({"error":"x"} trailing)", ""}, {"", ""}, {R"({"ok":true})", ""}};
    for (const auto& [body, error] : bodies) EXPECT_EQ(json_error_text(body), error) << body;
}

TEST(PaymailText, ClaimTextShapes)
{
    // Fields are joined by '|' with the timestamp last. Case one shows an empty ordinals field
    // kept when both vb fields are set. Case two shows ordinals present and no vb. Case three
    // shows a lone vb pub dropped along with the empty ordinals field, leaving "1Main||17".
    EXPECT_EQ(ov_kelvo_paymail_claim_text("ann", "02ab", "1Main", "av", "", "03vb", "1Vb", 17),
              "OV-PAYMAIL-CLAIM|ann|02ab|1Main|av||03vb|1Vb|17");
    EXPECT_EQ(ov_kelvo_paymail_claim_text("ann", "02ab", "1Main", "", "1Ord", "", "", 17),
              "OV-PAYMAIL-CLAIM|ann|02ab|1Main||1Ord|17");
    EXPECT_EQ(ov_kelvo_paymail_claim_text("ann", "02ab", "1Main", "", "", "03vb", "", 17),
              "OV-PAYMAIL-CLAIM|ann|02ab|1Main||17");
}

TEST_F(PaymailTest, ClaimIsSortedCompactAndSignedOverItsText)
{
    load_hd();
    EXPECT_EQ(claim_paymail(" @Ann@x.io", identity_pub(), main_address(), "av_1", ord_address()), "");
    const std::vector<OvFakeRequest> sent = fake.requests_to("POST", kClaimPath);
    ASSERT_EQ(sent.size(), 1u);
    const json body = json::parse(sent[0].body);
    EXPECT_EQ(sent[0].body, body.dump());  // compact, keys in ascending order
    EXPECT_EQ(sent[0].header("content-type"), "application/json");
    const FixtureKey vb = zt_fixture_key(OV_KELVO_VB_PATH);
    EXPECT_EQ(body["alias"], "ann");
    EXPECT_EQ(body["pubkey"], identity_pub());
    EXPECT_EQ(body["address"], main_address());
    EXPECT_EQ(body["avatar"], "av_1");
    EXPECT_EQ(body["ordAddress"], ord_address());
    EXPECT_EQ(body["vbPub"], vb.pub);
    EXPECT_EQ(body["vbAddress"], vb.address);
    // The same 88-character length as the notice signature; ts must be an integer, not a string.
    EXPECT_EQ(body["sig"].get<std::string>().size(), 88u);
    EXPECT_TRUE(body["ts"].is_number_integer());
    // The fake accepted it only after verifying the signature over the text it rebuilt.
    ASSERT_EQ(home->accepted_claims().size(), 1u);
    const std::string sig = body["sig"];
    // Verifying against the fake's own rebuilt text shows that the signed text and the sent fields
    // agree.
    EXPECT_TRUE(ov_verify_message_signature(ov_fake_paymail_claim_text(body), identity_pub(), sig));
}

TEST_F(PaymailTest, WithoutOrdinalsAddressTheClaimTextHasAnEmptyField)
{
    load_hd();
    // With no ordinals address the body omits ordAddress but keeps vbPub, so the text reads
    // "|av||<vbPub>|".
    EXPECT_EQ(claim_paymail("ann", identity_pub(), main_address(), "av", ""), "");
    ASSERT_EQ(home->accepted_claims().size(), 1u);
    const json body = home->accepted_claims()[0];
    EXPECT_FALSE(body.contains("ordAddress"));
    EXPECT_TRUE(body.contains("vbPub"));
    EXPECT_NE(ov_fake_paymail_claim_text(body).find("|av||" + body["vbPub"].get<std::string>() + "|"),
              std::string::npos);
}

TEST_F(PaymailTest, OneClaimForUnchangedData)
{
    load_hd();
    const std::string key = claim_if_changed("av_1");
    // The remembered key joins alias, main address, ordinals address and avatar, with "vb1" last.
    // An identical key sends nothing; the new avatar av_2 changes it and sends again.
    EXPECT_EQ(key, "ann|" + main_address() + "|" + ord_address() + "|av_1|vb1");
    claim_if_changed("av_1");
    EXPECT_EQ(claim_requests(), 1u);
    claim_if_changed("av_2");
    EXPECT_EQ(claim_requests(), 2u);
    // Empty alias or key: nothing.
    ov_kelvo_claim_paymail_if_changed("", identity_pub(), main_address(), "av_3", "");
    ov_kelvo_claim_paymail_if_changed("ann", "", main_address(), "av_3", "");
    EXPECT_EQ(claim_requests(), 2u);
}

TEST_F(PaymailTest, ConcurrentRefreshesPostOneClaim)
{
    load_hd();
    // The 300 ms delay keeps the first POST in flight while all four threads run. A single POST
    // shows that overlapping callers do not each send, and the key ends up remembered.
    OvFakeAnswer slow = ov_fake_json({{"ok", true}});
    slow.delay_ms = 300;
    fake.queue(ov_fake_route("POST", kClaimPath), slow);
    std::vector<std::thread> refreshes;
    for (int i = 0; i < 4; ++i) refreshes.emplace_back([this] { claim_if_changed("av_1"); });
    for (std::thread& t : refreshes) t.join();
    EXPECT_EQ(claim_requests(), 1u);
    EXPECT_FALSE(claim_if_changed("av_1").empty());
}

TEST_F(PaymailTest, RefusedClaimIsRetriedOnTheNextRefresh)
{
    load_hd();
    {
        std::lock_guard<std::mutex> guard(home->mutex);
        // Another key owns "ann", so the fake refuses the claim.
        home->owners["ann"] = "02" + std::string(64, 'c');
    }
    EXPECT_EQ(claim_paymail("ann", identity_pub(), main_address(), "", ord_address()), "alias taken");
    EXPECT_EQ(claim_if_changed(""), "");  // refused: nothing remembered
    {
        std::lock_guard<std::mutex> guard(home->mutex);
        home->owners.erase("ann");
    }
    EXPECT_FALSE(claim_if_changed("").empty());
    // Three POSTs: the direct claim, the refused refresh and the accepted refresh. Only the last
    // is accepted.
    EXPECT_EQ(claim_requests(), 3u);
    EXPECT_EQ(home->accepted_claims().size(), 1u);
}

TEST_F(PaymailTest, ClaimFailuresNameTheirCause)
{
    load_hd();
    // These checks run before any request: "@@" normalises to empty, and a key other than the
    // loaded identity is refused.
    EXPECT_EQ(claim_paymail("@@", identity_pub(), main_address(), "", ""), "need alias and pubkey");
    EXPECT_EQ(claim_paymail("ann", "", main_address(), "", ""), "need alias and pubkey");
    EXPECT_EQ(claim_paymail("ann", "02" + std::string(64, 'c'), main_address(), "", ""), "identity pubkey mismatch");
    EXPECT_EQ(claim_requests(), 0u);

    const OvFakeRoute route = ov_fake_route("POST", kClaimPath);
    fake.queue(route, ov_fake_text(500, ""));
    // Without a body the error is only the status; with one, "HTTP 503 – busy" joins them with an
    // en dash.
    EXPECT_EQ(claim_paymail("ann", identity_pub(), main_address(), "", ""), "HTTP 500");
    fake.queue(route, ov_fake_text(503, "busy"));
    EXPECT_EQ(claim_paymail("ann", identity_pub(), main_address(), "", ""), "HTTP 503 \xE2\x80\x93 busy");
    // Four 429 answers give four attempts with waits doubling from 400 ms, recorded by the test
    // sleep hook. 500 and 503 were tried once each, so the total is 1 + 1 + 4 = 6.
    for (int i = 0; i < 4; ++i) fake.queue(route, ov_fake_text(429, ""));
    EXPECT_EQ(claim_paymail("ann", identity_pub(), main_address(), "", ""), ov_kelvo_http_429_text);
    EXPECT_EQ(ov_test_sleeps(), (std::vector<int>{400, 800, 1600}));  // four attempts
    EXPECT_EQ(claim_requests(), 6u);
}

TEST_F(PaymailTest, SingleKeyWalletSendsNoClaim)
{
    // A wallet holding only a private key has no HD keys, so the claim stops before the network.
    write_wallet({{"priv", "0c28fca386c7a227600b2fe50b7cae11ec86d3bf1fbe471be89827e19d72aa1d"}});
    ASSERT_TRUE(load());
    EXPECT_EQ(claim_paymail("ann", "02d0de0aaeaefad02b8bdc8a01a1b8b11c696bd3d66a2c5f10780d95b7df42645c", "1x", "", ""),
              "Kelvo HD wallet not connected");
    EXPECT_EQ(claim_requests(), 0u);
}

TEST_F(PaymailTest, QuotaAnswerSetsTheHostRole)
{
    load_hd();
    // The quota request goes to the prefix followed by the identity pubkey.
    const std::string quota_path = ov_fake_home_paymail_quota + identity_pub();
    const OvFakeRoute route = ov_fake_prefix("GET", ov_fake_home_paymail_quota);  // the serving route
    // Reports "(none)" when host_role is absent and "(no file)" when the file does not parse as an
    // object.
    const auto stored_role = [this] {
        const json d = json::parse(zt_read(path("orvanet_paymail.json")), nullptr, false);
        return d.is_object() ? d.value("host_role", std::string("(none)")) : std::string("(no file)");
    };
    struct Case {
        const char* name;
        OvFakeAnswer answer;
        std::string before, after;
    };
    // The role is stored lowercased ("Architect" becomes "architect"). A missing role or "DEFAULT"
    // erases host_role. An HTTP error, non-JSON, a non-string role or an array keeps the previous
    // value.
    const std::vector<Case> cases = {
        {"dev", ov_fake_json({{"role", "dev"}}), "(none)", "dev"},
        {"no role erases", ov_fake_json(json::object()), "agent", "(none)"},
        {"default erases", ov_fake_json({{"role", "DEFAULT"}}), "agent", "(none)"},
        {"architect", ov_fake_json({{"role", "Architect"}}), "dev", "architect"},
        {"http 500 keeps", ov_fake_json({{"role", "dev"}}, 500), "agent", "agent"},
        {"not json keeps", ov_fake_text(200, "role=dev"), "agent", "agent"},
        {"role not text keeps", ov_fake_json({{"role", 3}}), "agent", "agent"},
        {"array keeps", ov_fake_json(json::array({"dev"})), "agent", "agent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh file, "{}" standing for no role.
        zt_write(path("orvanet_paymail.json"),
                 c.before == "(none)" ? "{}" : json({{"host_role", c.before}}).dump());
        fake.queue(route, c.answer);
        ov_kelvo_paymail_quota();
        EXPECT_EQ(stored_role(), c.after);
    }
    EXPECT_EQ(fake.requests_to("GET", quota_path).size(), cases.size());

    // The shared fake answers the role set for the key.
    {
        std::lock_guard<std::mutex> guard(home->mutex);
        // With no queued answer, the home fake answers from its per-key role map.
        home->roles[identity_pub()] = "operator";
    }
    ov_kelvo_paymail_quota();
    EXPECT_EQ(stored_role(), "operator");
}

TEST_F(PaymailTest, PlainGetReportsStatusAndTransportFailures)
{
    std::string body, error;
    fake.queue(ov_fake_route("GET", "/x"), ov_fake_text(200, "hi"));
    // A 2xx answer returns true with its body. A non-2xx answer returns false with "HTTP <code>".
    EXPECT_TRUE(ov_kelvo_https_get(fake.base() + "/x", body, error));
    EXPECT_EQ(body, "hi");
    fake.queue(ov_fake_route("GET", "/x"), ov_fake_text(404, "gone"));
    EXPECT_FALSE(ov_kelvo_https_get(fake.base() + "/x", body, error));
    EXPECT_EQ(error, "HTTP 404");
    OvFakeService closed;
    ASSERT_TRUE(closed.start());
    // Starting then stopping the fake leaves an address on which nothing listens.
    const std::string dead = closed.base() + "/x";
    closed.stop();
    EXPECT_FALSE(ov_kelvo_https_get(dead, body, error));
    EXPECT_EQ(error, curl_easy_strerror(CURLE_COULDNT_CONNECT));
    // A transport failure reports curl's own error text and leaves the body empty.
    EXPECT_EQ(body, "");
}

// The policy itself (redirects, body cap, TLS) is tested once, on the maker, in the net tests;
// here only what the plain GET asks of it.
TEST_F(PaymailTest, PlainGetAsksForFiveRedirectsAndTheFullCap)
{
    fake.queue(ov_fake_route("GET", "/x"), ov_fake_text(200, "hi"));
    std::string body, error;
    ASSERT_TRUE(ov_kelvo_https_get(fake.base() + "/x", body, error)) << error;
    const std::vector<OvTestHttpOptions> sent = ov_test_http_requests();
    ASSERT_EQ(sent.size(), 1u);
    // The recorded options are stringified: follow redirects, at most 5 hops, the shared body cap
    // as the file-size limit and a 12-second timeout.
    const OvTestHttpOptions expected = {{CURLOPT_FOLLOWLOCATION, "1"},
                                        {CURLOPT_MAXREDIRS, "5"},
                                        {CURLOPT_MAXFILESIZE_LARGE, std::to_string(ov_kelvo_http_body_cap)},
                                        {CURLOPT_TIMEOUT, "12"}};
    for (const auto& [option, value] : expected) EXPECT_EQ(sent[0].at(option), value) << "option " << option;
}

TEST_F(PaymailTest, EnsureAdoptsTheRegistryLabelAndSavesIt)
{
    // The registry already maps "mia" to this identity key. Ensure adopts it, saves it into the
    // wallet file, renames the w1 entry, sets "self", records the main address and emits one
    // event.
    zt_write(path("wallets.json"), json({{"wallets", {{{"id", "w1"}, {"name", "Wallet 1"}}}}}).dump());
    zt_write(path("orvanet_paymail.json"), json({{"names", {{"mia", {{"pubkey", identity_pub()}}}}}}).dump());
    ov_kelvo_set_log_hook(zt_collect_event);
    load_hd();
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_ensure_paymail(true);
        EXPECT_EQ(ov_kelvo_paymail_alias, "mia");
        json saved;
        ASSERT_TRUE(ov_kelvo_wallet_read(wallet_path(), saved));
        EXPECT_EQ(saved["paymail"], "mia");
    }
    EXPECT_EQ(events(), std::vector<std::string>{paymail_event("mia@" + domain)});
    EXPECT_EQ(json::parse(zt_read(path("wallets.json")))["wallets"][0]["name"], "mia");
    const json registry = json::parse(zt_read(path("orvanet_paymail.json")));
    EXPECT_EQ(registry["self"], "mia");
    EXPECT_EQ(registry["names"]["mia"]["address"], main_address());
}

TEST_F(PaymailTest, EnsureReportsAWalletThatCouldNotBeSaved)
{
    zt_write(path("orvanet_paymail.json"), json({{"names", {{"mia", {{"pubkey", identity_pub()}}}}}}).dump());
    ov_kelvo_set_status_hook(zt_status_collect);
    load_hd();
    write_wallet_text("not a wallet any more");  // the save never writes over a file it cannot open
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_ensure_paymail(false);
    EXPECT_EQ(ov_kelvo_paymail_alias, "mia");
    std::lock_guard<std::mutex> guard(zt_status_mutex);
    // The status line reporting the failed save ends with a line feed.
    EXPECT_NE(zt_status_seen.find("could not be saved"), std::string::npos) << zt_status_seen;
    EXPECT_TRUE(!zt_status_seen.empty() && zt_status_seen.back() == '\n');  // written without its line feed
}

TEST_F(PaymailTest, EnsureNormalisesAndRegistersAHeldAlias)
{
    ov_kelvo_set_log_hook(zt_collect_event);
    load_hd({{"paymail", "@Ann@x.io\r\n"}});
    const std::string before = zt_read(wallet_path());
    EXPECT_EQ(ov_kelvo_handle(), "ann");
    EXPECT_EQ(ov_kelvo_paymail(), "ann@" + domain);
    EXPECT_EQ(zt_read(wallet_path()), before);  // not adopted: no save
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(json::parse(zt_read(path("orvanet_paymail.json")))["names"]["ann"]["pubkey"], identity_pub());
}

TEST_F(PaymailTest, AnnounceEmitsThePaymailAndStoresTheAvatar)
{
    ov_kelvo_set_log_hook(zt_collect_event);
    load_hd({{"paymail", "ann"}});
    // The avatar that announce stores comes from this sealed file, rewritten after the load.
    write_wallet_rest1([&] {
        json w = zt_hd_wallet();
        w["paymail"] = "ann";
        w["ord_avatar"] = "av_7";
        return w;
    }());
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_announce_paymail();
    }
    EXPECT_EQ(events(), std::vector<std::string>{paymail_event("ann@" + domain)});
    const json registry = json::parse(zt_read(path("orvanet_paymail.json")));
    EXPECT_EQ(registry["avatars"][identity_pub()], "av_7");
    EXPECT_EQ(registry["names"]["ann"]["avatar"], "av_7");
}

TEST_F(PaymailTest, NoWalletHasNoHandle)
{
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // With no wallet bound there is no handle or paymail, and the quota call sends no request.
        ov_kelvo_wallet_id.clear();
    }
    EXPECT_EQ(ov_kelvo_handle(), "");
    EXPECT_EQ(ov_kelvo_paymail(), "");
    ov_kelvo_paymail_quota();
    EXPECT_TRUE(fake.requests().empty());
}
