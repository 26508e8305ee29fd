// The Complete window in this process, over the real main window, with offers whose explorer
// checks are injected: the cards it shows, its size, scrolling and clicks, and what its
// Complete button does (a note, the confirm note, the refusals after it, the fill's start).
// Every service points at a closed loopback port and no wallet is bound, so nothing leaves
// the machine. Screenshots go to build/screenshots.
#include "base/held.h"
#include "base/held_view.h"
#include "ui/main_window.h"
#include "ui/model/note.h"
#include "ui/model/test_seams.h"
#include "ui/model/worker_queue.h"
#include "ui/test_seams.h"
#include "ui/trade_windows.h"
#include "main_env.h"
#include "win_env.h"

#include <gtest/gtest.h>

#include <objbase.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The key held as the wallet's identity and set as every listing's pubkey, so the rows built below
// count as the user's own listings.
const std::string user_key = "02" + std::string(64, 'e');

// One note the window raised, recorded by the test hook instead of shown on screen; confirm marks
// a question that expects a yes or no.
struct ShownNote {
    std::wstring title, text;
    bool confirm = false;
};
std::vector<ShownNote> notes;
bool confirm_answer = false;  // what the user answers a confirm note

// Installed as the note hook in SetUp. It returns true only for a confirm note while
// confirm_answer is set, so plain notes and declined questions both read as false.
bool record_note(const std::wstring& title, const std::wstring& text, bool confirm)
{
    notes.push_back({title, text, confirm});
    return confirm && confirm_answer;
}

std::wstring text_of(HWND w)
{
    // Text longer than 511 characters is cut off, which is enough for the titles and labels
    // compared here.
    wchar_t buf[512] = {};
    GetWindowTextW(w, buf, 512);
    return buf;
}

std::wstring class_of(HWND w)
{
    wchar_t buf[64] = {};
    GetClassNameW(w, buf, 64);
    return buf;
}

std::wstring status_line()
{
    // Trailing dots are dropped, so a status such as "Already working..." compares equal to
    // "Already working".
    std::wstring text = text_of(ui_main_control(ui_ctl_status));
    while (!text.empty() && text.back() == L'.') text.pop_back();
    return text;
}

void press(HWND window, int id)
{
    // Sends the same WM_COMMAND a real click delivers to the parent: BN_CLICKED with the button's
    // own handle in lParam.
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

bool capture(HWND w, const std::wstring& name)
{
    // Forces a synchronous repaint of the window and its children, then pumps 300 ms so that late
    // paints land before the copy.
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ui_test_pump_for(300);
    RECT c{};
    GetClientRect(w, &c);
    UiTestCanvas canvas(c.right, c.bottom);
    HDC screen = GetDC(w);
    const BOOL ok = BitBlt(canvas.dc, 0, 0, canvas.w, canvas.h, screen, 0, 0, SRCCOPY);
    ReleaseDC(w, screen);
    // Flushes batched GDI work so the canvas pixels are complete before they are written out. The
    // result is false if either the blit or the PNG save fails.
    GdiFlush();
    return ok && ui_test_save_png(ui_test_screenshot_path(name), canvas.px, canvas.w, canvas.h);
}

// The txid and the offer bytes both repeat fill, so the first hex character equals fill;
// injected_checks decides on that character alone.
TovaniOffer offer(char fill, const std::string& handle, const std::string& qty, int64_t pay, size_t hex_chars)
{
    TovaniOffer o;
    o.txid = std::string(64, fill);
    o.handle = handle;
    o.qty = qty;
    o.pay_sats = pay;
    o.buyer_ord = "1BuyerOrdinalsAddress";
    o.offer = std::string(hex_chars, fill);
    return o;
}

TovaniListingRow own_listing(char fill, const std::string& name, std::vector<TovaniOffer> offers)
{
    // Every field except txid, name and offers is fixed. A price of 100000000 sats shows as
    // 1.00000000 BSV, and an empty name gives an empty symbol, so that card's title is the origin
    // instead.
    TovaniListingRow row;
    row.txid = std::string(64, fill);
    row.origin = std::string(64, 'c') + "_0";
    row.kind = "bsv21";
    row.utxo = std::string(64, 'd') + "_1";
    row.qty = "1000";
    row.price_sats = 100000000;
    row.status = "live";
    row.pubkey = user_key;
    row.name = name;
    row.sym = name.empty() ? "" : "KRN";
    row.offers = std::move(offers);
    return row;
}

// Four cards (an offer on another lot and one whose buyer spent the coins are left out).
std::vector<TovaniListingRow> book_of_four()
{
    // The checks drop 'x', which does not spend its listing, and 's', which has status 2. This
    // leaves the cards a, b, c and d as rows 0 to 3. Offer b has no handle and 79 hex characters,
    // and its card shows "(buyer)" with no signed bytes.
    return {own_listing('1', "Korn", {offer('a', "bruno", "250", 25000000, 300), offer('b', "", "100", 10000000, 79),
                                      offer('x', "mallory", "5", 1, 300)}),
            own_listing('2', "", {offer('c', "carla", "1", 90000, 300), offer('d', "dora", "1000", 100000000, 300),
                                  offer('s', "sam", "3", 3, 300)})};
}

// The wallet snapshot the window thread reads the user's key from; "" for none.
void hold_key(const std::string& key)
{
    // Every field is written under the state lock and published last, so the window thread never
    // reads a half-set wallet. An empty key clears all of them, which the tile reads as no wallet.
    std::lock_guard<std::recursive_mutex> guard(ov_kelvo_state_lock);
    ov_kelvo_wallet_id = key.empty() ? "" : "w-complete";
    ov_kelvo_hd = !key.empty();
    ov_kelvo_main_priv = key.empty() ? "" : std::string(64, '1');
    ov_kelvo_main_pub = key.empty() ? "" : "02main";
    ov_kelvo_main_address = key.empty() ? "" : "1Main";
    ov_kelvo_identity_pub = key;
    ov_kelvo_held_view_publish();
}

UiOfferChecks injected_checks()
{
    UiOfferChecks checks;
    // A first hex character of 'x' fails the spend check. A first character of 's' gets status 2,
    // and every other offer gets 1.
    checks.spends_listing = [](const std::string& hex, const std::string&) { return hex[0] != 'x'; };
    checks.status = [](const std::string& hex) { return hex[0] == 's' ? 2u : 1u; };
    return checks;
}

class CompleteWindow : public ::testing::Test {
protected:
    // One process-wide start per suite. The main window itself is opened and closed around each
    // test.
    static void SetUpTestSuite() { ASSERT_TRUE(ui_test_main_suite_start(L"zt_complete_window_test")); }
    static void TearDownTestSuite() { ui_test_main_suite_end(); }
    void SetUp() override
    {
        notes.clear();
        confirm_answer = false;
        // The key and the note hook are in place before the main window opens, so its first load
        // sees the wallet and records any note.
        hold_key(user_key);
        ui_record_notes_for_test(record_note);
        ASSERT_NE(ui_test_open_main_window(), nullptr);
        // Waits out the startup load and its workers so that they do not race the test's own
        // messages.
        ASSERT_TRUE(ui_test_pump_until([] { return !ui_main.shell.busy && ui_workers_running() == 0; }, 20000));
        ui_test_pump_for(50);
    }
    void TearDown() override
    {
        ui_record_notes_for_test(nullptr);
        // A Complete window still open is destroyed before its owner, the main window, is closed.
        if (ui_complete_hwnd) DestroyWindow(ui_complete_hwnd);
        ui_test_close_main_window();
        hold_key("");
    }
    // The cards the tile's worker would hand over for this book, delivered as it delivers them.
    HWND open_over(const std::vector<TovaniListingRow>& book)
    {
        // book_rows must match the cards because the Complete button checks the selected listing
        // against it again, as the last listing test shows.
        ui_main.shell.book_rows = book;
        UiWorkerResult r;
        r.message = ui_msg_complete_checked;
        r.complete_rows = ui_build_complete_rows(book, user_key, injected_checks()).rows;
        ui_queue_post(std::move(r));
        EXPECT_TRUE(ui_test_pump_until([] { return ui_complete_hwnd != nullptr; }, 5000));
        return ui_complete_hwnd;
    }
    static const UiCompleteState& state_of(HWND w)
    {
        // The window keeps its state behind GWLP_USERDATA. The reference stays valid only while
        // the window lives, and it shows selection and scroll right after each message.
        return *reinterpret_cast<const UiCompleteState*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    }
};

TEST_F(CompleteWindow, ShowsTheCheckedOffersAsCardsAndScrollsWithinTheContent)
{
    HWND w = open_over(book_of_four());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(class_of(w), L"OrvanetTovaniComplete");
    EXPECT_EQ(text_of(w), L"Complete");
    EXPECT_EQ(GetWindow(w, GW_OWNER), ui_main.hwnd);
    RECT c{};
    GetClientRect(w, &c);
    EXPECT_EQ(c.right, ui_complete_client_width);
    EXPECT_EQ(c.bottom, 688);  // four cards: content 912, clamped to 560 + 128
    const UiCompleteState& state = state_of(w);
    ASSERT_EQ(state.rows.size(), 4u);
    EXPECT_EQ(state.rows[0].buyer_text, "bruno");
    EXPECT_EQ(state.rows[1].buyer_text, "(buyer)");
    EXPECT_FALSE(state.rows[1].has_signed_bytes);
    EXPECT_EQ(state.rows[2].title, std::string(64, 'c') + "_0");
    EXPECT_EQ(state.rows[3].pay_text, "1.00000000 BSV");
    EXPECT_EQ(state.selected, 0);
    EXPECT_EQ(state.content_height, 912);
    EXPECT_EQ(status_line(), L"Pick an offer and press Complete");
    RECT button{};
    GetWindowRect(GetDlgItem(w, ui_complete_button), &button);
    MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&button), 2);
    // The button is centred in the 760-wide client, so its left edge is (760 - 280) / 2 = 240 and
    // its top is 54 above the 688 bottom.
    EXPECT_EQ(button.left, (760 - 280) / 2);
    EXPECT_EQ(button.top, 688 - 54);
    EXPECT_TRUE(capture(w, L"complete-window.png"));

    // The page is 560: the view stops at 912 - 560 = 352 and at 0.
    SendMessageW(w, WM_VSCROLL, SB_LINEDOWN, 0);
    // One line down moves the view 40.
    EXPECT_EQ(state.scroll, 40);
    SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    // One wheel notch down scrolls as far as one line: 40 + 40 = 80.
    EXPECT_EQ(state.scroll, 80);
    for (int i = 0; i < 3; ++i) SendMessageW(w, WM_VSCROLL, SB_PAGEDOWN, 0);
    // The first page takes 80 + 560 = 640, which clamps to 352, and the other two pages stay
    // there.
    EXPECT_EQ(state.scroll, 352);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_POS;
    GetScrollInfo(w, SB_VERT, &si);
    EXPECT_EQ(si.nPos, 352);
    EXPECT_TRUE(capture(w, L"complete-window-scrolled.png"));
    SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
    // One notch up gives 352 - 40 = 312, and three pages up clamp at 0.
    EXPECT_EQ(state.scroll, 312);
    for (int i = 0; i < 3; ++i) SendMessageW(w, WM_VSCROLL, SB_PAGEUP, 0);
    EXPECT_EQ(state.scroll, 0);
}

TEST_F(CompleteWindow, AClickSelectsTheCardUnderItAndCompleteAsksFirst)
{
    HWND w = open_over(book_of_four());
    ASSERT_NE(w, nullptr);
    const UiCompleteState& state = state_of(w);
    // Card 2 spans 294 .. 502 at scroll 0; the header and the gap between cards select nothing.
    SendMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(100, 290));
    EXPECT_EQ(state.selected, 0);
    SendMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(100, 40));
    EXPECT_EQ(state.selected, 0);
    // Here y 300 is inside card 2's span of 294 to 502, so the selection moves to index 1.
    SendMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(100, 300));
    EXPECT_EQ(state.selected, 1);
    // Card 2 is offer b with no signed bytes, so the button raises a plain note without asking to
    // confirm.
    press(w, ui_complete_button);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, L"That offer has no signed bytes. Ask the buyer to post again.");
    EXPECT_FALSE(notes[0].confirm);

    SendMessageW(w, WM_VSCROLL, SB_PAGEDOWN, 0);  // 352: card 4 now spans 742 - 352 = 390 .. 598
    // Here y 500 lies within 390 to 598, so the click selects card 4, index 3.
    SendMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(400, 500));
    EXPECT_EQ(state.selected, 3);
    press(w, ui_complete_button);  // declined
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[1].title, L"Complete");
    EXPECT_EQ(notes[1].text, L"Sign the reserved lot and finish this sale?");
    EXPECT_TRUE(notes[1].confirm);
    EXPECT_EQ(ui_complete_hwnd, w);
    EXPECT_FALSE(ui_main.shell.busy);
    // A declined confirm leaves no fill job queued.
    EXPECT_EQ(ui_pending_fill_job, nullptr);
}

// From another thread (the confirm note runs its own loop on this one): once the note shows,
// saves its picture, reads its confirm button's label and presses Cancel.
std::thread decline_note(std::wstring& label, std::atomic<bool>& pressed)
{
    return std::thread([&label, &pressed] {
        HWND note = nullptr;
        // Polls up to 500 times at 10 ms, about 5 s. If no note appears the thread returns,
        // pressed stays false and the test fails.
        for (int i = 0; i < 500 && !(note = FindWindowW(L"OrvanetTovaniNote", nullptr)); ++i) Sleep(10);
        if (!note) return;
        // Gives the note time to paint before its picture is taken.
        Sleep(400);
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the PNG writer is a COM object
        RECT c{};
        GetClientRect(note, &c);
        UiTestCanvas canvas(c.right, c.bottom);
        HDC dc = GetDC(note);
        BitBlt(canvas.dc, 0, 0, canvas.w, canvas.h, dc, 0, 0, SRCCOPY);
        ReleaseDC(note, dc);
        GdiFlush();
        ui_test_save_png(ui_test_screenshot_path(L"complete-confirm-note.png"), canvas.px, canvas.w, canvas.h);
        CoUninitialize();
        label = text_of(GetDlgItem(note, ui_id_note_confirm));
        // The Cancel click is posted, not sent, so this thread does not wait on the note's own
        // loop, and pressed is set only after the post.
        PostMessageW(note, WM_COMMAND, MAKEWPARAM(ui_id_note_close, BN_CLICKED), 0);
        pressed = true;
    });
}

TEST_F(CompleteWindow, TheConfirmNoteAsksWithACompleteButtonAndCancelKeepsTheWindow)
{
    HWND w = open_over(book_of_four());
    ASSERT_NE(w, nullptr);
    // With the hook removed the real confirm note is shown, and that is the window the helper
    // thread looks for.
    ui_record_notes_for_test(nullptr);
    std::wstring label;
    std::atomic<bool> pressed{false};
    std::thread user = decline_note(label, pressed);
    // The press returns only after the note's loop ends with the helper's Cancel.
    press(w, ui_complete_button);
    user.join();
    EXPECT_TRUE(pressed);
    EXPECT_EQ(label, L"Complete");
    EXPECT_EQ(ui_complete_hwnd, w);
    // The main window is enabled again once the note has closed.
    EXPECT_TRUE(IsWindowEnabled(ui_main.hwnd));
    EXPECT_FALSE(ui_main.shell.busy);
    EXPECT_EQ(ui_pending_fill_job, nullptr);
}

TEST_F(CompleteWindow, AConfirmedCardClosesTheWindowAndAsksForTheFillWorker)
{
    HWND w = open_over(book_of_four());
    ASSERT_NE(w, nullptr);
    confirm_answer = true;
    // Worker starts are refused so that the confirmed fill stops at its start request.
    ui_refuse_worker_starts_for_test(true);
    // A double click both selects the card and completes it; here it stops at the no-signed-bytes
    // note.
    SendMessageW(w, WM_LBUTTONDBLCLK, 0, MAKELPARAM(400, 300));  // card 2: no signed bytes
    EXPECT_EQ(ui_complete_hwnd, w);
    // Here y 100 is card 1 (offer a), so the confirm is answered yes and the window closes.
    SendMessageW(w, WM_LBUTTONDBLCLK, 0, MAKELPARAM(400, 100));  // card 1
    ui_refuse_worker_starts_for_test(false);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].text, L"That offer has no signed bytes. Ask the buyer to post again.");
    EXPECT_TRUE(notes[1].confirm);
    EXPECT_EQ(ui_complete_hwnd, nullptr);
    EXPECT_FALSE(IsWindow(w));
    // The checks passed and the worker start was asked for; it could not start here.
    EXPECT_EQ(text_of(ui_main_control(ui_ctl_status)), L"error: could not start a worker");
    EXPECT_FALSE(ui_main.shell.busy);
    EXPECT_EQ(ui_pending_fill_job, nullptr);
}

TEST_F(CompleteWindow, AfterTheConfirmABusyOrClosedListingStopsTheFill)
{
    HWND w = open_over(book_of_four());
    ASSERT_NE(w, nullptr);
    confirm_answer = true;
    // The press is synchronous, so the busy flag only needs to be set around it. The fill is
    // refused with the status line and the window stays.
    ui_main.shell.busy = true;
    press(w, ui_complete_button);
    ui_main.shell.busy = false;
    EXPECT_EQ(status_line(), L"Already working");
    EXPECT_EQ(ui_complete_hwnd, w);
    EXPECT_EQ(ui_pending_fill_job, nullptr);

    struct Case {
        const char* name;
        void (*change)(TovaniListingRow&);
    };
    // Each case changes the first listing, which holds the selected offer a, in the book that the
    // button checks again.
    const Case cases[] = {
        {"sold meanwhile", [](TovaniListingRow& r) { r.status = "sold"; }},
        {"someone else's", [](TovaniListingRow& r) { r.pubkey = "03" + std::string(64, 'f'); }},
        {"gone from the book", [](TovaniListingRow& r) { r.txid = std::string(64, '9'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        notes.clear();
        std::vector<TovaniListingRow> book = book_of_four();
        c.change(book[0]);
        ui_main.shell.book_rows = book;
        press(w, ui_complete_button);
        // The confirm note comes first and the refusal second, so the listing is checked only
        // after the user says yes.
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[1].title, L"Complete");
        EXPECT_EQ(notes[1].text, L"That listing is already closed.");
        EXPECT_EQ(ui_complete_hwnd, w);
        EXPECT_FALSE(ui_main.shell.busy);
        EXPECT_EQ(ui_pending_fill_job, nullptr);
    }
}

TEST_F(CompleteWindow, WithoutOffersOneNoneYetCardThatCannotBePicked)
{
    // A listing with no offers yields one placeholder card with nothing selected, in a 408-tall
    // client.
    HWND w = open_over({own_listing('1', "Korn", {})});
    ASSERT_NE(w, nullptr);
    const UiCompleteState& state = state_of(w);
    ASSERT_EQ(state.rows.size(), 1u);
    EXPECT_TRUE(state.rows[0].placeholder);
    EXPECT_EQ(state.selected, -1);
    RECT c{};
    GetClientRect(w, &c);
    EXPECT_EQ(c.right, ui_complete_client_width);
    EXPECT_EQ(c.bottom, 408);
    // Neither a click nor the wheel changes anything: the selection stays at -1 and the scroll at
    // 0.
    SendMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(100, 100));
    EXPECT_EQ(state.selected, -1);
    SendMessageW(w, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), 0);
    EXPECT_EQ(state.scroll, 0);
    EXPECT_TRUE(capture(w, L"complete-window-none.png"));
    press(w, ui_complete_button);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].text, L"Pick an offer.");
    // The close button destroys the window and clears ui_complete_hwnd.
    press(w, ui_complete_close);
    EXPECT_EQ(ui_complete_hwnd, nullptr);
}

TEST_F(CompleteWindow, TheTileWithoutAWalletIsANote)
{
    // The key is cleared after SetUp opened the window, so the tile answers with a note at once
    // and starts no worker.
    hold_key("");
    SendMessageW(ui_main.hwnd, WM_COMMAND, MAKEWPARAM(ui_ctl_complete_tile, BN_CLICKED), 0);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].title, L"Complete");
    EXPECT_EQ(notes[0].text, L"Connect a Kelvo wallet first.");
    EXPECT_FALSE(ui_main.shell.busy);
    // Pumping briefly confirms that no window opens later either.
    ui_test_pump_for(100);
    EXPECT_EQ(ui_complete_hwnd, nullptr);
}

TEST_F(CompleteWindow, TheTileChecksTheOffersOnItsWorkerThenOpensTheWindow)
{
    ui_main.shell.book_rows = book_of_four();
    // The live checks are saved and the injected ones swapped in for the tile's worker. They are
    // restored before the ASSERT so that a failure cannot leave the injected checks in place.
    const UiOfferChecks live = ui_complete_checks;
    ui_complete_checks = injected_checks();
    // While the shell is busy, the tile only sets "Already working" and opens nothing.
    ui_main.shell.busy = true;
    SendMessageW(ui_main.hwnd, WM_COMMAND, MAKEWPARAM(ui_ctl_complete_tile, BN_CLICKED), 0);
    ui_main.shell.busy = false;
    EXPECT_EQ(status_line(), L"Already working");
    ui_test_pump_for(100);
    EXPECT_EQ(ui_complete_hwnd, nullptr);

    SendMessageW(ui_main.hwnd, WM_COMMAND, MAKEWPARAM(ui_ctl_complete_tile, BN_CLICKED), 0);
    EXPECT_TRUE(ui_main.shell.busy);
    // The second click marks the shell busy with the complete check. The window opens only when
    // the worker's result arrives.
    EXPECT_EQ(ui_main.shell.busy_action, UiShellAction::complete_check);
    EXPECT_EQ(ui_complete_hwnd, nullptr);  // not before the checks are done
    const bool opened = ui_test_pump_until([] { return ui_complete_hwnd != nullptr; }, 10000);
    ui_complete_checks = live;
    ASSERT_TRUE(opened);
    EXPECT_FALSE(ui_main.shell.busy);
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(state_of(ui_complete_hwnd).rows.size(), 4u);
    // The rows are handed to the window and the shell's own copy is left empty.
    EXPECT_TRUE(ui_main.shell.complete_rows.empty());
}

}  // namespace
