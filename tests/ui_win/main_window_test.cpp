// The main window in this process: its class, size, controls and layout, the busy state of
// the first book load, results handed over through the queue, and forged window messages.
// Every service points at a closed loopback port, so each load fails fast and nothing leaves
// the machine.
#include "base/test_seams.h"
#include "platform/platform.h"
#include "ui/main_window.h"
#include "ui/model/layout.h"
#include "ui/model/test_seams.h"
#include "ui/model/worker_queue.h"
#include "ui/win_text.h"
#include "main_env.h"
#include "win_env.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <string>
#include <vector>

namespace {

// Reads a main-window control's text into a zeroed 512-character buffer, so a control with no
// text, or a read that fails, gives an empty string.
std::wstring text_of(int id)
{
    wchar_t buf[512] = {};
    GetWindowTextW(ui_main_control(id), buf, 512);
    return buf;
}

// Lists a combo's entries by index up to CB_GETCOUNT, in the combo's own order, so the tests below
// check the order of the choices as well as their texts.
std::vector<std::wstring> combo_items(int id)
{
    HWND c = ui_main_control(id);
    std::vector<std::wstring> items;
    const int n = static_cast<int>(SendMessageW(c, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        wchar_t buf[256] = {};
        SendMessageW(c, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
        items.push_back(buf);
    }
    return items;
}

// Counts the rows the list view shows. After the status filter this can be fewer than the rows
// posted: three rows with one expired show as two.
int list_count()
{
    return static_cast<int>(SendMessageW(ui_main_control(ui_ctl_listings), LVM_GETITEMCOUNT, 0, 0));
}

// Reads one cell, where sub is the column index. By the column order checked below, list_text(1,
// 4) is the second row's Seller cell and sub 6 is its Price (BSV) cell.
std::wstring list_text(int item, int sub)
{
    wchar_t buf[256] = {};
    LVITEMW it{};
    it.iSubItem = sub;
    it.pszText = buf;
    it.cchTextMax = 256;
    SendMessageW(ui_main_control(ui_ctl_listings), LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&it));
    return buf;
}

// Builds a book row that differs only by txid, handle and status. Every row is a picture at
// 150000000 sats, which the Price column shows as 1.50000000.
TovaniListingRow row(const std::string& txid, const std::string& handle, const std::string& status)
{
    TovaniListingRow r;
    r.txid = txid;
    r.handle = handle;
    r.status = status;
    r.kind = "picture";
    r.qty = "1";
    r.price_sats = 150000000;
    r.note = "note of " + txid;
    return r;
}

// Hands rows to the window through the queue, the way a finished book-load worker would. Nothing
// shows until messages are pumped, so each caller waits on the list count.
void post_book(std::vector<TovaniListingRow> rows)
{
    UiWorkerResult r;
    r.message = ui_msg_book_loaded;
    r.book_rows = std::move(rows);
    ui_queue_post(std::move(r));
}

// Opens a fresh main window for each test and closes it afterwards; the suite start runs once for
// all of them.
class MainWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(ui_test_main_suite_start(L"zt_main_window_test")); }
    static void TearDownTestSuite() { ui_test_main_suite_end(); }
    void SetUp() override
    {
        // Opening the window starts the first book load, so a test sees it busy until settle
        // returns.
        ASSERT_NE(ui_test_open_main_window(), nullptr);
    }
    void TearDown() override
    {
        ui_test_close_main_window();
    }
    // Waits for the first load (it fails at the closed port) and the update check.
    void settle()
    {
        // Waits up to 20 s for the shell to leave busy and for every worker to end. It then pumps
        // 50 ms more with a condition that never holds, so messages posted as the workers ended
        // are handled before the test goes on.
        ASSERT_TRUE(ui_test_pump_until([] { return !ui_main.shell.busy && ui_workers_running() == 0; }, 20000));
        ui_test_pump_until([] { return false; }, 50);
    }
};

TEST_F(MainWindow, HasItsClassTitleSizeAndMinimum)
{
    wchar_t cls[64] = {};
    GetClassNameW(ui_main.hwnd, cls, 64);
    EXPECT_STREQ(cls, L"OrvanetTovaniShell");
    wchar_t title[64] = {};
    GetWindowTextW(ui_main.hwnd, title, 64);
    EXPECT_STREQ(title, L"Zelmar Tovani");
    RECT r{};
    GetWindowRect(ui_main.hwnd, &r);
    // A screen smaller than the window has it cut to the screen (the benchmark's virtual
    // desktop is large enough and reports the size too).
    if (GetSystemMetrics(SM_CXSCREEN) >= 1400 && GetSystemMetrics(SM_CYSCREEN) >= 950) {
        EXPECT_EQ(r.right - r.left, 1360);
        EXPECT_EQ(r.bottom - r.top, 900);
    } else {
        EXPECT_GE(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
    }
    MINMAXINFO mm{};
    // The message is sent straight to the window procedure with a zeroed MINMAXINFO; the window
    // fills in its minimum track size of 1280 by 820.
    SendMessageW(ui_main.hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mm));
    EXPECT_EQ(mm.ptMinTrackSize.x, 1280);
    EXPECT_EQ(mm.ptMinTrackSize.y, 820);
    // Each test ends by waiting out the first load, so no worker is still running when TearDown
    // closes the window.
    settle();
}

TEST_F(MainWindow, ControlsCarryTheirTextsColumnsAndChoices)
{
    // Each control id with the text it starts with. The Help text keeps its leading space and the
    // search box starts empty.
    const std::pair<int, const wchar_t*> texts[] = {
        {ui_ctl_unbind, L"Unbind"},        {ui_ctl_wallet_caption, L"Wallet"},  {ui_ctl_handle, L"not connected"},
        {ui_ctl_balance_caption, L"Balance"}, {ui_ctl_balance, L"-"},         {ui_ctl_buy_tile, L"Buy"},
        {ui_ctl_list_tile, L"List"},       {ui_ctl_complete_tile, L"Complete"}, {ui_ctl_current_tile, L"Current"},
        {ui_ctl_history_tile, L"History"}, {ui_ctl_cancel_tile, L"Cancel"},    {ui_ctl_report_tile, L"Report"},
        {ui_ctl_help, L" Help & Guide"},   {ui_ctl_count, L"0 listings"},      {ui_ctl_details, L"Select a listing."},
        {ui_ctl_close, L"Close"},          {ui_ctl_search, L""},
    };
    // Streaming the id names the failing control in the output.
    for (const auto& t : texts) EXPECT_EQ(text_of(t.first), t.second) << t.first;
    EXPECT_EQ(combo_items(ui_ctl_kind), (std::vector<std::wstring>{L"All items", L"Tokens", L"Pictures"}));
    EXPECT_EQ(combo_items(ui_ctl_seller), (std::vector<std::wstring>{L"All sellers"}));
    // The first status choice, Active, is the one in force; it is why an expired row does not show
    // in the book test.
    EXPECT_EQ(combo_items(ui_ctl_status_filter), (std::vector<std::wstring>{L"Status: Active", L"Status: All",
                                                                            L"Status: Expired", L"Status: Cancelled"}));
    // Column title and width in pixels, in column order; the first column has no title.
    const std::pair<const wchar_t*, int> columns[] = {{L"", 64},       {L"Name", 200},        {L"Ticker", 90},
                                                      {L"Note", 240},  {L"Seller", 140},      {L"Qty", 70},
                                                      {L"Price (BSV)", 130}, {L"Expires", 120}, {L"Status", 100}};
    HWND list = ui_main_control(ui_ctl_listings);
    // LVM_GETCOLUMNW returns false for a column that does not exist, so a list with fewer than
    // nine columns stops the test at the ASSERT.
    for (int i = 0; i < 9; ++i) {
        wchar_t buf[64] = {};
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = buf;
        col.cchTextMax = 64;
        ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&col))) << i;
        EXPECT_STREQ(buf, columns[i].first);
        EXPECT_EQ(col.cx, columns[i].second) << i;
    }
    settle();
}

TEST_F(MainWindow, ControlsStandWhereTheLayoutPutsThem)
{
    RECT client{};
    GetClientRect(ui_main.hwnd, &client);
    // The expected rectangle of each control comes from the layout model for the window's present
    // client size.
    const UiMainLayout layout = ui_layout_main_rects(client.right, client.bottom);
    ASSERT_FALSE(layout.controls.empty());
    for (const UiPlacedControl& c : layout.controls) {
        HWND w = ui_main_control(c.id);
        ASSERT_NE(w, nullptr) << c.id;
        RECT r{};
        GetWindowRect(w, &r);
        // GetWindowRect gives screen coordinates. Mapping the two corners from the screen
        // (nullptr) to the main window turns them into client coordinates, like the layout's.
        MapWindowPoints(nullptr, ui_main.hwnd, reinterpret_cast<POINT*>(&r), 2);
        EXPECT_EQ(r.left, c.rect.left) << c.id;
        EXPECT_EQ(r.top, c.rect.top) << c.id;
        EXPECT_EQ(r.right, c.rect.right) << c.id;
        // A drop-down combo keeps the height of its selection field.
        if (c.id < ui_ctl_kind || c.id > ui_ctl_status_filter) {
            // Every control outside the combo id range must also end at the layout's bottom.
            EXPECT_EQ(r.bottom, c.rect.bottom) << c.id;
        }
    }
    // The details control exists but starts hidden.
    EXPECT_FALSE(IsWindowVisible(ui_main_control(ui_ctl_details)));
    settle();
}

TEST_F(MainWindow, TheFirstLoadIsBusyAndASecondRefreshIsRefused)
{
    // Checked before settle, while the first load still runs: Refresh stays enabled and reads
    // Wait, and the ten busy controls are disabled.
    EXPECT_TRUE(ui_main.shell.busy);
    EXPECT_EQ(text_of(ui_ctl_refresh), L"Wait");
    EXPECT_TRUE(IsWindowEnabled(ui_main_control(ui_ctl_refresh)));
    int disabled = 0;
    for (int id : ui_shell_busy_controls) disabled += IsWindowEnabled(ui_main_control(id)) ? 0 : 1;
    EXPECT_EQ(disabled, 10);
    EXPECT_EQ(text_of(ui_ctl_status), L"Loading the book (QX, then WhatsOnChain if needed)");
    // A Refresh click while busy is turned away with a status text and starts no second load.
    SendMessageW(ui_main.hwnd, WM_COMMAND, MAKEWPARAM(ui_ctl_refresh, BN_CLICKED), 0);
    EXPECT_EQ(text_of(ui_ctl_status), L"Already working");
    settle();
    EXPECT_EQ(text_of(ui_ctl_refresh), L"Refresh");
    // Once the load ends, every busy control is enabled again and the button reads Refresh.
    for (int id : ui_shell_busy_controls) EXPECT_TRUE(IsWindowEnabled(ui_main_control(id))) << id;
    // No service answers: the load ends empty or with its error text.
    const std::wstring status = text_of(ui_ctl_status);
    // rfind with start 0 tests only for a prefix, so any status beginning with error passes.
    EXPECT_TRUE(status.rfind(L"error", 0) == 0 || status == L"Book: 0 listings. Double-click a row for the list tx")
        << wide_to_utf8(status);
    EXPECT_EQ(text_of(ui_ctl_connect), L"Connect");
}

TEST_F(MainWindow, ForgedWorkerMessagesFindNothingToTake)
{
    settle();
    // One real result comes first, so there is a list and a status that the forged messages could
    // change.
    post_book({row("aa", "sally", "live")});
    ASSERT_TRUE(ui_test_pump_until([] { return list_count() == 1; }, 5000));
    const std::wstring status = text_of(ui_ctl_status);
    // Every message id from ui_msg_connect_done to ui_msg_history_loaded is both sent and posted
    // with made-up parameters. The queue is empty, so the window finds no result for any of them
    // and nothing changes.
    for (UINT m = ui_msg_connect_done; m <= ui_msg_history_loaded; ++m) {
        SendMessageW(ui_main.hwnd, m, 0xdeadbeef, 0x12345678);
        PostMessageW(ui_main.hwnd, m, 1, -1);
    }
    // Gives the posted copies time to be handled.
    ui_test_pump_until([] { return false; }, 100);
    EXPECT_EQ(text_of(ui_ctl_status), status);
    EXPECT_EQ(list_count(), 1);
    EXPECT_FALSE(ui_main.shell.busy);
    EXPECT_EQ(ui_queue_size(), 0u);
}

TEST_F(MainWindow, ABookResultFillsTheListAndTheSelectionFollowsTheListing)
{
    settle();
    // Three rows, one expired; the Active filter shows two.
    post_book({row("aa", "sally", "live"), row("bb", "bruno", "live"), row("cc", "sally", "expired")});
    ASSERT_TRUE(ui_test_pump_until([] { return list_count() == 2; }, 5000));
    EXPECT_EQ(text_of(ui_ctl_count), L"2 listings");
    EXPECT_EQ(text_of(ui_ctl_status), L"Book: 2 listings. Double-click a row for the list tx");
    EXPECT_EQ(list_text(1, 4), L"bruno");
    // 150000000 sats shows as 1.50000000.
    EXPECT_EQ(list_text(1, 6), L"1.50000000");
    // The seller combo gains each handle once, after All sellers, in the order shown.
    EXPECT_EQ(combo_items(ui_ctl_seller), (std::vector<std::wstring>{L"All sellers", L"bruno", L"sally"}));
    LVITEMW it{};
    it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    it.state = LVIS_SELECTED | LVIS_FOCUSED;
    // Selecting row 1 sets the shell's selected txid from that row's listing.
    SendMessageW(ui_main_control(ui_ctl_listings), LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&it));
    EXPECT_EQ(ui_main.shell.selected_txid, "bb");
    // The new book puts dd first, so bb moves from index 1 to 2; the selection follows the txid,
    // not the index.
    post_book({row("dd", "archie", "live"), row("aa", "sally", "live"), row("bb", "bruno", "live")});
    ASSERT_TRUE(ui_test_pump_until([] { return list_count() == 3; }, 5000));
    EXPECT_EQ(ui_main.shell.selected_txid, "bb");
    const int selected = static_cast<int>(
        SendMessageW(ui_main_control(ui_ctl_listings), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    EXPECT_EQ(selected, 2) << "the same listing, at its new place";
    // CB_SETCURSEL sends no notification, so the CBN_SELCHANGE the window acts on is sent by hand.
    // Choice 1 is Tokens, and every row is a picture.
    SendMessageW(ui_main_control(ui_ctl_kind), CB_SETCURSEL, 1, 0);
    SendMessageW(ui_main.hwnd, WM_COMMAND, MAKEWPARAM(ui_ctl_kind, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(ui_main_control(ui_ctl_kind)));
    EXPECT_EQ(list_count(), 0) << "no token listings";
    EXPECT_EQ(text_of(ui_ctl_count), L"0 listings");
}

TEST_F(MainWindow, AFailedUpdateCheckKeepsTheVersionLabel)
{
    settle();
    // wParam 0 leaves the label unchanged and latest_version at -1. wParam 4 stores 3, which
    // raises no update flag next to this build's label.
    SendMessageW(ui_main.hwnd, ui_msg_update_result, 0, 0);
    EXPECT_EQ(text_of(ui_ctl_version), L"Version 0.003");
    EXPECT_EQ(ui_main.shell.latest_version, -1);
    SendMessageW(ui_main.hwnd, ui_msg_update_result, 4, 0);
    EXPECT_EQ(text_of(ui_ctl_version), L"Version 0.003");
    EXPECT_EQ(ui_main.shell.latest_version, 3);
    EXPECT_FALSE(ui_main.shell.update_available);
}

TEST_F(MainWindow, AWorkerThatCannotStartClearsBusy)
{
    settle();
    // SendMessageW runs the click handler before returning, so the refusal is in force for exactly
    // this click and is lifted at once for later tests.
    ui_refuse_worker_starts_for_test(true);
    SendMessageW(ui_main.hwnd, WM_COMMAND, MAKEWPARAM(ui_ctl_refresh, BN_CLICKED), 0);
    ui_refuse_worker_starts_for_test(false);
    EXPECT_FALSE(ui_main.shell.busy);
    EXPECT_EQ(text_of(ui_ctl_status), L"error: could not start a worker");
    EXPECT_EQ(text_of(ui_ctl_refresh), L"Refresh");
    EXPECT_TRUE(IsWindowEnabled(ui_main_control(ui_ctl_connect)));
}

}  // namespace
