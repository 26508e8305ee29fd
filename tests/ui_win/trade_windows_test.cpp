// The List and Buy windows in this process, over the real main window: how they open, what
// they show, the cost line's colour, and which "Post" presses only change the status line or
// end in a note. Every service points at a closed loopback port and no wallet is bound, so
// nothing leaves the machine. Screenshots go to build/screenshots.
#include "base/settings.h"
#include "base/test_seams.h"
#include "ui/main_window.h"
#include "ui/model/test_seams.h"
#include "ui/model/worker_queue.h"
#include "ui/test_seams.h"
#include "ui/trade_windows.h"
#include "main_env.h"
#include "win_env.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <objbase.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Reads a window's caption or a control's text into a zeroed 512-character buffer, so longer text
// comes back cut short and a failed read gives "".
std::wstring text_of(HWND w)
{
    wchar_t buf[512] = {};
    GetWindowTextW(w, buf, 512);
    return buf;
}

// The registered class name, which the tests compare to tell which window class the trade windows
// were built from.
std::wstring class_of(HWND w)
{
    wchar_t buf[64] = {};
    GetClassNameW(w, buf, 64);
    return buf;
}

// Lists a combo box's entries in display order by asking for the count and then each item's text;
// if the count comes back as an error (a negative value) the loop runs zero times and the list is
// empty.
std::vector<std::wstring> combo_items(HWND c)
{
    std::vector<std::wstring> items;
    const int n = static_cast<int>(SendMessageW(c, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        wchar_t buf[256] = {};
        SendMessageW(c, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(buf));
        items.push_back(buf);
    }
    return items;
}

// The status line as it stands; its trailing points come and go with the dots' timer.
std::wstring status_line()
{
    // Every trailing point is stripped, so "Already working..." and "Already working." both
    // compare as "Already working" whenever the timer last ticked.
    std::wstring text = text_of(ui_main_control(ui_ctl_status));
    while (!text.empty() && text.back() == L'.') text.pop_back();
    return text;
}

void press(HWND window, int id)
{
    // Sends the WM_COMMAND a real click would, with the control's own handle as lParam;
    // SendMessage returns only after the window procedure has handled it, so the checks after a
    // press see its effects.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// The window as the screen shows it, saved as a PNG; the canvas keeps the pixels for checks.
bool capture(HWND w, UiTestCanvas& canvas, const std::wstring& name)
{
    // Repaints the window and all its children and then pumps messages, so every control has drawn
    // itself before the screen is copied.
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ui_test_pump_for(300);
    HDC screen = GetDC(w);
    // Copies from the window's DC at 0,0 into the canvas; the canvas size the caller chose decides
    // how much is taken.
    const BOOL ok = BitBlt(canvas.dc, 0, 0, canvas.w, canvas.h, screen, 0, 0, SRCCOPY);
    ReleaseDC(w, screen);
    // Makes sure the blit has reached the DIB's bits before they are encoded or read.
    GdiFlush();
    return ok && ui_test_save_png(ui_test_screenshot_path(name), canvas.px, canvas.w, canvas.h);
}

// The notes the windows showed, as the note recorder saw them.
struct ShownNote {
    std::wstring title, text;
};
std::vector<ShownNote> shown_notes;

// Installed as the note recorder in SetUp; it keeps each title and text in the order shown,
// ignores the third argument and returns false.
bool record_note(const std::wstring& title, const std::wstring& text, bool)
{
    shown_notes.push_back({title, text});
    return false;
}

// The text of the last note shown with the title; "" when none came within five seconds.
std::wstring note_titled(const wchar_t* title)
{
    const ShownNote* found = nullptr;
    // Pumping lets notes that were posted to the window get shown; the loop keeps overwriting
    // found, so the last note with that title wins.
    ui_test_pump_until([&] {
        for (const ShownNote& n : shown_notes)
            if (n.title == title) found = &n;
        return found != nullptr;
    }, 5000);
    return found ? found->text : std::wstring();
}

OvKelvoOrdRow picture_lot()
{
    OvKelvoOrdRow lot;
    // The origin is the txid, an underscore and the output index; the token lot below sets vout to
    // 1 to match its "_1".
    lot.origin = std::string(64, 'a') + "_0";
    lot.txid = std::string(64, 'a');
    lot.name = "Harbour at dusk";
    return lot;
}

OvKelvoOrdRow token_lot()
{
    OvKelvoOrdRow lot;
    lot.origin = std::string(64, 'b') + "_1";
    lot.txid = std::string(64, 'b');
    lot.vout = 1;
    // A token id and an amount make this lot show as "KORN  1000 lots" in the List window's combo,
    // where the picture lot shows as "picture".
    lot.token_id = std::string(64, 'c') + "_0";
    lot.amt = "1000";
    lot.name = "KORN";
    return lot;
}

// The fill character keeps the txids of listings in one book apart; qty 1000 is what the Buy
// window prefills and the largest quantity whose cost line turns green.
TovaniListingRow listing(char fill, const std::string& status)
{
    TovaniListingRow row;
    row.txid = std::string(64, fill);
    row.origin = std::string(64, 'c') + "_0";
    row.kind = "bsv21";
    row.utxo = std::string(64, 'd') + "_1";
    row.qty = "1000";
    row.price_sats = 100000000;
    row.status = status;
    row.pubkey = "02" + std::string(64, 'e');
    return row;
}

// The suite starts the main environment once, and each test gets a new main window that has
// finished its startup work, so work left over from one test cannot leak into the next.
class TradeWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(ui_test_main_suite_start(L"zt_trade_windows_test")); }
    static void TearDownTestSuite() { ui_test_main_suite_end(); }
    void SetUp() override
    {
        shown_notes.clear();
        // The recorder is installed before the window opens, so that notes shown while it starts
        // are caught too.
        ui_record_notes_for_test(record_note);
        ASSERT_NE(ui_test_open_main_window(), nullptr);
        // Waits up to twenty seconds until the shell is no longer busy and no worker runs.
        ASSERT_TRUE(ui_test_pump_until([] { return !ui_main.shell.busy && ui_workers_running() == 0; }, 20000));
        ui_test_pump_for(50);
    }
    void TearDown() override
    {
        // Unhooks the recorder and destroys any List or Buy window a test left open before the
        // main window closes.
        ui_record_notes_for_test(nullptr);
        if (ui_list_hwnd) DestroyWindow(ui_list_hwnd);
        if (ui_buy_hwnd) DestroyWindow(ui_buy_hwnd);
        ui_test_close_main_window();
    }
    // Posts a lots-loaded result through the worker queue, as a worker would, so the main window's
    // own handling opens the List window; it fails the test if that does not happen within five
    // seconds.
    void open_list_with_lots()
    {
        UiWorkerResult r;
        r.message = ui_msg_lots_loaded;
        r.lots = {picture_lot(), token_lot()};
        ui_queue_post(std::move(r));
        ASSERT_TRUE(ui_test_pump_until([] { return ui_list_hwnd != nullptr; }, 5000));
    }
};

TEST_F(TradeWindows, TheLotsResultOpensTheListWindowWithEveryLot)
{
    open_list_with_lots();
    EXPECT_EQ(class_of(ui_list_hwnd), L"OrvanetTovaniList");
    EXPECT_EQ(text_of(ui_list_hwnd), L"List");
    RECT r{};
    GetWindowRect(ui_list_hwnd, &r);
    // The window rectangle includes the frame, so 570 by 350 is the outer size.
    EXPECT_EQ(r.right - r.left, 570);
    EXPECT_EQ(r.bottom - r.top, 350);
    HWND combo = GetDlgItem(ui_list_hwnd, ui_list_combo);
    EXPECT_EQ(combo_items(combo), (std::vector<std::wstring>{L"Harbour at dusk  picture", L"KORN  1000 lots"}));
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(text_of(GetDlgItem(ui_list_hwnd, ui_list_qty)), L"1");
    EXPECT_EQ(text_of(GetDlgItem(ui_list_hwnd, ui_list_post)), L"Post listing");
    EXPECT_EQ(status_line(), L"Pick a lot and post a listing");

    // These values only fill the form for the screenshot; nothing is posted.
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    SetWindowTextW(GetDlgItem(ui_list_hwnd, ui_list_qty), L"1000");
    SetWindowTextW(GetDlgItem(ui_list_hwnd, ui_list_price), L"1");
    SetWindowTextW(GetDlgItem(ui_list_hwnd, ui_list_note), L"A thousand lots of KORN");
    RECT c{};
    GetClientRect(ui_list_hwnd, &c);
    UiTestCanvas canvas(c.right, c.bottom);
    EXPECT_TRUE(capture(ui_list_hwnd, canvas, L"list-window.png"));

}

TEST_F(TradeWindows, PostListingWhileBusyOnlyChangesTheStatusLine)
{
    open_list_with_lots();
    // Busy is raised only around the press; since the press is handled synchronously, the flag is
    // back to false before the checks run.
    ui_main.shell.busy = true;
    press(ui_list_hwnd, ui_list_post);
    ui_main.shell.busy = false;
    EXPECT_NE(ui_list_hwnd, nullptr);
    EXPECT_TRUE(IsWindow(ui_list_hwnd));
    EXPECT_EQ(status_line(), L"Already working");
    EXPECT_EQ(ui_pending_list_job, nullptr);
    EXPECT_TRUE(shown_notes.empty());
}

TEST_F(TradeWindows, TheListTileWithoutAWalletIsANote)
{
    // lParam is 0 here: the main window acts on the control ID alone.
    SendMessageW(ui_main.hwnd, WM_COMMAND, MAKEWPARAM(ui_ctl_list_tile, BN_CLICKED), 0);
    // No wallet is bound in this process, so the List tile shows this note instead of opening the
    // List window.
    EXPECT_NE(note_titled(L"List").find(L"Connect a Kelvo wallet first."), std::wstring::npos);
    EXPECT_EQ(ui_list_hwnd, nullptr);
    EXPECT_FALSE(ui_main.shell.busy);
}

// How many pixels of the cost card's value box are the cost line's green.
int green_pixels(const UiTestCanvas& canvas)
{
    // Counts only exact matches of the colour, over rows 406 to 431 and columns 36 to width minus
    // 37; the Buy test expects more than 20 for a quantity it can take and 0 otherwise.
    int n = 0;
    // The fourth card spans 364..442; its value box 36..R-36 x 406..432.
    for (int y = 406; y < 432 && y < canvas.h; ++y)
        for (int x = 36; x < canvas.w - 36; ++x)
            if (canvas.at(x, y) == RGB(0x38, 0xcc, 0x62)) ++n;
    return n;
}

TEST_F(TradeWindows, TheBuyWindowShowsItsListingAndAGreenCostOnlyForAQtyItCanTake)
{
    const TovaniListingRow a = listing('1', "live");
    ui_main.shell.book_rows = {a};
    ui_open_buy_window(a);
    ASSERT_NE(ui_buy_hwnd, nullptr);
    EXPECT_EQ(class_of(ui_buy_hwnd), L"OrvanetTovaniBuy");
    EXPECT_EQ(text_of(ui_buy_hwnd), L"Buy");
    RECT c{};
    GetClientRect(ui_buy_hwnd, &c);
    EXPECT_EQ(c.right, 640);
    // With a 640 by 560 client area and a 280-wide Post button, the button sits at left
    // (640-280)/2 = 180 and top 560-52 = 508.
    EXPECT_EQ(c.bottom, 560);
    HWND qty = GetDlgItem(ui_buy_hwnd, ui_buy_qty_edit);
    EXPECT_EQ(text_of(qty), L"1000");
    RECT post{};
    GetWindowRect(GetDlgItem(ui_buy_hwnd, ui_buy_post), &post);
    MapWindowPoints(nullptr, ui_buy_hwnd, reinterpret_cast<POINT*>(&post), 2);
    EXPECT_EQ(post.left, (640 - 280) / 2);
    EXPECT_EQ(post.top, 560 - 52);

    // 250 is within the listing's 1000 and should turn green; 1001 is more than the listing holds
    // and empty gives no quantity, and neither should. The one canvas is reused and each capture
    // overwrites it.
    SetWindowTextW(qty, L"250");
    UiTestCanvas canvas(c.right, c.bottom);
    ASSERT_TRUE(capture(ui_buy_hwnd, canvas, L"buy-window.png"));
    EXPECT_GT(green_pixels(canvas), 20);
    SetWindowTextW(qty, L"1001");
    ASSERT_TRUE(capture(ui_buy_hwnd, canvas, L"buy-window-over.png"));
    EXPECT_EQ(green_pixels(canvas), 0);
    SetWindowTextW(qty, L"");
    ASSERT_TRUE(capture(ui_buy_hwnd, canvas, L"buy-window-empty.png"));
    EXPECT_EQ(green_pixels(canvas), 0);
}

TEST_F(TradeWindows, PostOfferWhileBusyOnlyChangesTheStatusLine)
{
    const TovaniListingRow a = listing('1', "live");
    ui_main.shell.book_rows = {a};
    ui_open_buy_window(a);
    ASSERT_NE(ui_buy_hwnd, nullptr);
    ui_main.shell.busy = true;
    press(ui_buy_hwnd, ui_buy_post);
    ui_main.shell.busy = false;
    EXPECT_TRUE(IsWindow(ui_buy_hwnd));
    EXPECT_EQ(status_line(), L"Already working");
    EXPECT_EQ(ui_pending_buy_job, nullptr);
}

TEST_F(TradeWindows, PostOfferActsOnTheListingTheWindowOpenedFor)
{
    const TovaniListingRow a = listing('1', "live");
    const TovaniListingRow b = listing('2', "sold");
    ui_main.shell.book_rows = {a, b};
    ui_open_buy_window(a);
    ASSERT_NE(ui_buy_hwnd, nullptr);
    // Selecting another row afterwards changes nothing: a sold B would be refused.
    ui_main.shell.selected_txid = b.txid;
    // Refusing worker starts means the status line shows the start error once every earlier check
    // has passed, and no worker runs.
    ui_refuse_worker_starts_for_test(true);
    press(ui_buy_hwnd, ui_buy_post);
    ui_refuse_worker_starts_for_test(false);
    EXPECT_TRUE(shown_notes.empty());
    // The checks passed and the worker start was asked for; it could not start here.
    EXPECT_EQ(text_of(ui_main_control(ui_ctl_status)), L"error: could not start a worker");
    EXPECT_FALSE(ui_main.shell.busy);
    EXPECT_EQ(ui_pending_buy_job, nullptr);
}

TEST_F(TradeWindows, PostOfferOnAListingGoneFromTheBookIsANote)
{
    const TovaniListingRow a = listing('1', "live");
    ui_main.shell.book_rows = {a};
    ui_open_buy_window(a);
    ASSERT_NE(ui_buy_hwnd, nullptr);
    // The book is swapped for a different listing, so the one this window was opened for is no
    // longer in it.
    ui_main.shell.book_rows = {listing('2', "live")};
    press(ui_buy_hwnd, ui_buy_post);
    EXPECT_TRUE(IsWindow(ui_buy_hwnd));
    EXPECT_NE(note_titled(L"Buy").find(L"Pick a live listing."), std::wstring::npos);
}

// A complete request with a non-empty offer hex; one test clears the hex to reach the note.
UiOfferCancelRequest offer_request()
{
    UiOfferCancelRequest r;
    r.listing = std::string(64, '1');
    r.offer = std::string(64, '9');
    r.offer_hex = "0100";
    r.item = "KORN";
    r.qty = "100";
    r.pay_sats = 10000000;
    r.seller = "seller@tovani.test";
    return r;
}

// Presses a button of the offer-cancel window from another thread once it shows (the window
// runs its own loop on this one); the first time it also saves the window's picture.
std::thread press_offer_cancel(int id, bool screenshot, std::atomic<bool>& pressed)
{
    // The thread holds pressed by reference, so the caller joins it before the flag goes out of
    // scope.
    return std::thread([id, screenshot, &pressed] {
        HWND w = nullptr;
        // Polls for the window by class every 10 ms, up to 500 times (about five seconds); if none
        // shows, it returns without pressing and pressed stays false.
        for (int i = 0; i < 500 && !(w = FindWindowW(L"OrvanetTovaniOfferCancel", nullptr)); ++i) Sleep(10);
        if (!w) return;
        // Gives the window time to paint before it is copied.
        Sleep(400);
        if (screenshot) {
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the PNG writer is a COM object
            RECT c{};
            GetClientRect(w, &c);
            UiTestCanvas canvas(c.right, c.bottom);
            HDC dc = GetDC(w);
            BitBlt(canvas.dc, 0, 0, canvas.w, canvas.h, dc, 0, 0, SRCCOPY);
            ReleaseDC(w, dc);
            GdiFlush();
            ui_test_save_png(ui_test_screenshot_path(L"offer-cancel-window.png"), canvas.px, canvas.w, canvas.h);
            CoUninitialize();
        }
        // Posted rather than sent: the window's own loop runs on the test thread and takes the
        // click from its queue.
        PostMessageW(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        pressed = true;
    });
}

TEST_F(TradeWindows, TheOfferCancelWindowAnswersItsButtonAndFreesTheMainWindow)
{
    const UiOfferCancelRequest request = offer_request();
    std::atomic<bool> pressed{false};
    std::thread back = press_offer_cancel(ui_offer_cancel_back, true, pressed);
    // The call blocks in the window's own loop until a button arrives; Back makes it return false
    // and Confirm makes it return true.
    EXPECT_FALSE(ui_confirm_offer_cancel(request));
    back.join();
    EXPECT_TRUE(pressed);
    // After either answer the main window is enabled again and the window handle is cleared.
    EXPECT_TRUE(IsWindowEnabled(ui_main.hwnd));
    EXPECT_EQ(ui_offer_cancel_hwnd, nullptr);

    pressed = false;
    std::thread confirm = press_offer_cancel(ui_offer_cancel_confirm, false, pressed);
    EXPECT_TRUE(ui_confirm_offer_cancel(request));
    confirm.join();
    EXPECT_TRUE(IsWindowEnabled(ui_main.hwnd));
    EXPECT_FALSE(ui_main.shell.busy);
}

TEST_F(TradeWindows, AConfirmedOfferCancelAsksForItsWorker)
{
    std::atomic<bool> pressed{false};
    std::thread confirm = press_offer_cancel(ui_offer_cancel_confirm, false, pressed);
    ui_refuse_worker_starts_for_test(true);
    // Opens the confirm window; once the thread confirms it asks for a worker, which the refusal
    // turns into the status-line error.
    ui_start_offer_cancel(offer_request());
    ui_refuse_worker_starts_for_test(false);
    confirm.join();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(text_of(ui_main_control(ui_ctl_status)), L"error: could not start a worker");
    EXPECT_EQ(ui_pending_cancel_job, nullptr);
}

TEST_F(TradeWindows, AnOfferCancelWhileBusyOrWithoutItsHexStopsBeforeTheWindow)
{
    // The busy check comes before the window, so none is ever found.
    ui_main.shell.busy = true;
    ui_start_offer_cancel(offer_request());
    ui_main.shell.busy = false;
    EXPECT_EQ(status_line(), L"Already working");
    EXPECT_EQ(FindWindowW(L"OrvanetTovaniOfferCancel", nullptr), nullptr);

    UiOfferCancelRequest request = offer_request();
    // Without the offer's hex the request ends in a note and leaves the shell idle.
    request.offer_hex.clear();
    ui_start_offer_cancel(request);
    EXPECT_NE(note_titled(L"Cancel offer").find(L"Refresh the book, then cancel this offer."), std::wstring::npos);
    EXPECT_FALSE(ui_main.shell.busy);
}

TEST_F(TradeWindows, TheCancelTileWithoutASelectionIsANote)
{
    // With no listing selected, the Cancel tile shows this note and starts nothing.
    SendMessageW(ui_main.hwnd, WM_COMMAND, MAKEWPARAM(ui_ctl_cancel_tile, BN_CLICKED), 0);
    EXPECT_NE(note_titled(L"Cancel").find(L"Select a listing (yours to unlist, or one you offered on)."),
              std::wstring::npos);
    EXPECT_FALSE(ui_main.shell.busy);
}

}  // namespace
