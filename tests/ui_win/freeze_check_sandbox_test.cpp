// The identity freeze check as the List and Buy workers make it, against the sandbox's home
// server: a frozen key with its note, a key frozen through the control route, a key never
// frozen, a failed request read as not frozen; and, with the answer held 10 s, a window on
// this thread that keeps answering WM_NULL within 50 ms while the check runs on a worker.
#include "base/test_seams.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"
#include "ui/model/trade_live.h"
#include "ui/model/worker_queue.h"
#include "wallet/test_seams.h"
#include "main_env.h"
#include "win_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

const wchar_t* const probe_class = L"ZtFreezeProbeWindow";
HWND probe_window = nullptr;

bool post_to_probe_window(unsigned message, uintptr_t wp, intptr_t lp)
{
    return PostMessageW(probe_window, message, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp)) != 0;
}

class FreezeCheckSandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_win_test_start();
        std::string error;
        ASSERT_TRUE(ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox, error)) << error;
        ASSERT_TRUE(ov_settings_set_for_test(ov_sandbox_settings(sandbox)));
        ASSERT_TRUE(ov_sandbox_post(sandbox, "reset", {{"scenario", "book_seeded"}}, info, error)) << error;
    }
    void TearDown() override
    {
        ui_test_hold_identity("");
        ov_settings_reset();
    }
    std::string identity(const std::string& wallet) const
    {
        for (const json& w : info["wallets"])
            if (w["name"] == wallet) return w["identity"]["pubkey"];
        ADD_FAILURE() << "no wallet " << wallet;
        return "";
    }
    void control(const std::string& route, const json& body)
    {
        json out;
        std::string error;
        ASSERT_TRUE(ov_sandbox_post(sandbox, route, body, out, error)) << route << ": " << error;
    }
    OvSandbox sandbox;
    json info;
};

struct FreezeAnswer {
    bool frozen = false;
    std::string note;
};

// The Buy worker's check of a seller's key and the List worker's check of the held wallet.
FreezeAnswer seller_check(const std::string& key)
{
    FreezeAnswer a;
    a.note = "stale";
    a.frozen = ui_buy_worker_live(nullptr).identity_frozen(key, a.note);
    return a;
}

FreezeAnswer own_check(const std::string& key)
{
    ui_test_hold_identity(key);
    FreezeAnswer a;
    a.note = "stale";
    a.frozen = ui_list_worker_live().own_identity_frozen(a.note);
    return a;
}

}  // namespace

TEST_F(FreezeCheckSandbox, AnswersFrozenWithItsNoteAndReadsAFailureAsNotFrozen)
{
    control("freeze", {{"pubkey", identity("archie")}, {"note", "keys reported lost"}});
    struct Case {
        const char* name;
        std::string key;
        bool frozen;
        const char* note;
    };
    const Case cases[] = {
        {"frozen by the scenario", identity("mallory"), true, "under review"},
        {"frozen through the control route", identity("archie"), true, "keys reported lost"},
        {"never frozen", identity("sally"), false, ""},
        {"no key", "", false, ""},
    };
    for (const Case& c : cases) {
        for (auto check : {seller_check, own_check}) {
            const FreezeAnswer a = check(c.key);
            EXPECT_EQ(a.frozen, c.frozen) << c.name;
            EXPECT_EQ(a.note, c.note) << c.name;
        }
    }
    // The home server failing: the frozen key reads as not frozen, with no note.
    control("fault", {{"service", "home"}, {"prefix", "/api/paymail/identity/"}, {"count", 10}, {"status", 500}});
    for (auto check : {seller_check, own_check}) {
        const FreezeAnswer a = check(identity("mallory"));
        EXPECT_FALSE(a.frozen);
        EXPECT_EQ(a.note, "");
    }
    json log;
    std::string error;
    ASSERT_TRUE(ov_sandbox_get(sandbox, "log?service=home", log, error)) << error;
    size_t refused = 0;
    for (const json& r : log["requests"])
        if (r.value("fault", "") == "status") ++refused;
    EXPECT_EQ(refused, 2u) << "each failed check asked the home server";
}

TEST_F(FreezeCheckSandbox, TheWindowKeepsAnsweringWhileTheAnswerIsHeld)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = probe_class;
    RegisterClassW(&wc);
    probe_window = CreateWindowW(probe_class, L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                 wc.hInstance, nullptr);
    ASSERT_NE(probe_window, nullptr);
    ui_queue_set_poster(post_to_probe_window);
    ui_test_hold_identity(identity("mallory"));
    control("latency", {{"service", "home"}, {"ms", 10000}});

    // As the List worker runs it: on a worker of its own, its answer through the result queue.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(ui_start_worker([] {
        UiWorkerResult r;
        r.message = ui_msg_action_done;
        std::string note;
        r.flag = ui_list_worker_live().own_identity_frozen(note) ? 1 : 0;
        r.text = note;
        ui_queue_post(std::move(r));
    }));
    std::atomic<bool> done{false};
    std::vector<long long> took_us;  // the prober's own until it is joined
    int hung = 0;
    std::thread prober([&] {
        while (!done) {
            const auto t0 = std::chrono::steady_clock::now();
            DWORD_PTR r = 0;
            if (!SendMessageTimeoutW(probe_window, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &r)) ++hung;
            took_us.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
                                  std::chrono::steady_clock::now() - t0).count());
            Sleep(20);
        }
    });
    UiWorkerResult answer;
    bool answered = false;
    MSG msg;
    while (!answered && std::chrono::steady_clock::now() - started < std::chrono::seconds(30)) {
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            continue;
        }
        if (msg.hwnd == probe_window && msg.message == ui_msg_action_done)
            answered = ui_queue_take(ui_msg_action_done, answer);
        DispatchMessageW(&msg);
    }
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    done = true;
    prober.join();
    control("latency", {{"service", "home"}, {"ms", 0}});
    ui_queue_set_poster(nullptr);
    DestroyWindow(probe_window);
    probe_window = nullptr;

    ASSERT_TRUE(answered);
    EXPECT_EQ(answer.flag, 1);
    EXPECT_EQ(answer.text, "under review");
    EXPECT_GE(waited, 9.5) << "the answer was held";
    ASSERT_GE(took_us.size(), 100u);
    EXPECT_EQ(hung, 0);
    // A check on this thread would hold one probe for the whole 10 s. The window answers within
    // 50 ms; on a loaded test machine a rare probe may wait for the scheduler a little longer.
    std::sort(took_us.begin(), took_us.end());
    const size_t late = static_cast<size_t>(
        took_us.end() - std::upper_bound(took_us.begin(), took_us.end(), 50000LL));
    EXPECT_LE(late * 50, took_us.size()) << late << " of " << took_us.size() << " probes past 50 ms";
    EXPECT_LT(took_us.back(), 500000) << "the longest WM_NULL round trip, in microseconds";
    std::printf("freeze check held %.1f s: %d WM_NULL probes, median %.2f ms, longest %.2f ms, %d past 50 ms\n",
                waited, static_cast<int>(took_us.size()), static_cast<double>(took_us[took_us.size() / 2]) / 1000.0,
                static_cast<double>(took_us.back()) / 1000.0, static_cast<int>(late));
}
