// The Complete window end to end in this process, on the sandbox chain: the seller lists a
// picture, the buyer offers on it through the engine, and the seller's Complete tile shows the
// offer. A declined confirm note leaves the chain's state dump as it was and sends nothing; a
// confirmed one fills the offer on the worker: the origin moves to the buyer's ordinals
// address and the book no longer shows the listing live.
#include "tovani/trade_fixture.h"

#include "base/held_view.h"
#include "tovani/book_load.h"
#include "tovani/offer_build.h"
#include "ui/main_window.h"
#include "ui/model/worker_queue.h"
#include "ui/test_seams.h"
#include "ui/trade_windows.h"
#include "ui/win_text.h"
#include "main_env.h"
#include "win_env.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

struct ShownNote {
    std::wstring title, text;
    bool confirm = false;
};
std::vector<ShownNote> notes;
bool confirm_answer = false;

bool record_note(const std::wstring& title, const std::wstring& text, bool confirm)
{
    notes.push_back({title, text, confirm});
    return confirm && confirm_answer;
}

void press(HWND window, int id)
{
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

bool idle()
{
    return !ui_main.shell.busy && !ui_main.shell.silent_reload && ui_workers_running() == 0;
}

class CompleteSandbox : public TradeSandboxTest {
protected:
    void SetUp() override
    {
        TradeSandboxTest::SetUp();
        ui_win_test_start();
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        notes.clear();
        confirm_answer = false;
        ui_record_notes_for_test(record_note);
        ui_queue_set_poster(ui_test_post_to_main);
    }
    void TearDown() override
    {
        ui_test_close_main_window();
        ui_queue_set_poster(nullptr);
        ui_record_notes_for_test(nullptr);
        TradeSandboxTest::TearDown();
    }
    // As the held buyer, as the Buy window's worker does: the offer for the whole listing and its post.
    void offer_on(const std::string& listing)
    {
        std::vector<TovaniListingRow> rows;
        std::string err;
        ASSERT_TRUE(tovani_book_load(rows, err)) << err;
        const TovaniListingRow* row = nullptr;
        for (const TovaniListingRow& r : rows)
            if (r.txid == listing) row = &r;
        ASSERT_NE(row, nullptr);
        const int64_t pay = static_cast<int64_t>(row->price_sats);
        const std::string hex =
            ov_kelvo_build_offer(row->utxo, row->origin, row->kind, row->qty, pay, row->pay_addr, row->ord_addr);
        ASSERT_EQ(hex.rfind("error", 0), std::string::npos) << hex;
        nlohmann::json body = {{"type", "tv_buy"}, {"handle", held_},   {"listing", listing},
                               {"qty", row->qty},  {"pay_sats", pay},   {"buyer_ord", keys(held_).ord.address},
                               {"offer", hex}};
        const std::string text = tovani_post_send(body, false);
        ASSERT_EQ(text.rfind("success: ", 0), 0u) << text;
    }
    const TovaniListingRow* shown(const std::string& listing) const
    {
        for (const TovaniListingRow& r : ui_main.shell.book_rows)
            if (r.txid == listing) return &r;
        return nullptr;
    }
};

TEST_F(CompleteSandbox, DeclineLeavesTheChainAloneAndConfirmFillsTheOffer)
{
    const std::string listing = list(picture(0), picture(0), "picture", "1", 50000);
    hold("bruno");
    offer_on(listing);
    hold("sally");
    ov_kelvo_held_view_publish();
    ASSERT_NE(ui_test_open_main_window(), nullptr);
    ASSERT_TRUE(ui_test_pump_until(idle, 90000));
    const TovaniListingRow* row = shown(listing);
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->offers.size(), 1u);

    SendMessageW(ui_main.hwnd, WM_COMMAND, MAKEWPARAM(ui_ctl_complete_tile, BN_CLICKED), 0);
    ASSERT_TRUE(ui_test_pump_until([] { return ui_complete_hwnd != nullptr || !notes.empty(); }, 60000));
    ASSERT_TRUE(notes.empty()) << wide_to_utf8(notes[0].text);
    HWND w = ui_complete_hwnd;
    const UiCompleteState& cards = *reinterpret_cast<const UiCompleteState*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    ASSERT_EQ(cards.rows.size(), 1u);
    EXPECT_TRUE(cards.rows[0].has_signed_bytes);
    EXPECT_EQ(cards.rows[0].buyer_text, "bruno");
    EXPECT_EQ(cards.rows[0].pay_text, "0.00050000 BSV");
    EXPECT_EQ(cards.rows[0].listing_txid, listing);
    EXPECT_EQ(cards.selected, 0);
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ui_test_pump_for(300);
    RECT c{};
    GetClientRect(w, &c);
    UiTestCanvas canvas(c.right, c.bottom);
    HDC dc = GetDC(w);
    BitBlt(canvas.dc, 0, 0, canvas.w, canvas.h, dc, 0, 0, SRCCOPY);
    ReleaseDC(w, dc);
    GdiFlush();
    EXPECT_TRUE(ui_test_save_png(ui_test_screenshot_path(L"complete-sandbox.png"), canvas.px, canvas.w, canvas.h));

    // Declined: nothing is signed, sent or posted.
    ASSERT_TRUE(ui_test_pump_until(idle, 60000));
    const nlohmann::json before = state();
    const size_t mark = log_mark();
    press(w, ui_complete_button);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(notes[0].confirm);
    EXPECT_EQ(ui_complete_hwnd, w);
    EXPECT_FALSE(ui_main.shell.busy);
    ui_test_pump_for(500);
    EXPECT_EQ(state(), before);
    EXPECT_EQ(submits_since(mark), 0u);

    // Confirmed: the window goes, the fill runs on its worker and reports in a note.
    confirm_answer = true;
    press(w, ui_complete_button);
    EXPECT_EQ(ui_complete_hwnd, nullptr);
    EXPECT_EQ(ui_main.shell.busy_action, UiShellAction::fill);
    ASSERT_TRUE(ui_test_pump_until([] { return notes.size() >= 3; }, 120000));
    EXPECT_EQ(notes[2].title, L"Zelmar Tovani");
    const std::string result = wide_to_utf8(notes[2].text);
    EXPECT_EQ(result.rfind("success", 0), 0u) << result;
    EXPECT_EQ(result.find("Book overlay"), std::string::npos) << result;
    EXPECT_EQ(origin_owner(picture(0)), keys("bruno").ord.address);
    const std::string trade = trade_txid(result);
    ASSERT_FALSE(trade.empty()) << result;
    bool paid = false;
    for (const TxOutput& out : tx_outputs(trade))
        paid = paid || (out.satoshis == 50000 && out.locking_script == ov_kelvo_p2pkh_script(keys("sally").main.hash));
    EXPECT_TRUE(paid) << "the trade pays no 0.0005 BSV to the seller's pay address";
    EXPECT_TRUE(state()["refused"].empty());
    // The result's book reload no longer shows the listing live.
    ASSERT_TRUE(ui_test_pump_until(idle, 90000));
    row = shown(listing);
    EXPECT_TRUE(row == nullptr || row->status != "live");
}

}  // namespace
