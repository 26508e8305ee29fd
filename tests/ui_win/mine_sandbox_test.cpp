// The Current tile end to end in this process: the sandbox seeds a book where the user has a
// listing with offers waiting (one a real half-signed offer, one too short to check, one that
// spends another lot), a second listing without offers, an offer on another's live listing and
// one on a cancelled listing. The worker's offer checks ask the sandbox's explorer; the window
// shows what they allow, and the chain is left as it was.
#include "base/test_seams.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"
#include "tovani/test_seams.h"
#include "ui/main_window.h"
#include "ui/mine_window.h"
#include "ui/model/test_seams.h"
#include "ui/model/worker_queue.h"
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

std::vector<std::wstring> notes;

bool record_note(const std::wstring&, const std::wstring& text, bool)
{
    notes.push_back(text);
    return false;
}


std::string repeat(const std::string& unit, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) out += unit;
    return out;
}

bool asked_spent(const json& log, const std::string& outpoint_path)
{
    for (const json& r : log["requests"])
        if (r.value("path", std::string()).find(outpoint_path) != std::string::npos) return true;
    return false;
}

class MineSandbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_win_test_start();
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        std::string error;
        ASSERT_TRUE(ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox, error)) << error;
        ASSERT_TRUE(ov_settings_set_for_test(ov_sandbox_settings(sandbox)));
        ASSERT_TRUE(ov_sandbox_post(sandbox, "reset", {{"scenario", "mine_seeded"}}, info, error)) << error;
        ov_identity_cache_clear_for_test();
        tovani_tx_cache_clear_for_test();
        tovani_token_meta_clear_for_test();
        ui_record_notes_for_test(record_note);
        ui_queue_set_poster(ui_test_post_to_main);
        ASSERT_NE(ui_test_open_main_window(), nullptr);
        ASSERT_TRUE(ui_test_pump_until([] { return !ui_main.shell.busy && ui_workers_running() == 0; }, 60000));
        notes.clear();
    }
    void TearDown() override
    {
        ui_test_close_main_window();
        ui_test_hold_identity("", "");
        ui_queue_set_poster(nullptr);
        ui_record_notes_for_test(nullptr);
        tovani_tx_cache_clear_for_test();
        ov_identity_cache_clear_for_test();
        ov_settings_reset();
    }
    std::string key_of(const std::string& wallet) const
    {
        for (const json& w : info["wallets"])
            if (w["name"] == wallet) return w["identity"]["pubkey"];
        return {};
    }
    OvSandbox sandbox;
    json info;
};

TEST_F(MineSandbox, TheUsersListingsWithWaitingOffersAndTheUsersOwnOffer)
{
    const std::string key = key_of("bruno");
    ASSERT_FALSE(key.empty());
    ASSERT_FALSE(ui_main.shell.book_rows.empty()) << "the book did not load";
    ui_test_hold_identity(key, "bruno");
    std::string error;
    json before;
    ASSERT_TRUE(ov_sandbox_get(sandbox, "state", before, error)) << error;

    SendMessageW(ui_main.hwnd, WM_COMMAND, MAKEWPARAM(ui_ctl_current_tile, BN_CLICKED), 0);
    ASSERT_TRUE(notes.empty()) << wide_to_utf8(notes[0]);
    EXPECT_EQ(ui_main.shell.busy_action, UiShellAction::mine_load);
    ASSERT_TRUE(ui_test_pump_until([] { return ui_mine_hwnd != nullptr || !notes.empty(); }, 60000));
    ASSERT_TRUE(notes.empty()) << wide_to_utf8(notes[0]);
    EXPECT_FALSE(ui_main.shell.busy);

    const auto* state = reinterpret_cast<UiMineState*>(GetWindowLongPtrW(ui_mine_hwnd, GWLP_USERDATA));
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->cards.listings.size(), 2u);
    const std::string dot = "  \xc2\xb7  ";
    // The book comes newest first; the cards keep its order, so they are told apart by price.
    const UiMineCard* waited = nullptr;
    const UiMineCard* quiet = nullptr;
    for (const UiMineCard& c : state->cards.listings) {
        if (c.values[2] == "1.50000000 BSV") waited = &c;
        if (c.values[2] == "0.00000900 BSV") quiet = &c;
    }
    ASSERT_NE(waited, nullptr);
    ASSERT_NE(quiet, nullptr);
    // The real offer and the short one count; the one spending another lot does not.
    EXPECT_NE(waited->values[3].find(dot + "2 offers waiting"), std::string::npos) << waited->values[3];
    EXPECT_EQ(waited->values[3].size(), 10 + dot.size() + 16) << waited->values[3];  // the date, then the count
    EXPECT_EQ(quiet->values[3].size(), 10u) << quiet->values[3];                     // the date alone
    ASSERT_EQ(state->cards.offers.size(), 1u);  // not the one on the cancelled listing
    EXPECT_FALSE(state->cards.offers[0].placeholder);
    EXPECT_EQ(state->cards.offers[0].values[2], "0.02500000 BSV");
    EXPECT_EQ(state->cards.offers[0].values[3], "sally");

    RedrawWindow(ui_mine_hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ui_test_pump_for(200);
    RECT client{};
    GetClientRect(ui_mine_hwnd, &client);
    UiTestCanvas canvas(client.right, client.bottom);
    HDC dc = GetDC(ui_mine_hwnd);
    BitBlt(canvas.dc, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(ui_mine_hwnd, dc);
    EXPECT_TRUE(ui_test_save_png(ui_test_screenshot_path(L"listings-offers-sandbox.png"), canvas.px, client.right,
                                 client.bottom));

    // The real offer's two inputs were checked at the explorer; the chain did not move.
    json log;
    ASSERT_TRUE(ov_sandbox_get(sandbox, "log?service=woc", log, error)) << error;
    EXPECT_TRUE(asked_spent(log, "/tx/" + repeat("a1", 32) + "/0/spent"));  // the listed lot
    EXPECT_TRUE(asked_spent(log, "/tx/" + repeat("b7", 32) + "/0/spent"));  // the buyer's coin
    json after;
    ASSERT_TRUE(ov_sandbox_get(sandbox, "state", after, error)) << error;
    EXPECT_EQ(before, after);
}

}  // namespace
