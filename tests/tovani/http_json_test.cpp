// The marketplace's JSON GET: what it asks of the one HTTP policy (redirects, connect time-out,
// body cap) and what it answers for each kind of reply.
#include "support/fake_fixture.h"
#include "support/net_guard.h"
#include "tovani/http_json.h"

#include <gtest/gtest.h>

#include <string>

using nlohmann::json;

namespace {

// /hop/N redirects to /hop/N-1 until /hop/0 answers a JSON object.
OvFakeAnswer hop(const OvFakeRequest& r)
{
    // substr(5) skips "/hop/", leaving the number of redirects still to go.
    int left = std::stoi(r.path.substr(5));
    if (left == 0) return ov_fake_json({{"arrived", true}});
    // A 302 with a relative Location one step lower.
    OvFakeAnswer a = ov_fake_text(302, "");
    a.headers.emplace_back("Location", "/hop/" + std::to_string(left - 1));
    return a;
}

class TovaniHttp : public OvFakeTest {};

} // namespace

TEST_F(TovaniHttp, AsksThePolicyForRedirectsConnectTimeOutAndACap)
{
    fake.set_default(ov_fake_route("GET", "/doc"), ov_fake_json({{"a", 1}}));
    json doc;
    // The last argument, 12, becomes the total time-out, while the connect time-out of 8 and the
    // redirect limit of 5 come from the policy.
    ASSERT_TRUE(tovani_http_get_json(url("/doc"), doc, 12));
    EXPECT_EQ(doc, json({{"a", 1}}));
    const OvTestHttpOptions set = ov_test_http_last_request();
    EXPECT_EQ(set.at(CURLOPT_MAXREDIRS), "5");
    EXPECT_EQ(set.at(CURLOPT_CONNECTTIMEOUT), "8");
    EXPECT_EQ(set.at(CURLOPT_TIMEOUT), "12");
    EXPECT_EQ(set.at(CURLOPT_MAXFILESIZE_LARGE), std::to_string(tovani_http_body_cap));
}

TEST_F(TovaniHttp, AnswerTable)
{
    struct Case {
        const char* name;
        OvFakeAnswer answer;
        bool ok;
        json doc;
    };
    // A JSON string two bytes longer than the cap (its quotes), so the reply goes over the size
    // limit.
    OvFakeAnswer oversized = ov_fake_text(200, "\"" + std::string(tovani_http_body_cap, 'z') + "\"");
    const Case cases[] = {
        {"2xx JSON", ov_fake_json(json::array({1, 2})), true, json::array({1, 2})},
        {"404 JSON kept but not taken", ov_fake_json({{"error", "gone"}}, 404), false, {{"error", "gone"}}},
        {"empty 200", ov_fake_text(200, ""), false, nullptr},
        {"not JSON", ov_fake_text(200, "<html>"), false, nullptr},
        {"over the cap", oversized, false, nullptr},
    };
    for (const auto& c : cases) {
        fake.set_default(ov_fake_route("GET", "/x"), c.answer);
        // doc starts non-null so each case shows what the call writes: the parsed 404 body, or
        // null when nothing parsed.
        json doc = "stale";
        EXPECT_EQ(tovani_http_get_json(url("/x"), doc, 5), c.ok) << c.name;
        EXPECT_EQ(doc, c.doc) << c.name;
    }
}

TEST_F(TovaniHttp, FollowsAtMostFiveRedirects)
{
    // The fake serves plain http, so redirects on it are followed only with this switch on.
    ASSERT_TRUE(ov_kelvo_http_allow_http_redirects_for_test(true));
    fake.set_handler(ov_fake_prefix("GET", "/hop/"), hop);
    json doc;
    // /hop/5 takes exactly five redirects, the limit; /hop/6 needs a sixth and fails.
    EXPECT_TRUE(tovani_http_get_json(url("/hop/5"), doc, 5));
    EXPECT_FALSE(tovani_http_get_json(url("/hop/6"), doc, 5));
    // Restores the default, under which a plain-http redirect is refused.
    ASSERT_TRUE(ov_kelvo_http_allow_http_redirects_for_test(false));
    EXPECT_FALSE(tovani_http_get_json(url("/hop/1"), doc, 5)) << "a redirect to plain http is never followed";
}
