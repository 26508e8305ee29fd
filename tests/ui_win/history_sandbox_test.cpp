// The History tile end to end in this process: a wallet holding a buyer's identity key of the
// sandbox's seeded book presses History; the worker's load reaches the window, whose rows
// equal the engine's history for that key; the sandbox's log shows the load reached it.
#include "base/test_seams.h"
#include "platform/test_seams.h"
#include "support/sandbox_fixture.h"
#include "tovani/book_history.h"
#include "tovani/test_seams.h"
#include "ui/history_window.h"
#include "ui/main_window.h"
#include "support/test_data.h"
#include "ui/model/history_view.h"
#include "ui/model/test_seams.h"
#include "ui/model/worker_queue.h"
#include "ui/start.h"
#include "ui/test_seams.h"
#include "ui/win_text.h"
#include "wallet/test_seams.h"
#include "main_env.h"
#include "win_env.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <commctrl.h>

#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Collects the text of each note raised while a test runs. Each assertion that notes is empty
// checks that no note came up.
std::vector<std::wstring> notes;

// Keeps the second argument and ignores the other two.
bool record_note(const std::wstring&, const std::wstring& text, bool)
{
    notes.push_back(text);
    return false;
}
// Discards each URL, so no URL is opened while a test runs.
void drop_url(const std::string&) {}


std::wstring cell(HWND list, int item, int sub)
{
    // The zeroed buffer turns a failed read into an empty string. Text longer than 255 characters
    // is cut short.
    wchar_t buf[256] = {};
    LVITEMW it{};
    it.iSubItem = sub;
    it.pszText = buf;
    it.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&it));
    return buf;
}

class HistorySandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters. The sandbox is reset to its seeded book before the settings point at
        // it. The caches are cleared so that nothing from an earlier test answers. The hooks are
        // installed before the window opens. The wait lasts up to 60 s, until the shell is idle
        // and no workers run.
        ui_win_test_start();
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        std::string error;
        ASSERT_TRUE(ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox, error)) << error;
        ASSERT_TRUE(ov_settings_set_for_test(ov_sandbox_settings(sandbox)));
        ASSERT_TRUE(ov_sandbox_post(sandbox, "reset", {{"scenario", "book_seeded"}}, info, error)) << error;
        ov_identity_cache_clear_for_test();
        tovani_tx_cache_clear_for_test();
        tovani_token_meta_clear_for_test();
        ui_record_notes_for_test(record_note);
        ov_platform_record_urls_for_test(drop_url);
        ui_queue_set_poster(ui_test_post_to_main);
        ASSERT_NE(ui_test_open_main_window(), nullptr);
        ASSERT_TRUE(ui_test_pump_until([] { return !ui_main.shell.busy && ui_workers_running() == 0; }, 60000));
    }
    void TearDown() override
    {
        // The window is closed first, which waits for its workers, before the identity and hooks
        // they might use are taken away.
        ui_test_close_main_window();
        ui_test_hold_identity("");
        ui_queue_set_poster(nullptr);
        ov_platform_record_urls_for_test(nullptr);
        ui_record_notes_for_test(nullptr);
        tovani_tx_cache_clear_for_test();
        ov_identity_cache_clear_for_test();
        ov_settings_reset();
    }
    std::string key_of(const std::string& wallet) const
    {
        // Looks the wallet up by name in the reset reply; the result is empty when no wallet has
        // that name, which the test asserts against.
        for (const json& w : info["wallets"])
            if (w["name"] == wallet) return w["identity"]["pubkey"];
        return {};
    }
    OvSandbox sandbox;
    json info;
};

TEST_F(HistorySandbox, TheTileShowsTheEnginesHistoryOfTheWallet)
{
    const std::string key = key_of("bruno");
    ASSERT_FALSE(key.empty());
    ui_test_hold_identity(key, "bruno");
    std::string error;

    // Sent as a tile click would be. SendMessageW runs the handler before returning, so
    // busy_action can be checked right after.
    SendMessageW(ui_main.hwnd, WM_COMMAND, MAKEWPARAM(ui_ctl_history_tile, BN_CLICKED), 0);
    // The streamed message is evaluated only when the assertion fails, so notes[0] is read only
    // when a note exists.
    ASSERT_TRUE(notes.empty()) << wide_to_utf8(notes[0]);
    EXPECT_EQ(ui_main.shell.busy_action, UiShellAction::history_load);
    // Waits for the window or for a note, so that a failure ends the wait at once rather than
    // after 60 s.
    ASSERT_TRUE(ui_test_pump_until([] { return ui_history_hwnd != nullptr || !notes.empty(); }, 60000));
    ASSERT_TRUE(notes.empty()) << wide_to_utf8(notes[0]);
    ASSERT_NE(ui_history_hwnd, nullptr);

    // The engine's answer for the same key, gathered again here.
    std::vector<TovaniActivityRow> want;
    std::string err;
    // Recomputed straight from the engine for the same key, independent of what the worker
    // returned.
    ASSERT_TRUE(tovani_book_history(want, err, key)) << err;
    ASSERT_FALSE(want.empty());
    ASSERT_EQ(ui_main.shell.history_rows.size(), want.size());
    HWND list = GetDlgItem(ui_history_hwnd, ui_history_list);
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(want.size()));
    int open = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        // Column 7 holds the txid and column 2 the action label. The list must keep the engine's
        // row order for this to match.
        EXPECT_EQ(cell(list, static_cast<int>(i), 7), utf8_to_wide(want[i].txid));
        EXPECT_EQ(cell(list, static_cast<int>(i), 2), utf8_to_wide(ui_history_action_label(want[i])));
        open += want[i].open_offer ? 1 : 0;
    }
    EXPECT_EQ(open, 1);  // the seeded book leaves the buyer one open offer
    RedrawWindow(ui_history_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    // A predicate that never holds turns this into a 150 ms pump, so the redraw's messages are
    // dispatched.
    ui_test_pump_until([] { return false; }, 150);
    RECT client{};
    GetClientRect(ui_history_hwnd, &client);
    // The canvas is sized to the client area, so the copy covers the whole window.
    UiTestCanvas canvas(client.right, client.bottom);
    HDC dc = GetDC(ui_history_hwnd);
    BitBlt(canvas.dc, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(ui_history_hwnd, dc);
    EXPECT_TRUE(ui_test_save_png(ui_test_screenshot_path(L"history-sandbox.png"), canvas.px, client.right,
                                 client.bottom));

    // The load reached the sandbox's home server (the book's posts come from there).
    json log;
    ASSERT_TRUE(ov_sandbox_get(sandbox, "log?service=home", log, error)) << error;
    EXPECT_FALSE(log["requests"].empty());
}

}  // namespace
