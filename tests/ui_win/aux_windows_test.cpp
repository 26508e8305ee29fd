// The Help, Report, History and Chart windows, opened from the main window's commands in
// this process. Notes and opened addresses are recorded, not shown; every service points at a
// closed loopback port. Screenshots go to build/screenshots.
#include "base/held.h"
#include "base/test_seams.h"
#include "platform/test_seams.h"
#include "ui/chart_window.h"
#include "ui/help_window.h"
#include "ui/history_window.h"
#include "ui/kit_paint.h"
#include "ui/main_window.h"
#include "ui/model/help_page.h"
#include "ui/model/history_view.h"
#include "ui/model/test_seams.h"
#include "ui/model/texts.h"
#include "ui/model/theme.h"
#include "ui/model/worker_queue.h"
#include "ui/report_window.h"
#include "ui/start.h"
#include "ui/test_seams.h"
#include "ui/trade_windows.h"
#include "ui/win_text.h"
#include "main_env.h"
#include "win_env.h"

#include <gtest/gtest.h>

#include <commctrl.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

// Drives the main window's Help, Report, History and Chart commands as a user would, then checks
// the windows' state, texts, layout and pixels. SetUp installs hooks that capture notes, opened
// addresses and offer-cancel requests in shared vectors and pins the clock to fixed_now. It then
// opens the main window and waits until startup work has settled. hold_wallet fills the shared
// wallet state that the commands check, and post_history injects a finished history load so the
// History window opens without any network. TearDown destroys the main window, waits for workers,
// clears the queue and restores every hook, so no test leaks state into the next one.
constexpr int64_t fixed_now = 1800000000;
// Each note the windows raise is appended here as (title, text) in order; SetUp and the tests
// clear it before the step they check.
std::vector<std::pair<std::wstring, std::wstring>> notes;
std::vector<std::string> urls;
std::vector<UiOfferCancelRequest> cancels;

// Installed as the note hook in SetUp, so notes are captured instead of shown; the bool argument
// is ignored.
bool record_note(const std::wstring& title, const std::wstring& text, bool)
{
    notes.emplace_back(title, text);
    return false;
}
void record_url(const std::string& url)
{
    urls.push_back(url);
}
// Replaces ui_history_start_offer_cancel during a test, so a cancel request is captured here and
// no cancel is actually started.
void record_cancel(UiOfferCancelRequest r)
{
    cancels.push_back(std::move(r));
}
// Installed as the Unix clock, so the ages given to activity() are measured from the same instant
// the windows treat as now.
int64_t clock_now()
{
    return fixed_now;
}

// SendMessageW is synchronous, so the window's handler has already run when this returns; lParam 0
// means the message carries no control handle.
void command(HWND window, int id)
{
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
}

// Posted rather than sent, so the keys pass through the thread's message loop, where Esc can be
// turned into a dialog command. The pump delivers them. The key-up lParam sets a repeat count of 1
// and the previous-state and transition bits.
void press_key(HWND target, WPARAM key)
{
    PostMessageW(target, WM_KEYDOWN, key, 0);
    PostMessageW(target, WM_KEYUP, key, 0xC0000001);
    ui_test_pump_for(100);
}

// EnumThreadWindows visits only the top-level windows of this thread, so this counts the open
// Help, Report, History or Chart windows of a class.
int windows_of_class(const wchar_t* cls)
{
    struct Count {
        const wchar_t* cls;
        int n;
    } c{cls, 0};
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM lp) -> BOOL {
            auto* c = reinterpret_cast<Count*>(lp);
            wchar_t name[64] = {};
            GetClassNameW(w, name, 64);
            if (IsWindow(w) && wcscmp(name, c->cls) == 0) ++c->n;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&c));
    return c.n;
}

// The window's client area as it is on screen now, saved under the name.
bool screenshot(HWND hwnd, const std::wstring& name)
{
    // RDW_UPDATENOW paints synchronously, and the short pump lets any deferred painting finish.
    // The BitBlt that follows copies what is on screen, so the window must be unobscured.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ui_test_pump_for(150);
    RECT client{};
    GetClientRect(hwnd, &client);
    UiTestCanvas c(client.right, client.bottom);
    HDC dc = GetDC(hwnd);
    BitBlt(c.dc, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, dc);
    return ui_test_save_png(ui_test_screenshot_path(name), c.px, client.right, client.bottom);
}

std::wstring text_of(HWND window, int id)
{
    // Returns an empty string if the control is missing; text longer than 4095 characters is cut
    // off.
    wchar_t buf[4096] = {};
    GetWindowTextW(GetDlgItem(window, id), buf, 4096);
    return buf;
}

void hold_wallet(bool on)
{
    // All fields change under the state lock and are then published together, so readers never see
    // a half-set wallet; on=false clears them and sets the balance to -1.
    std::lock_guard<std::recursive_mutex> guard(ov_kelvo_state_lock);
    ov_kelvo_wallet_id = on ? "w-report" : "";
    ov_kelvo_hd = on;
    // A 64-character hex string, so the wallet looks loaded to the length checks.
    ov_kelvo_main_priv = on ? std::string(64, '1') : "";
    ov_kelvo_main_pub = on ? "02main" : "";
    ov_kelvo_main_address = on ? "1Main" : "";
    ov_kelvo_identity_pub = on ? "02identity" : "";
    ov_kelvo_paymail_alias = on ? "ann" : "";
    ov_kelvo_cached_balance = on ? 5000 : -1;
    ov_kelvo_held_view_publish();
}

// A negative age leaves ts at 0, marking an undated row such as the listing; otherwise ts is
// fixed_now - age. The txid repeats the fill character 64 times, so the 'b' row gets 64 'b's, for
// example. That lets a test rebuild the expected explorer address, while every row shares the 'f'
// listing.
TovaniActivityRow activity(const std::string& type, const std::string& side, int64_t age, int64_t sats, char fill)
{
    TovaniActivityRow r;
    r.type = type;
    r.side = side;
    r.txid = std::string(64, fill);
    r.listing = std::string(64, 'f');
    r.who = "ann";
    r.counterparty = side == "book" ? "" : "bob";
    r.qty = "1";
    r.sats = sats;
    r.name = "Pebble";
    r.ts = age < 0 ? 0 : fixed_now - age;
    return r;
}

// Fills of both sides at 30 minutes, 25 hours, 2 and 6 days, an open offer, a listing.
std::vector<TovaniActivityRow> history_fixture()
{
    // Indices matter to the tests: 0 is the 1.5 BSV sell at 30 minutes, 1 is the 2 BSV buy at 25
    // hours, 2 is the open offer and 5 is the undated listing. The chart counts the sells as in
    // (1.5 + 0.7) and the fill buys as out (2 + 0.3).
    std::vector<TovaniActivityRow> rows = {
        activity("tv_fill", "sell", 1800, 150000000, 'a'),
        activity("tv_fill", "buy", 25 * 3600, 200000000, 'b'),
        activity("tv_buy", "buy", 2 * 86400, 50000000, 'c'),
        activity("tv_fill", "sell", 2 * 86400, 70000000, 'd'),
        activity("tv_fill", "buy", 6 * 86400, 30000000, 'e'),
        activity("tv_list", "sell", -1, 0, '1'),
    };
    // Row 2 is the only row that the History window accepts as an open offer to cancel.
    rows[2].open_offer = true;
    return rows;
}

// Puts a history_loaded result on the worker queue as if a worker had finished. The main window
// picks it up while the thread pumps and opens History from these rows.
void post_history(std::vector<TovaniActivityRow> rows)
{
    UiWorkerResult r;
    r.message = ui_msg_history_loaded;
    r.history_rows = std::move(rows);
    ui_queue_post(std::move(r));
}

class AuxWindows : public ::testing::Test {
protected:
    // Runs once for the whole suite; every test in it shares that started application.
    static void SetUpTestSuite() { ASSERT_TRUE(ui_test_main_suite_start(L"zt_aux_windows_test")); }
    static void TearDownTestSuite() { ui_test_main_suite_end(); }
    // Hooks go in before the main window opens, so startup notes are captured as well. The wait
    // lasts until the shell is idle and no worker runs, since startup loads fail at the closed
    // port. The pump and the final clear then drop whatever startup reported.
    void SetUp() override
    {
        notes.clear();
        urls.clear();
        cancels.clear();
        ui_record_notes_for_test(record_note);
        ov_platform_record_urls_for_test(record_url);
        ov_kelvo_unix_clock_set_for_test(clock_now);
        ui_history_start_offer_cancel = record_cancel;
        ASSERT_NE(ui_test_open_main_window(), nullptr);
        ASSERT_TRUE(ui_test_pump_until([] { return !ui_main.shell.busy && ui_workers_running() == 0; }, 20000));
        ui_test_pump_for(50);
        notes.clear();
    }
    void TearDown() override
    {
        // The main window goes first, taking its owned windows with it. Only then are workers
        // awaited and the queue cleared, so that a late result cannot open a window in the next
        // test.
        if (ui_main.hwnd) DestroyWindow(ui_main.hwnd);  // its owned windows go with it
        ui_test_pump_until([] { return ui_workers_running() == 0; }, 20000);
        ui_main.hwnd = nullptr;
        hold_wallet(false);
        ui_queue_clear_for_test();
        ui_history_start_offer_cancel = ui_start_offer_cancel;
        ov_kelvo_unix_clock_set_for_test(nullptr);
        ov_platform_record_urls_for_test(nullptr);
        ui_record_notes_for_test(nullptr);
    }
};

TEST_F(AuxWindows, HelpOpensOnceSurvivesEscAndEndsItsLastCard68AboveTheBottom)
{
    command(ui_main.hwnd, ui_ctl_help);
    // The command opens Help synchronously, so the handle is already set here.
    HWND help = ui_help_hwnd;
    ASSERT_NE(help, nullptr);
    // With the main window in front, the second command must reuse the open Help window rather
    // than create another.
    SetForegroundWindow(ui_main.hwnd);
    command(ui_main.hwnd, ui_ctl_help);
    EXPECT_EQ(ui_help_hwnd, help);
    EXPECT_EQ(windows_of_class(ui_help_class), 1);
    wchar_t title[64] = {};
    GetWindowTextW(help, title, 64);
    EXPECT_STREQ(title, L"How Zelmar Tovani works");

    // Unlike Report, Help stays open on Esc.
    press_key(help, VK_ESCAPE);
    EXPECT_TRUE(IsWindow(help));

    // The page measured as the window measured it: the last card's bottom is 68 px above.
    HDC screen = GetDC(nullptr);
    // Measures with the same font and width as the window, so the heights match its own layout.
    HGDIOBJ old = SelectObject(screen, ui_font_text);
    std::vector<int> heights;
    for (const UiHelpSection& s : ui_help_sections) {
        const std::wstring body = utf8_to_wide(s.body);
        RECT r{0, 0, ui_help_measure_width, 0};
        // With DT_CALCRECT, nothing is drawn; the bottom of r grows to the wrapped height of the
        // body at that width.
        DrawTextW(screen, body.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        heights.push_back(r.bottom);
    }
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    RECT client{};
    GetClientRect(help, &client);
    EXPECT_EQ(client.right, 780);
    EXPECT_EQ(client.bottom, ui_help_client_height(heights));
    const auto cards = ui_help_cards(client.right, heights);
    EXPECT_EQ(client.bottom - cards.back().card.bottom, 68);
    RECT close{};
    GetWindowRect(GetDlgItem(help, ui_help_close_id), &close);
    // Converts the button's screen rectangle into Help client coordinates, treating the RECT as
    // two POINTs.
    MapWindowPoints(nullptr, help, reinterpret_cast<POINT*>(&close), 2);
    EXPECT_EQ(close.top, client.bottom - 52);
    // The 120-pixel button is centred in the 780-pixel client area: (780 - 120) / 2 = 330.
    EXPECT_EQ(close.left, (780 - 120) / 2);
    EXPECT_TRUE(screenshot(help, L"help.png"));

    // Close destroys the window and resets ui_help_hwnd to null.
    command(help, ui_help_close_id);
    EXPECT_FALSE(IsWindow(help));
    EXPECT_EQ(ui_help_hwnd, nullptr);
}

TEST_F(AuxWindows, ReportOpensWithoutAWalletAndRefusesOnSend)
{
    command(ui_main.hwnd, ui_ctl_report_tile);
    HWND report = ui_report_hwnd;
    ASSERT_NE(report, nullptr);
    // A second press with Report already open leaves exactly one Report window.
    command(ui_main.hwnd, ui_ctl_report_tile);
    EXPECT_EQ(windows_of_class(ui_report_class), 1);
    SetDlgItemTextW(report, ui_report_edit, L"The thumbnails load slowly.");
    // Without a wallet the send is refused by a note; the window and its text stay.
    command(report, ui_report_send);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].first, L"Report");
    EXPECT_EQ(notes[0].second, L"Connect Kelvo and publish a paymail first.");
    EXPECT_TRUE(IsWindow(report));
    EXPECT_TRUE(screenshot(report, L"report.png"));
    press_key(report, VK_ESCAPE);
    EXPECT_FALSE(IsWindow(report));  // the loop hands Esc to the window as IDCANCEL
}

TEST_F(AuxWindows, ReportBoundWithTextEndsAtTheKeysRequest)
{
    // With a wallet, a non-empty report gets past the checks and then stops where keys are
    // requested, which fails here.
    hold_wallet(true);
    command(ui_main.hwnd, ui_ctl_report_tile);
    HWND report = ui_report_hwnd;
    ASSERT_NE(report, nullptr);
    const std::wstring status_before = text_of(ui_main.hwnd, ui_ctl_status);
    const int workers_before = ui_workers_running();

    const struct {
        const wchar_t* text;
        const wchar_t* note;
    } cases[] = {
        {L"  \r\n\t \r\n", L"Write a report (max 2000 characters)."},
        {L"The thumbnails load slowly.", L"Connect Kelvo"},
    };
    // Each refusal must leave the window open with the typed text untouched, so the user can edit
    // and resend.
    for (const auto& c : cases) {
        notes.clear();
        // The first case holds only spaces, tabs and line breaks, which count as no report and
        // draw the length note.
        SetDlgItemTextW(report, ui_report_edit, c.text);
        command(report, ui_report_send);
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_EQ(notes[0].second, c.note);
        EXPECT_TRUE(IsWindow(report));
        EXPECT_EQ(text_of(report, ui_report_edit), c.text);
    }
    EXPECT_FALSE(ui_main.shell.busy);
    EXPECT_EQ(text_of(ui_main.hwnd, ui_ctl_status), status_before);
    // At most the startup count, since workers still running from startup may finish meanwhile; a
    // send must never add one.
    EXPECT_LE(ui_workers_running(), workers_before);
    notes.clear();
    // 1000 of these characters take 3000 UTF-8 bytes and are refused, while 2000 ASCII letters
    // pass next. So the 2000 limit is checked on UTF-8 bytes.
    SetDlgItemTextW(report, ui_report_edit, std::wstring(1000, L'\x4e2d').c_str());  // 3,000 UTF-8 bytes
    command(report, ui_report_send);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].second, L"Write a report (max 2000 characters).");
    SetDlgItemTextW(report, ui_report_edit, std::wstring(2000, L'a').c_str());
    notes.clear();
    command(report, ui_report_send);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].second, L"Connect Kelvo");
    command(report, ui_report_close);
    EXPECT_EQ(ui_report_hwnd, nullptr);
}

TEST_F(AuxWindows, HistoryTileWithoutAWalletRefuses)
{
    // Without a wallet the tile only raises a note: no load starts and the shell stays idle.
    command(ui_main.hwnd, ui_ctl_history_tile);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].first, L"History");
    EXPECT_EQ(notes[0].second, L"Connect a Kelvo wallet first.");
    EXPECT_EQ(ui_history_hwnd, nullptr);
    EXPECT_FALSE(ui_main.shell.busy);
}

// With a wallet the tile starts the history worker: busy, the tile waits; the engine's load
// fails at the closed port, so the note tells and no window opens.
TEST_F(AuxWindows, HistoryTileLoadsOnAWorker)
{
    // The command handler marks the shell busy before returning, so these checks see the load as
    // it starts.
    hold_wallet(true);
    command(ui_main.hwnd, ui_ctl_history_tile);
    EXPECT_TRUE(ui_main.shell.busy);
    EXPECT_EQ(ui_main.shell.busy_action, UiShellAction::history_load);
    EXPECT_EQ(ui_main.shell.busy_button, ui_ctl_history_tile);
    // rfind(..., 0) == 0 is a prefix test, because the texts carry animated dots after the word.
    EXPECT_EQ(text_of(ui_main.hwnd, ui_ctl_history_tile).rfind(L"Wait", 0), 0u);
    EXPECT_EQ(text_of(ui_main.hwnd, ui_ctl_status).rfind(L"Loading your Zelmar Tovani history", 0), 0u);
    // The worker's load fails at the closed port, and its result arrives as a note while the
    // thread pumps.
    ASSERT_TRUE(ui_test_pump_until([] { return !notes.empty(); }, 20000));
    EXPECT_EQ(notes[0].first, L"History");
    EXPECT_EQ(notes[0].second.rfind(L"error:", 0), 0u);
    EXPECT_EQ(ui_history_hwnd, nullptr);
    // Another action may be busy by now; only a history load still being marked busy would fail
    // this check.
    EXPECT_FALSE(ui_main.shell.busy_action == UiShellAction::history_load && ui_main.shell.busy);
    EXPECT_EQ(text_of(ui_main.hwnd, ui_ctl_history_tile), L"History");
}

class HistoryWindow : public AuxWindows {
protected:
    // Opens History straight from rows, with no wallet and no worker; it returns null if no window
    // shows up within 5 s, which the callers' ASSERT_NE catches.
    HWND open_with(std::vector<TovaniActivityRow> rows)
    {
        post_history(std::move(rows));
        ui_test_pump_until([] { return ui_history_hwnd != nullptr; }, 5000);
        return ui_history_hwnd;
    }
    // An item of -1 applies the state to every row, and state 0 clears selection and focus.
    static void select(HWND list, int item)
    {
        LVITEMW it{};
        it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        it.state = item < 0 ? 0 : LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, item < 0 ? static_cast<WPARAM>(-1) : item, reinterpret_cast<LPARAM>(&it));
    }
    // A cell longer than 255 characters comes back cut off.
    static std::wstring cell(HWND list, int item, int sub)
    {
        wchar_t buf[256] = {};
        LVITEMW it{};
        it.iSubItem = sub;
        it.pszText = buf;
        it.cchTextMax = 256;
        SendMessageW(list, LVM_GETITEMTEXTW, item, reinterpret_cast<LPARAM>(&it));
        return buf;
    }
};

TEST_F(HistoryWindow, ShowsTheLoadedRowsInEightColumns)
{
    const auto rows = history_fixture();
    // Also shows that rows arriving on the queue need no wallet to open the window.
    HWND history = open_with(rows);
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(text_of(ui_main.hwnd, ui_ctl_status).rfind(L"History loaded", 0), 0u);  // dots animate
    HWND list = GetDlgItem(history, ui_history_list);
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    EXPECT_EQ(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0), 8);
    const wchar_t* titles[] = {L"When", L"Side", L"Action", L"Name", L"Qty", L"BSV", L"Who", L"Txid"};
    const int widths[] = {130, 60, 120, 120, 60, 90, 160, 160};
    for (int i = 0; i < 8; ++i) {
        wchar_t buf[32] = {};
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.pszText = buf;
        col.cchTextMax = 32;
        SendMessageW(list, LVM_GETCOLUMNW, i, reinterpret_cast<LPARAM>(&col));
        EXPECT_STREQ(buf, titles[i]);
        EXPECT_EQ(col.cx, widths[i]);
    }
    ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), static_cast<LRESULT>(rows.size()));
    // Every cell must equal the formatter's text for its row, with local time, so the list adds no
    // formatting of its own.
    for (size_t i = 0; i < rows.size(); ++i) {
        const UiHistoryRowTexts t = ui_history_row_texts(rows[i], ui_local_time_text);
        const std::string* cells[] = {&t.when, &t.side, &t.action, &t.name, &t.qty, &t.bsv, &t.who, &t.txid};
        for (int c = 0; c < 8; ++c) EXPECT_EQ(cell(list, static_cast<int>(i), c), utf8_to_wide(*cells[c]));
    }
    EXPECT_EQ(cell(list, 0, 2), L"Sold");
    EXPECT_EQ(cell(list, 1, 2), L"Bought");
    // The undated listing (ts 0, 0 sats) shows "-" for both its time and its amount.
    EXPECT_EQ(cell(list, 5, 0), L"-");
    EXPECT_EQ(cell(list, 5, 5), L"-");
    EXPECT_EQ(cell(list, 0, 6), L"ann / bob");
    EXPECT_TRUE(screenshot(history, L"history.png"));
}

// A press of the tile while the window is open only raises it: no new load.
TEST_F(HistoryWindow, TheTileRaisesAnOpenWindow)
{
    HWND history = open_with(history_fixture());
    ASSERT_NE(history, nullptr);
    // The wallet is set only now, so a new load would be possible; the press must still just raise
    // the open window.
    hold_wallet(true);
    command(ui_main.hwnd, ui_ctl_history_tile);
    EXPECT_FALSE(ui_main.shell.busy);
    EXPECT_EQ(ui_history_hwnd, history);
    EXPECT_EQ(windows_of_class(ui_history_class), 1);
    EXPECT_TRUE(notes.empty());
}

TEST_F(HistoryWindow, OpenOnChainAndCancelOffer)
{
    HWND history = open_with(history_fixture());
    ASSERT_NE(history, nullptr);
    HWND list = GetDlgItem(history, ui_history_list);
    // With nothing selected, both actions answer with notes and open nothing.
    command(history, ui_history_open_chain);
    command(history, ui_history_cancel_offer);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0], std::make_pair(std::wstring(L"History"), std::wstring(L"Pick a row.")));
    EXPECT_EQ(notes[1].second, L"Pick an open offer to cancel.");
    EXPECT_TRUE(urls.empty());

    // Row 1 holds the 25-hour buy whose txid is 64 'b's, so the address ends in that txid.
    select(list, 1);
    command(history, ui_history_open_chain);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0], std::string(ui_explorer_base) + "/tx/" + std::string(64, 'b'));
    NMITEMACTIVATE dbl{};
    dbl.hdr.hwndFrom = list;
    dbl.hdr.idFrom = ui_history_list;
    dbl.hdr.code = NM_DBLCLK;
    dbl.iItem = 1;
    // A double-click on a row opens the same address as the button.
    SendMessageW(history, WM_NOTIFY, ui_history_list, reinterpret_cast<LPARAM>(&dbl));
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[1], urls[0]);

    notes.clear();
    // Row 1 is still selected, and a fill is not an open offer, so the cancel is refused without a
    // request.
    command(history, ui_history_cancel_offer);  // a fill: closed
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].second, L"That row is not an open offer of yours.");
    EXPECT_TRUE(cancels.empty());

    // The offer's hex comes from the loaded book: the listing's row, the offer by its txid.
    TovaniListingRow listing;
    // The listing matches the fixture's 'f' listing, and both offers carry row 2's 'c' txid. The
    // request must take the hex of the later one.
    listing.txid = std::string(64, 'f');
    TovaniOffer stale, offer;
    stale.txid = offer.txid = std::string(64, 'c');
    stale.offer = "00";
    offer.offer = "0100beef";
    listing.offers = {stale, offer};
    ui_main.shell.book_rows = {listing};
    select(list, 2);
    // While another action runs the cancel is refused before the window closes.
    ui_main.shell.busy = true;
    notes.clear();
    command(history, ui_history_cancel_offer);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].second, L"Already working...");
    EXPECT_TRUE(IsWindow(history));
    EXPECT_TRUE(cancels.empty());
    ui_main.shell.busy = false;
    // With the shell idle, the window closes and the request goes to the hook; its sats, seller
    // and item come from row 2 itself.
    command(history, ui_history_cancel_offer);
    EXPECT_FALSE(IsWindow(history));
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].offer, std::string(64, 'c'));
    EXPECT_EQ(cancels[0].listing, std::string(64, 'f'));
    EXPECT_EQ(cancels[0].offer_hex, "0100beef");  // the last match
    EXPECT_EQ(cancels[0].pay_sats, 50000000);
    EXPECT_EQ(cancels[0].seller, "bob");
    EXPECT_EQ(cancels[0].item, "Pebble");
}

TEST_F(HistoryWindow, ChartSummaryPlotsAndRanges)
{
    HWND history = open_with(history_fixture());
    ASSERT_NE(history, nullptr);
    // The chart is built from the rows already loaded in History.
    command(history, ui_history_chart);
    HWND chart = ui_chart_hwnd;
    ASSERT_NE(chart, nullptr);
    command(history, ui_history_chart);
    EXPECT_EQ(windows_of_class(ui_chart_class), 1);
    // The chart keeps its own data, so it stays open after History is gone.
    DestroyWindow(history);  // the chart stays
    ASSERT_TRUE(IsWindow(chart));

    // All: in 1.5 + 0.7, out 2 + 0.3.
    EXPECT_EQ(text_of(chart, ui_chart_summary),
              L"In  2.20000000 BSV     Out  2.30000000 BSV     Gross  -0.10000000 BSV");
    EXPECT_TRUE(screenshot(chart, L"chart-all-line.png"));
    HWND mode = GetDlgItem(chart, ui_chart_mode_combo);
    HWND range = GetDlgItem(chart, ui_chart_range_combo);
    // Mode index 1 switches the chart to bars; index 0 below returns it to a line, which the state
    // check confirms later.
    SendMessageW(mode, CB_SETCURSEL, 1, 0);
    SendMessageW(chart, WM_COMMAND, MAKEWPARAM(ui_chart_mode_combo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(mode));
    EXPECT_TRUE(screenshot(chart, L"chart-all-bar.png"));

    // 24 hours: only the fill of 30 minutes ago.
    SendMessageW(range, CB_SETCURSEL, ui_chart_24h, 0);
    SendMessageW(chart, WM_COMMAND, MAKEWPARAM(ui_chart_range_combo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(range));
    EXPECT_EQ(text_of(chart, ui_chart_summary),
              L"In  1.50000000 BSV     Out  0.00000000 BSV     Gross  1.50000000 BSV");
    EXPECT_TRUE(screenshot(chart, L"chart-24h-bar.png"));
    SendMessageW(mode, CB_SETCURSEL, 0, 0);
    SendMessageW(chart, WM_COMMAND, MAKEWPARAM(ui_chart_mode_combo, CBN_SELCHANGE), reinterpret_cast<LPARAM>(mode));
    EXPECT_TRUE(screenshot(chart, L"chart-24h-line.png"));

    // The plot's pixels: the 30-minute fill's bin (23, the last) reaches the top in the accent;
    // bin 0 stays on the baseline.
    HWND plot = GetDlgItem(chart, ui_chart_plot);
    RECT pr{};
    GetClientRect(plot, &pr);
    UiTestCanvas c(pr.right, pr.bottom);
    // The window keeps its chart state behind GWLP_USERDATA. The copy turns on bars for drawing
    // without changing the window's own state.
    const UiChartData* state = reinterpret_cast<UiChartData*>(GetWindowLongPtrW(chart, GWLP_USERDATA));
    ASSERT_NE(state, nullptr);
    // The 24-hour range gives 24 bins; the 1800-second-old fill falls in the last one, index 23.
    ASSERT_EQ(state->in.size(), 24u);
    EXPECT_FALSE(state->bars);
    UiChartData bars = *state;
    bars.bars = true;
    ui_draw_chart(c.dc, pr, &bars);
    const UiChartGeometry g = ui_chart_geometry(UiRect{0, 0, pr.right, pr.bottom}, bars);
    ASSERT_TRUE(g.plot);
    ASSERT_EQ(g.bars.size(), 24u);
    // As the largest bin, bin 23 reaches the top of the plot area; its pixel just inside the top
    // is checked for the accent colour.
    const UiRect top_bar = g.bars[23].in;
    EXPECT_EQ(top_bar.top, g.area.top);
    const COLORREF accent = ui_pal(ui_slot_accent);
    EXPECT_EQ(c.at((top_bar.left + top_bar.right) / 2, top_bar.top + 1), accent);
    EXPECT_EQ(g.bars[0].in.top, g.area.bottom);
    // Bin 0 holds nothing, so its bar sits at the baseline and no accent shows 2 pixels above it.
    EXPECT_NE(c.at(g.bars[0].in.left, g.area.bottom - 2), accent);
    // Close destroys the chart and resets ui_chart_hwnd to null.
    command(chart, ui_chart_close);
    EXPECT_EQ(ui_chart_hwnd, nullptr);
}

}  // namespace
