/*
 * Checks that the record of app operations used to find and raise Kelvo can be swapped while other
 * threads use it. Each show call must see one whole record and report raised or not_found to
 * match. The fixed operations return no path, a found or absent window, and a start that always
 * fails.
 */
#include "wallet/kelvo_app.h"

#include "support/race.h"
#include "wallet/test_seams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace {

std::string no_exe()
{
    return {};
}
bool window_found(const std::string&)
{
    return true;
}
bool no_window(const std::string&)
{
    return false;
}
bool never_start(const std::string&, const std::string&)
{
    return false;
}

// A found window gives raised; no window, with no path and no start, gives not_found. Any other
// result is counted as unexpected.
const OvKelvoAppOps kelvo_running = {no_exe, window_found, never_start};
const OvKelvoAppOps kelvo_absent = {no_exe, no_window, never_start};

} // namespace

// Run under ThreadSanitizer: connect workers on 8 threads bring Kelvo forward while a test
// swaps the operations; each call sees one whole record, and nothing else happens.
TEST(KelvoApp, OpsSwappedWhileEightThreadsShowTheApp)
{
    std::atomic<int> unexpected{0};
    const auto show = [&] {
        const OvKelvoShown shown = ov_kelvo_show_wallet_app_result();
        if (shown != OvKelvoShown::raised && shown != OvKelvoShown::not_found) unexpected.fetch_add(1);
    };
    const auto swap = [] {
        for (int round = 0; round < 2000; ++round)
            ov_kelvo_set_app_ops_for_test(round % 2 ? &kelvo_running : &kelvo_absent);
    };
    ov_kelvo_set_app_ops_for_test(&kelvo_running);
    EXPECT_GE(ov_test_race(8, show, swap), 8);
    EXPECT_EQ(unexpected.load(), 0);

    ov_kelvo_set_app_ops_for_test(&kelvo_absent);
    EXPECT_EQ(ov_kelvo_show_wallet_app_result(), OvKelvoShown::not_found);
    ov_kelvo_set_app_ops_for_test(&kelvo_running);
    EXPECT_EQ(ov_kelvo_show_wallet_app_result(), OvKelvoShown::raised);
    // Cleared so no record set here stays installed for later tests.
    ov_kelvo_set_app_ops_for_test(nullptr);
}
