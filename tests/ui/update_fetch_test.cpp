/*
 * Tests ui_update_fetch_version against the fake HTTP server from OvFakeTest. Each test installs
 * answers by route or path prefix, calls the fetch on a url() that points at the fake, and checks
 * two things: the returned version in thousandths (-1 for none) and the fake's request log. The
 * log shows which requests the fetch made, including the agent it sent and whether it followed
 * addresses found in a body. serve_hops builds a redirect chain for the redirect tests, and
 * log_only_holds checks the log afterwards.
 */
#include "ui/model/update_fetch.h"

#include "net/test_seams.h"
#include "support/fake_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class UiUpdateFetch : public OvFakeTest {
protected:
    // A chain of n redirects from /hop/n down to /page, which names version 0.004.
    void serve_hops()
    {
        // substr(5) drops "/hop/" and leaves the count, so /hop/3 answers 302 to /hop/2, and
        // /hop/1 answers 302 to /page. /hop/n therefore costs n redirects before the page.
        fake.set_handler(ov_fake_prefix("GET", "/hop/"), [this](const OvFakeRequest& r) {
            const int left = std::stoi(r.path.substr(5));
            OvFakeAnswer a = ov_fake_text(302, "");
            a.headers.push_back({"Location", left <= 1 ? url("/page") : url("/hop/" + std::to_string(left - 1))});
            return a;
        });
        // "version 0.004" reads as 4 thousandths, the value a completed chain returns.
        fake.set_default(ov_fake_route("GET", "/page"), ov_fake_text(200, "<p>Current build: version 0.004</p>"));
    }
    // True when every logged path starts with allowed_prefix or is /page; rfind(prefix, 0) == 0 is
    // a starts-with test. An empty log also gives true.
    bool log_only_holds(const std::string& allowed_prefix)
    {
        for (const auto& r : fake.requests()) {
            if (r.path.rfind(allowed_prefix, 0) != 0 && r.path != "/page") return false;
        }
        return true;
    }
};

TEST_F(UiUpdateFetch, ReadsThePageAndSendsItsOwnAgent)
{
    // Addresses on the page lead back to the fake, so that following one would show in its log.
    const std::string page = "<meta http-equiv=\"refresh\" content=\"0; url=" + url("/from-page") + "\">" +
                             "<a href=\"" + url("/from-page") + "\">Version 1.0</a> current build version 0.005";
    fake.set_default(ov_fake_route("GET", "/zelmar-tovani/"), ov_fake_text(200, page));
    // The later "current build version 0.005" wins over the earlier "Version 1.0", giving 5.
    EXPECT_EQ(ui_update_fetch_version(url("/zelmar-tovani/")), 5);
    const auto log = fake.requests();
    // A single logged request shows that neither the meta refresh nor the link was fetched.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].path, "/zelmar-tovani/");
    // 0.003 is the same text ui_version_text gives for -1.
    EXPECT_EQ(log[0].header("user-agent"), "ZelmarTovani/0.003");
}

TEST_F(UiUpdateFetch, FailedStatusesAndBigBodiesGiveNothing)
{
    fake.set_default(ov_fake_route("GET", "/404"), ov_fake_text(404, "Version 0.009"));
    fake.set_default(ov_fake_route("GET", "/500"), ov_fake_text(500, "Version 0.009"));
    // 500000 bytes is past ui_update_body_cap, so the version at the end is never reached.
    fake.set_default(ov_fake_route("GET", "/big"), ov_fake_text(200, std::string(500000, 'x') + "Version 0.009"));
    OvFakeAnswer unsized = ov_fake_text(200, std::string(500000, 'x') + "Version 0.009");
    // With no length and a close at the end, the size is known only by reading, so the cap must
    // hold during the read.
    unsized.no_length = true;
    unsized.close_after = true;
    fake.set_default(ov_fake_route("GET", "/unsized"), unsized);
    // "Version 0.009" is 13 characters, so this body is exactly 400000 bytes, which is still
    // accepted.
    fake.set_default(ov_fake_route("GET", "/edge"), ov_fake_text(200, std::string(400000 - 13, 'x') + "Version 0.009"));
    EXPECT_EQ(ui_update_fetch_version(url("/404")), -1);
    EXPECT_EQ(ui_update_fetch_version(url("/500")), -1);
    EXPECT_EQ(ui_update_fetch_version(url("/big")), -1);
    EXPECT_EQ(ui_update_fetch_version(url("/unsized")), -1);
    EXPECT_EQ(ui_update_fetch_version(url("/edge")), 9);
}

TEST_F(UiUpdateFetch, FollowsFiveRedirectsButNotSix)
{
    // Lets the fetch follow redirects to the fake's plain-http addresses.
    ASSERT_TRUE(ov_kelvo_http_allow_http_redirects_for_test(true));
    serve_hops();
    EXPECT_EQ(ui_update_fetch_version(url("/hop/5")), 4);
    fake.clear_log();
    // Six hops would need a sixth redirect, so the fetch stops and /page is never asked for.
    EXPECT_EQ(ui_update_fetch_version(url("/hop/6")), -1);
    EXPECT_TRUE(fake.requests_to("GET", "/page").empty());
    EXPECT_TRUE(log_only_holds("/hop/"));
}

TEST_F(UiUpdateFetch, RefusesARedirectToPlainHttp)
{
    // Without the test permission a redirect may only lead to https.
    serve_hops();
    // Even a single redirect to the fake's http address is refused.
    EXPECT_EQ(ui_update_fetch_version(url("/hop/1")), -1);
    EXPECT_TRUE(fake.requests_to("GET", "/page").empty());
}

}  // namespace
