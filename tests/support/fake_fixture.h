// Test fixture around one OvFakeService: started on a free loopback port, its settings in
// force, and the HTTP client's back-off sleeps recorded instead of slept.
#pragma once

#include "net/http.h"
#include "net/test_seams.h"
#include "support/fake_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Back-off waits asked for since the last ov_test_clear_sleeps (milliseconds, in order).
std::vector<int> ov_test_sleeps();
void ov_test_clear_sleeps();
// The recording stand-in for the back-off sleep.
void ov_test_record_sleep(int ms);

class OvFakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fake.start());
        settings = std::make_unique<OvFakeSettingsScope>(fake);
        ov_test_clear_sleeps();
        ov_kelvo_http_set_sleep_for_test(ov_test_record_sleep);
    }
    void TearDown() override
    {
        ov_kelvo_http_set_sleep_for_test(nullptr);
        ov_kelvo_http_allow_http_redirects_for_test(false);
        settings.reset();
        fake.stop();
    }
    std::string url(const std::string& path) const { return fake.base() + path; }

    OvFakeService fake;
    std::unique_ptr<OvFakeSettingsScope> settings;
};
