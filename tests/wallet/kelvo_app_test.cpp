#include "wallet/kelvo_app.h"

#include "wallet/test_seams.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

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

const OvKelvoAppOps kelvo_running = {no_exe, window_found, never_start};
const OvKelvoAppOps kelvo_absent = {no_exe, no_window, never_start};

} // namespace

// Run under ThreadSanitizer: connect workers on 8 threads bring Kelvo forward while a test
// swaps the operations; each call sees one whole record, and nothing else happens.
TEST(KelvoApp, OpsSwappedWhileEightThreadsShowTheApp)
{
    std::atomic<bool> done{false};
    std::atomic<int> unexpected{0};
    std::atomic<int64_t> calls{0};
    auto worker = [&] {
        do {
            const OvKelvoShown shown = ov_kelvo_show_wallet_app_result();
            if (shown != OvKelvoShown::raised && shown != OvKelvoShown::not_found) unexpected.fetch_add(1);
            calls.fetch_add(1);
        } while (!done.load());
    };
    ov_kelvo_set_app_ops_for_test(&kelvo_running);
    std::vector<std::thread> workers;
    for (int i = 0; i < 8; ++i) workers.emplace_back(worker);
    for (int round = 0; round < 2000; ++round)
        ov_kelvo_set_app_ops_for_test(round % 2 ? &kelvo_running : &kelvo_absent);
    done.store(true);
    for (std::thread& t : workers) t.join();

    EXPECT_EQ(unexpected.load(), 0);
    EXPECT_GE(calls.load(), 8);
    ov_kelvo_set_app_ops_for_test(&kelvo_absent);
    EXPECT_EQ(ov_kelvo_show_wallet_app_result(), OvKelvoShown::not_found);
    ov_kelvo_set_app_ops_for_test(&kelvo_running);
    EXPECT_EQ(ov_kelvo_show_wallet_app_result(), OvKelvoShown::raised);
    ov_kelvo_set_app_ops_for_test(nullptr);
}
