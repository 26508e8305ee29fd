/*
 * Implements the helpers that let tests drive the real main window in their own process: held
 * wallet fields, a poster that routes worker results to the window, a pump that mirrors the
 * program's loop, and suite setup that sends every service to a closed loopback port. Opening and
 * closing a window both clear the result queue, so results meant for one window never reach the
 * next.
 */
#include "main_env.h"

#include "base/held.h"
#include "base/held_view.h"
#include "base/settings.h"
#include "base/test_seams.h"
#include "ui/main_window.h"
#include "ui/model/test_seams.h"
#include "ui/model/worker_queue.h"
#include "ui/start.h"
#include "win_env.h"

#include <commctrl.h>

#include <mutex>
#include <string>

void ui_test_hold_identity(const std::string& identity, const std::string& alias)
{
    // The lock is held while every field is written and published, so readers never see a mix of
    // old and new fields.
    std::lock_guard<std::recursive_mutex> guard(ov_kelvo_state_lock);
    // An empty identity empties every field; otherwise the other fields get fixed values.
    ov_kelvo_wallet_id = identity.empty() ? "" : "w-test";
    ov_kelvo_hd = !identity.empty();
    ov_kelvo_main_priv = identity.empty() ? "" : std::string(64, '1');
    ov_kelvo_main_pub = identity.empty() ? "" : "02main";
    ov_kelvo_main_address = identity.empty() ? "" : "1Main";
    ov_kelvo_identity_pub = identity;
    ov_kelvo_paymail_alias = alias;
    ov_kelvo_held_view_publish();
}

bool ui_test_post_to_main(unsigned message, uintptr_t wparam, intptr_t lparam)
{
    // Without the window check, a null handle would make PostMessageW post to the thread's own
    // queue. Here the call reports false instead.
    return ui_main.hwnd && PostMessageW(ui_main.hwnd, message, wparam, lparam);
}

void ui_test_dispatch_waiting()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // Messages that ui_offer_to_modeless takes are not dispatched again. WM_QUIT is dropped so
        // that a window's quit does not end the test's pump.
        if (msg.message == WM_QUIT || ui_offer_to_modeless(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

bool ui_test_main_suite_start(const wchar_t* data_folder)
{
    ui_win_test_start();
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring data = std::wstring(temp) + data_folder;
    CreateDirectoryW(data.c_str(), nullptr);
    SetEnvironmentVariableW(L"LOCALAPPDATA", data.c_str());
    OvSettings s = ov_settings_builtin();
    // Port 9 on loopback has no listener, so each connection is refused at once. The .invalid host
    // name never resolves.
    const std::string closed = "http://127.0.0.1:9";
    s.home_host = "home.invalid";
    s.home_ipv4 = "127.0.0.1";
    s.home_base = s.woc_base = s.onesat_host = s.arc_base = s.product_page = closed;
    s.onesat_base = closed + "/api";
    ui_queue_set_poster(ui_test_post_to_main);
    return ov_settings_set_for_test(s);
}

void ui_test_main_suite_end()
{
    ui_queue_set_poster(nullptr);
    ov_settings_reset();
}

HWND ui_test_open_main_window()
{
    ui_queue_clear_for_test();
    ui_main = UiMainWindow{};
    HWND hwnd = ui_create_main_window(GetModuleHandleW(nullptr), nullptr, nullptr);
    if (hwnd) ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    return hwnd;
}

void ui_test_close_main_window()
{
    if (ui_main.hwnd) DestroyWindow(ui_main.hwnd);
    // The wait for workers comes before the queue is cleared, so that late results are cleared
    // too; it waits up to 20 s.
    ui_test_pump_until([] { return ui_workers_running() == 0; }, 20000);
    ui_main.hwnd = nullptr;
    ui_queue_clear_for_test();
}

void ui_test_pump_for(int ms)
{
    ui_test_pump_until([] { return false; }, ms);
}
