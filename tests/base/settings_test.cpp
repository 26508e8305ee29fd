/*
 * Tests the process-wide endpoint settings. ov_settings_is_loopback_url is a pure check on a URL.
 * ov_settings() returns a snapshot of the settings in force. ov_settings_set_for_test swaps in a
 * whole set only when every endpoint passes the loopback check. ov_settings_reset brings back the
 * built-ins, or applies the ZT_LOOPBACK_ENDPOINTS override when that variable names only loopback
 * endpoints. All tests share this global state, so the fixture clears the variable and resets both
 * before and after each test.
 */
#include "base/settings.h"
#include "base/test_seams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/race.h"
#include "support/scratch_dir.h"

namespace {

// One row of the loopback table: the URL and whether the check must accept it.
struct UrlCase {
    std::string url;
    bool loopback;
};

OvSettings all_at(const std::string& base)
{
    // Starting from the built-ins keeps the fields not overwritten below, such as home_host and
    // art_tag_label, at their built-in values.
    OvSettings s = ov_settings_builtin();
    s.home_base = base;
    s.woc_base = base + "/v1/bsv/main";
    s.onesat_host = base;
    s.onesat_base = base + "/api";
    s.arc_base = base;
    s.product_page = base + "/version.txt";
    return s;
}

// Puts the built-in settings back after each test, whatever it changed.
class Settings : public ::testing::Test {
protected:
    // Member built before SetUp runs and given the name of the one variable these tests change.
    OvEnvRestore env{"ZT_LOOPBACK_ENDPOINTS"};
    void SetUp() override
    {
        // Reset reads the override, so the variable is cleared first; a value left by the shell or
        // an earlier test would otherwise put loopback endpoints in force.
        ov_platform_setenv("ZT_LOOPBACK_ENDPOINTS", nullptr);
        ov_settings_reset();
    }
    void TearDown() override
    {
        // Repeats the clear and reset so the next test starts from the built-ins even if an
        // assertion stopped this one inside a setenv loop.
        ov_platform_setenv("ZT_LOOPBACK_ENDPOINTS", nullptr);
        ov_settings_reset();
    }
};

} // namespace

// Accepted are http or https URLs whose host is 127.a.b.c in strict dotted decimal, localhost or
// [::1], with an optional numeric port, path or query. Rejected are any '@' user-info, even after
// a loopback-looking prefix, trailing dots, leading zeros, hex or single-integer forms, host
// suffixes, loopback text only in the path or fragment, other schemes, and text with no scheme.
TEST(SettingsLoopback, RecognisesOnlyLoopbackHosts)
{
    std::vector<UrlCase> cases = {
        {"http://127.0.0.1", true},
        {"http://127.0.0.1:8080/v1/bsv/main", true},
        {"https://127.1.2.3", true},
        {"http://127.255.255.255/", true},
        {"http://localhost", true},
        {"http://localhost:3000?x=1", true},
        {"http://[::1]", true},
        {"http://[::1]:8443/api", true},
        {"http://127.0.0.1.evil.com", false},
        {"http://127.0.0.1.evil.com/", false},
        {"http://10.0.0.1", false},
        {"http://128.0.0.1", false},
        {"http://127.0.0.256", false},
        {"http://127.0.0", false},
        {"http://127.0.0.1.", false},
        {"http://127.0.0.010", false},  // leading zeros read as octal elsewhere
        {"http://0x7f.0.0.1", false},
        {"http://2130706433", false},
        {"http://localhost@evil.com/", false},
        {"http://localhost:80@evil.com/", false},
        {"http://127.0.0.1:1@evil.com", false},
        {"http://user:pw@127.0.0.1/", false},  // no fake needs credentials
        {"http://evil.com#@127.0.0.1", false},
        {"http://evil.com?@localhost", false},
        {"http://localhost\\@evil.com", false},
        {"http://localhost%2f@evil.com", false},
        {"http://[::1].evil.com/", false},
        {"http://[::1]evil.com", false},
        {"http://[::2]", false},
        {"http://[::1", false},
        {"http://localhost.evil.com", false},
        {"http://localhost:abc", false},
        {"http://evil.com/127.0.0.1", false},
        {"http://evil.com/http://localhost", false},
        {"ftp://127.0.0.1", false},
        {"127.0.0.1", false},
        {"localhost:80", false},
        {"", false},
        {"https://api.whatsonchain.com/v1/bsv/main", false},
    };
    // Streaming the URL names the failing row in the report.
    for (const UrlCase& c : cases) EXPECT_EQ(ov_settings_is_loopback_url(c.url), c.loopback) << c.url;
}

// After reset with no override the built-ins are in force. home_base is https plus home_host, and
// onesat_base is onesat_host plus "/api".
TEST_F(Settings, BuiltInValuesAreInForceAndNotLoopback)
{
    const auto s = ov_settings();
    EXPECT_FALSE(s->loopback);
    EXPECT_EQ(s->home_base, "https://" + s->home_host);
    EXPECT_EQ(s->onesat_base, s->onesat_host + "/api");
    EXPECT_EQ(s->art_tag_label.size(), 13u);
    EXPECT_EQ(s->woc_base, ov_settings_builtin().woc_base);
}

// An all-loopback set is taken whole, and the snapshot's loopback flag turns true.
TEST_F(Settings, TestSetterTakesOnlyAllLoopbackEndpoints)
{
    OvSettings fake = all_at("http://127.0.0.1:18080");
    ASSERT_TRUE(ov_settings_set_for_test(fake));
    const auto s = ov_settings();
    EXPECT_TRUE(s->loopback);
    EXPECT_EQ(s->woc_base, "http://127.0.0.1:18080/v1/bsv/main");

    // Any one public endpoint refuses the whole set and leaves the fake in force.
    std::vector<std::string OvSettings::*> fields = {&OvSettings::home_base, &OvSettings::woc_base,
                                                     &OvSettings::onesat_host, &OvSettings::onesat_base,
                                                     &OvSettings::arc_base, &OvSettings::product_page};
    // Each pass makes exactly one of the six endpoints public. The whole set must be refused, and
    // woc_base still showing the earlier fake proves no field of the refused set was applied.
    for (auto field : fields) {
        OvSettings bad = all_at("http://localhost:1");
        bad.*field = "https://example.com";
        EXPECT_FALSE(ov_settings_set_for_test(bad));
        EXPECT_EQ(ov_settings()->woc_base, "http://127.0.0.1:18080/v1/bsv/main");
    }
    // Every field then starts with "localhost" but really names another host through user-info, so
    // each fails the check.
    EXPECT_FALSE(ov_settings_set_for_test(all_at("http://localhost@evil.com")));

    // Reset drops the test set and returns to the non-loopback built-ins.
    ov_settings_reset();
    EXPECT_FALSE(ov_settings()->loopback);
}

TEST_F(Settings, EnvironmentOverrideOnlyWhenEveryEndpointIsLoopback)
{
    const std::string all = "home=http://127.0.0.1:1,woc=http://127.0.0.1:2/,onesat=http://localhost:3,"
                            "arc=http://[::1]:4,product=http://127.0.0.1:5/version.txt";
    struct Case {
        std::string value;
        bool honoured;
    };
    std::vector<Case> cases = {
        {all, true},
        {all + ",", true},
        {"home=http://127.0.0.1:1", false},                        // unnamed endpoints stay public
        {all + ",arc=https://arc.example.com", false},             // one public endpoint
        {all + ",woc=http://localhost:2@evil.com", false},         // user-info trick
        {all + ",mystery=http://127.0.0.1:9", false},              // unknown key
        {all + ",garbage", false},                                 // not key=value
        {"", false},
    };
    for (const Case& c : cases) {
        // The variable is read at reset, so each case sets it and then resets.
        ov_platform_setenv("ZT_LOOPBACK_ENDPOINTS", c.value.c_str());
        ov_settings_reset();
        const auto s = ov_settings();
        EXPECT_EQ(s->loopback, c.honoured) << c.value;
        if (c.honoured) {
            EXPECT_EQ(s->home_base, "http://127.0.0.1:1");
            EXPECT_EQ(s->woc_base, "http://127.0.0.1:2");
            EXPECT_EQ(s->onesat_host, "http://localhost:3");
            EXPECT_EQ(s->onesat_base, "http://localhost:3/api");
            EXPECT_EQ(s->arc_base, "http://[::1]:4");
            EXPECT_EQ(s->product_page, "http://127.0.0.1:5/version.txt");
        } else {
            // Two unchanged built-in fields show that nothing from a rejected value leaked in.
            EXPECT_EQ(s->home_base, ov_settings_builtin().home_base) << c.value;
            EXPECT_EQ(s->arc_base, ov_settings_builtin().arc_base) << c.value;
        }
    }
}

// A snapshot taken earlier keeps its values after both a replacement and a reset, while each new
// ov_settings() call sees the current set.
TEST_F(Settings, HeldSnapshotOutlivesItsReplacement)
{
    ASSERT_TRUE(ov_settings_set_for_test(all_at("http://127.0.0.1:18080")));
    const auto held = ov_settings();
    ASSERT_TRUE(ov_settings_set_for_test(all_at("http://127.0.0.1:18081")));
    EXPECT_EQ(held->woc_base, "http://127.0.0.1:18080/v1/bsv/main");
    EXPECT_EQ(ov_settings()->woc_base, "http://127.0.0.1:18081/v1/bsv/main");
    ov_settings_reset();
    EXPECT_EQ(held->home_base, "http://127.0.0.1:18080");
    EXPECT_EQ(ov_settings()->home_base, ov_settings_builtin().home_base);
}

// Run under ThreadSanitizer: readers on 8 threads while the settings are replaced and reset.
// Every snapshot a reader sees is one whole set of values, never a mix of two.
TEST_F(Settings, ReadersOnEightThreadsSeeWholeSnapshotsWhileReplaced)
{
    // Only sets[2], the built-ins, has loopback false; the reader relies on that to check the
    // flag.
    const std::vector<OvSettings> sets = {all_at("http://127.0.0.1:18080"), all_at("http://127.0.0.1:18081"),
                                          ov_settings_builtin()};
    std::atomic<int> torn{0};
    // One snapshot must match a single known set on all four compared fields. Fields from two
    // different sets count as torn.
    const auto read = [&] {
        const auto s = ov_settings();
        bool whole = false;
        for (const OvSettings& known : sets)
            whole = whole || (s->home_base == known.home_base && s->woc_base == known.woc_base &&
                              s->product_page == known.product_page && s->loopback == (&known != &sets[2]));
        if (!whole) torn.fetch_add(1);
    };
    std::atomic<int> refused{0};
    // Rounds cycle through set 18080, set 18081 and reset: round 0 picks sets[0], round 1 picks
    // sets[1], and round 2 resets. Both fake sets are all-loopback, so any refusal is counted as
    // an error.
    const auto replace = [&] {
        for (int round = 0; round < 600; ++round) {
            if (round % 3 == 2) ov_settings_reset();
            else if (!ov_settings_set_for_test(sets[round % 3])) refused.fetch_add(1);
        }
    };
    EXPECT_GE(ov_test_race(8, read, replace), 8);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(refused.load(), 0);
}
