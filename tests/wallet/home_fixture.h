// The wallet load fixture with a home server: the fake service started on a loopback port with
// its settings in force, the paymail routes served from a shared state, back-off sleeps
// recorded instead of slept, the identity-key cache emptied and event lines collected.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "base/settings.h"
#include "load_fixture.h"
#include "net/http.h"
#include "support/fake_fixture.h"
#include "support/home_paymail_fake.h"
#include "net/test_seams.h"
#include "wallet/identity_lookup.h"
#include "wallet/test_seams.h"

// Event lines that reached the log hook.
inline std::mutex zt_events_mutex;
inline std::vector<std::string> zt_events_seen;
inline void zt_collect_event(const std::string& line)
{
    std::lock_guard<std::mutex> guard(zt_events_mutex);
    zt_events_seen.push_back(line);
}

class HomeLoadTest : public LoadTest {
protected:
    void SetUp() override
    {
        LoadTest::SetUp();
        ASSERT_TRUE(fake.start());
        settings = std::make_unique<OvFakeSettingsScope>(fake);
        ov_kelvo_http_set_sleep_for_test(ov_test_record_sleep);
        ov_test_clear_sleeps();
        ov_fake_paymail_serve(fake, home);
        ov_identity_cache_clear_for_test();
        domain = ov_settings()->paymail_domain;
        std::lock_guard<std::mutex> guard(zt_events_mutex);
        zt_events_seen.clear();
    }
    void TearDown() override
    {
        ov_kelvo_http_set_sleep_for_test(nullptr);
        ov_identity_cache_clear_for_test();
        settings.reset();
        fake.stop();
        LoadTest::TearDown();
    }
    // Loads the fixture's HD wallet with the extra members.
    void load_hd(const nlohmann::json& extra = nlohmann::json::object())
    {
        nlohmann::json wallet = zt_hd_wallet();
        wallet.update(extra);
        write_wallet(wallet);
        ASSERT_TRUE(load());
    }
    static std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> guard(zt_events_mutex);
        return zt_events_seen;
    }

    OvFakeService fake;
    std::unique_ptr<OvFakeSettingsScope> settings;
    std::shared_ptr<OvFakePaymailHome> home = std::make_shared<OvFakePaymailHome>();
    std::string domain;
};
