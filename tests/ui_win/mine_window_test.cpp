// The Listings & Offers window from the Current tile, in this process over the real main
// window: the busy tile while the worker builds the cards, the cards it shows, the placeholders,
// the wheel and the scroll clamps. The worker's key, handle and offer checks are injected; every
// service points at a closed loopback port. Screenshots go to build/screenshots.
#include "base/held.h"
#include "base/held_view.h"
#include "ui/kit_paint.h"
#include "ui/main_window.h"
#include "ui/mine_window.h"
#include "ui/model/theme.h"
#include "ui/model/test_seams.h"
#include "ui/model/worker_queue.h"
#include "ui/test_seams.h"
#include "ui/win_text.h"
#include "main_env.h"
#include "win_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The key the fixture rows and offers carry, which hold_wallet also holds; the injected inputs
// give it as 02AA11.
const std::string kUserKey = "02aa11";
// The one outpoint every fixture listing sells. Offers built with offer_hex(kOwnUtxo) spend it,
// and the spends check is a prefix test against it.
const std::string kOwnUtxo = std::string(64, 'c') + "_0";
std::vector<std::pair<std::wstring, std::wstring>> notes;
// While false, injected_inputs spins on the worker thread, so a test can watch the busy state with
// the worker held. SetUp and TearDown set it true again so no worker stays blocked.
std::atomic<bool> release_worker{true};
// How many times the worker asked for its inputs; 0 shows that no worker ran.
std::atomic<int> inputs_read{0};

// Records each note's title and text instead of showing it.
bool record_note(const std::wstring& title, const std::wstring& text, bool)
{
    notes.emplace_back(title, text);
    return false;
}

// Sets or clears the held wallet under its lock and then publishes it. Without it, the Current
// tile only shows a note, as the first test checks.
void hold_wallet(bool on)
{
    std::lock_guard<std::recursive_mutex> guard(ov_kelvo_state_lock);
    ov_kelvo_wallet_id = on ? "w-mine" : "";
    ov_kelvo_hd = on;
    ov_kelvo_main_priv = on ? std::string(64, '1') : "";
    ov_kelvo_main_pub = on ? "02main" : "";
    ov_kelvo_main_address = on ? "1Main" : "";
    ov_kelvo_identity_pub = on ? kUserKey : "";
    ov_kelvo_paymail_alias = on ? "ann" : "";
    ov_kelvo_held_view_publish();
}

// "spends:<outpoint>" opens an offer long enough to be checked; "gone" in it: the buyer's coins are spent.
std::string offer_hex(const std::string& outpoint)
{
    return "spends:" + outpoint + std::string(80, '0');
}

// Supplies the worker's inputs in place of the live ones. After counting the call, it waits 5 ms
// at a time until release_worker is true. spends is a prefix test on the offer hex, status gives 2
// when the hex holds gone and 1 otherwise, and any positive time shows as the same date.
UiMineInputs injected_inputs()
{
    ++inputs_read;
    while (!release_worker) Sleep(5);
    UiMineInputs in;
    in.user_key = "02AA11";
    in.user_handle = "ann";
    in.spends = [](const std::string& hex, const std::string& utxo) { return hex.rfind("spends:" + utxo, 0) == 0; };
    in.status = [](const std::string& hex) { return hex.find("gone") != std::string::npos ? 2 : 1; };
    in.date_text = [](int64_t t) { return t > 0 ? std::string("2027-01-15") : std::string("-"); };
    return in;
}

// An offer of quantity 1 by the given key and handle, paying pay sats.
TovaniOffer offer(const std::string& pubkey, const std::string& handle, const std::string& hex, int64_t pay)
{
    TovaniOffer o;
    o.pubkey = pubkey;
    o.handle = handle;
    o.offer = hex;
    o.pay_sats = pay;
    o.qty = "1";
    return o;
}

// Every listing shares the own outpoint, price, expiry and the handle sally. Its txid is 64 copies
// of the name's first letter, or e for an empty name, so names with different first letters give
// different txids.
TovaniListingRow listing(const std::string& name, const std::string& pubkey, const std::string& status,
                         std::vector<TovaniOffer> offers)
{
    TovaniListingRow r;
    r.txid = std::string(64, name.empty() ? 'e' : name[0]);
    r.pubkey = pubkey;
    r.status = status;
    r.utxo = kOwnUtxo;
    r.name = name;
    r.sym = "HBR";
    r.qty = "3";
    r.price_sats = 150000000;
    r.exp = 1800000000;
    r.handle = "sally";
    r.offers = std::move(offers);
    return r;
}

// Own listings waiting on two, one and no offers (a spent one and one on another outpoint not
// counted), an own offer on another's listing, and one on a cancelled listing.
std::vector<TovaniListingRow> book_fixture()
{
    // Traced through the injected checks: Harbour counts bob's offer and the short 00 one (2
    // waiting). Lantern counts bob's but not cy's on other_1 (spends fails) nor di's (gone gives
    // status 2), so 1 waiting. Pebble has none. Meadow gives the one own-offer card at 2500000
    // sats, and Orchard, being cancelled, gives none.
    return {
        listing("Harbour", kUserKey, "live",
                {offer("02bb", "bob", offer_hex(kOwnUtxo), 5000), offer("", "cy", "00", 7000)}),
        listing("Lantern", kUserKey, "live",
                {offer("02bb", "bob", offer_hex(kOwnUtxo), 5000), offer("02cc", "cy", offer_hex("other_1"), 1),
                 offer("02dd", "di", offer_hex(kOwnUtxo) + "gone", 1)}),
        listing("Pebble", kUserKey, "live", {}),
        listing("Meadow", "02bb", "live", {offer(kUserKey, "ann", offer_hex(kOwnUtxo), 2500000)}),
        listing("Orchard", "02bb", "cancelled", {offer(kUserKey, "ann", "00", 900)}),
    };
}

// The Current tile's text, which starts with Wait while its worker runs.
std::wstring tile_text()
{
    wchar_t buf[64] = {};
    GetWindowTextW(ui_main_control(ui_ctl_current_tile), buf, 64);
    return buf;
}

// The mine window keeps its state pointer in GWLP_USERDATA; this returns null while no window is
// open.
UiMineState* mine_state()
{
    return ui_mine_hwnd ? reinterpret_cast<UiMineState*>(GetWindowLongPtrW(ui_mine_hwnd, GWLP_USERDATA)) : nullptr;
}

// Asks only for the scroll bar's position, to compare with the state's scroll.
int bar_position()
{
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_POS;
    GetScrollInfo(ui_mine_hwnd, SB_VERT, &si);
    return si.nPos;
}

// The delta goes through short and WORD so a negative value lands unchanged in the high word,
// where WM_MOUSEWHEEL carries it.
void wheel(int delta)
{
    SendMessageW(ui_mine_hwnd, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<short>(delta))), 0);
}

// The request goes in the low word. The position half is 0, which line, page and end requests do
// not use.
void scroll(int request)
{
    SendMessageW(ui_mine_hwnd, WM_VSCROLL, MAKEWPARAM(request, 0), 0);
}

RECT client_of(HWND w)
{
    RECT r{};
    GetClientRect(w, &r);
    return r;
}

// Reads a pixel from the window's DC, so it sees what was last painted there.
COLORREF pixel_at(HWND hwnd, int x, int y)
{
    HDC dc = GetDC(hwnd);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(hwnd, dc);
    return c;
}

// Repaints at once, pumps 200 ms, then copies the client area from the window DC into a canvas.
// GdiFlush finishes pending drawing before the pixels are saved as PNG.
bool screenshot(HWND hwnd, const std::wstring& name)
{
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ui_test_pump_for(200);
    const RECT client = client_of(hwnd);
    UiTestCanvas c(client.right, client.bottom);
    HDC dc = GetDC(hwnd);
    BitBlt(c.dc, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(hwnd, dc);
    GdiFlush();
    return ui_test_save_png(ui_test_screenshot_path(name), c.px, client.right, client.bottom);
}

class MineWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(ui_test_main_suite_start(L"zt_mine_window_test")); }
    static void TearDownTestSuite() { ui_test_main_suite_end(); }
    // For each test: clear notes and counters, route notes to record_note and the worker's inputs
    // to injected_inputs, then open the main window and wait for its first load to end.
    void SetUp() override
    {
        notes.clear();
        release_worker = true;
        inputs_read = 0;
        ui_record_notes_for_test(record_note);
        ui_mine_inputs_call = injected_inputs;
        ASSERT_NE(ui_test_open_main_window(), nullptr);
        ASSERT_TRUE(ui_test_pump_until([] { return !ui_main.shell.busy && ui_workers_running() == 0; }, 20000));
        ui_test_pump_for(50);
        // Drops any note the first load left.
        notes.clear();
    }
    void TearDown() override
    {
        // Released first, so a worker held by the test can finish before the wait below.
        release_worker = true;
        if (ui_main.hwnd) DestroyWindow(ui_main.hwnd);  // its owned windows go with it
        ui_test_pump_until([] { return ui_workers_running() == 0; }, 20000);
        // DestroyWindow already ran, so only the global handle is cleared.
        ui_main.hwnd = nullptr;
        hold_wallet(false);
        // Results still queued would otherwise reach the next test's window.
        ui_queue_clear_for_test();
        ui_mine_inputs_call = ui_mine_inputs_live;
        ui_record_notes_for_test(nullptr);
    }
    // Presses the tile over the book and waits for the window.
    void open_over(std::vector<TovaniListingRow> book)
    {
        // The book is set straight into the shell, with no load, before the press.
        hold_wallet(true);
        ui_main.shell.book_rows = std::move(book);
        SendMessageW(ui_main.hwnd, WM_COMMAND, MAKEWPARAM(ui_ctl_current_tile, BN_CLICKED), 0);
        ASSERT_TRUE(ui_test_pump_until([] { return ui_mine_hwnd != nullptr && !ui_main.shell.busy; }, 20000));
        ASSERT_NE(mine_state(), nullptr);
    }
};

TEST_F(MineWindow, WithoutAWalletTheTileOnlyNotes)
{
    // No wallet is held, so the press ends in one note: busy is never left on, no worker asks for
    // inputs, and no window opens.
    SendMessageW(ui_main.hwnd, WM_COMMAND, MAKEWPARAM(ui_ctl_current_tile, BN_CLICKED), 0);
    ui_test_pump_for(100);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].first, L"Listings & Offers");
    EXPECT_EQ(notes[0].second, L"Connect a Kelvo wallet first.");
    EXPECT_FALSE(ui_main.shell.busy);
    EXPECT_EQ(inputs_read, 0);
    EXPECT_EQ(ui_mine_hwnd, nullptr);
}

TEST_F(MineWindow, TheTileWaitsForTheWorkerThenShowsTheCards)
{
    hold_wallet(true);
    ui_main.shell.book_rows = book_fixture();
    release_worker = false;
    SendMessageW(ui_main.hwnd, WM_COMMAND, MAKEWPARAM(ui_ctl_current_tile, BN_CLICKED), 0);
    // Waits until the worker is inside injected_inputs, blocked on release_worker.
    ASSERT_TRUE(ui_test_pump_until([] { return inputs_read > 0; }, 5000));
    // The worker holds: the window thread goes on, busy with the tile as its button.
    EXPECT_TRUE(ui_main.shell.busy);
    EXPECT_EQ(ui_main.shell.busy_action, UiShellAction::mine_load);
    EXPECT_EQ(tile_text().rfind(L"Wait", 0), 0u) << wide_to_utf8(tile_text());
    EXPECT_EQ(ui_mine_hwnd, nullptr);
    // The book may change under the worker; it works on the rows of the press.
    ui_main.shell.book_rows.clear();
    // Released after the book was cleared: the cards below still come from the rows at the press.
    release_worker = true;
    ASSERT_TRUE(ui_test_pump_until([] { return ui_mine_hwnd != nullptr; }, 20000));
    EXPECT_FALSE(ui_main.shell.busy);
    EXPECT_EQ(tile_text(), L"Current");
    EXPECT_TRUE(notes.empty());

    const UiMineState* state = mine_state();
    ASSERT_NE(state, nullptr);
    // Harbour, Lantern and Pebble, in book order, with the counts traced at book_fixture.
    ASSERT_EQ(state->cards.listings.size(), 3u);
    const std::string dot = "  \xc2\xb7  ";
    EXPECT_EQ(state->cards.listings[0].values[3], "2027-01-15" + dot + "2 offers waiting");
    EXPECT_EQ(state->cards.listings[1].values[3], "2027-01-15" + dot + "1 offer waiting");
    EXPECT_EQ(state->cards.listings[2].values[3], "2027-01-15");
    EXPECT_EQ(state->cards.listings[0].values[0], "Harbour  HBR");
    EXPECT_EQ(state->cards.listings[0].values[2], "1.50000000 BSV");
    ASSERT_EQ(state->cards.offers.size(), 1u);
    EXPECT_EQ(state->cards.offers[0].values[0], "Meadow  HBR");
    EXPECT_EQ(state->cards.offers[0].values[2], "0.02500000 BSV");
    EXPECT_EQ(state->cards.offers[0].values[3], "sally");

    // 780 px of cards beside the bar; the height of four cards stops at 680 + 124.
    const RECT client = client_of(ui_mine_hwnd);
    EXPECT_EQ(client.right, ui_mine_client_width);
    // 52 + 3 * 224 + 48 + 224 = 996 px of content, more than the 680 px page (client height less
    // 124), so the window can scroll.
    EXPECT_EQ(state->cards.content_height, 52 + 3 * 224 + 48 + 224);
    EXPECT_EQ(client.bottom, 680 + 124);
    wchar_t title[64] = {};
    GetWindowTextW(ui_mine_hwnd, title, 64);
    EXPECT_STREQ(title, L"Listings & Offers");
    EXPECT_EQ(GetWindow(ui_mine_hwnd, GW_OWNER), ui_main.hwnd);
    EXPECT_TRUE(screenshot(ui_mine_hwnd, L"listings-offers.png"));
}

TEST_F(MineWindow, TheWheelMovesFortyPixelsAndTheScrollStaysInItsRange)
{
    std::vector<TovaniListingRow> book = book_fixture();
    // Four more own listings make seven listing cards, far more content than one page.
    for (int i = 0; i < 4; ++i) book.push_back(listing("Quay " + std::to_string(i), kUserKey, "live", {}));
    open_over(book);
    UiMineState* state = mine_state();
    const int page = client_of(ui_mine_hwnd).bottom - 124;
    const int most = state->cards.content_height - page;
    ASSERT_GT(most, 400);

    // One notch down (-120) moves 40 px, and the bar follows.
    wheel(-120);
    EXPECT_EQ(state->scroll, 40);
    EXPECT_EQ(bar_position(), 40);
    wheel(0);  // no delta counts as down
    EXPECT_EQ(state->scroll, 80);
    // Three notches up from 80 would reach -40; the scroll stops at 0.
    wheel(120);
    wheel(120);
    wheel(120);
    EXPECT_EQ(state->scroll, 0);  // never above the top
    scroll(SB_LINEDOWN);
    EXPECT_EQ(state->scroll, 40);
    // A page down moves by one page, the client height less 124.
    scroll(SB_PAGEDOWN);
    EXPECT_EQ(state->scroll, 40 + page);
    scroll(SB_PAGEUP);
    scroll(SB_LINEUP);
    EXPECT_EQ(state->scroll, 0);
    // A hundred notches are 4000 px, more than most, so the scroll stops at the last card.
    for (int i = 0; i < 100; ++i) wheel(-120);
    EXPECT_EQ(state->scroll, most);  // never below the last card
    EXPECT_EQ(bar_position(), most);
    // The end of a drag leaves the position as it is.
    scroll(SB_ENDSCROLL);
    EXPECT_EQ(state->scroll, most);
    EXPECT_TRUE(screenshot(ui_mine_hwnd, L"listings-offers-scrolled.png"));
    // The cards scroll under the band, never over it.
    EXPECT_EQ(pixel_at(ui_mine_hwnd, 700, 20), ui_pal(ui_slot_caption));
    // At y 55 the band's accent line is still painted over the scrolled cards.
    EXPECT_EQ(pixel_at(ui_mine_hwnd, 700, 55), ui_pal(ui_slot_accent));

    // A taller window keeps the position within its new, shorter range.
    RECT outer{};
    GetWindowRect(ui_mine_hwnd, &outer);
    // 200 px taller: the page grows by 200, so the largest scroll shrinks by 200. A position at
    // the old end is pulled back to the new end, or to 0.
    SetWindowPos(ui_mine_hwnd, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top + 200,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const int taller_page = client_of(ui_mine_hwnd).bottom - 124;
    EXPECT_EQ(state->scroll, std::max(state->cards.content_height - taller_page, 0));
    EXPECT_EQ(bar_position(), state->scroll);
}

TEST_F(MineWindow, PlaceholdersWhenTheUserHasNothingLive)
{
    // Neither row yields a card. The own offer is on a cancelled listing, and the live listing is
    // another's with no offer by the user, so both sections get a placeholder.
    std::vector<TovaniListingRow> book = {listing("Orchard", "02bb", "cancelled", {offer(kUserKey, "ann", "00", 9)}),
                                          listing("Meadow", "02bb", "live", {offer("02cc", "cy", "00", 9)})};
    open_over(book);
    const UiMineState* state = mine_state();
    ASSERT_EQ(state->cards.listings.size(), 1u);
    ASSERT_EQ(state->cards.offers.size(), 1u);
    EXPECT_TRUE(state->cards.listings[0].placeholder);
    EXPECT_EQ(state->cards.listings[0].values[0], "You have no live listings.");
    EXPECT_EQ(state->cards.offers[0].values[0], "You have no open offers.");
    // 52 + 108 + 48 + 108 = 316 px for two placeholders, less than the 340 px page, so the wheel
    // below moves nothing.
    EXPECT_EQ(state->cards.content_height, 52 + 108 + 48 + 108);
    EXPECT_EQ(client_of(ui_mine_hwnd).bottom, 340 + 124);
    EXPECT_EQ(client_of(ui_mine_hwnd).right, ui_mine_client_width);  // the idle bar keeps its place
    wheel(-120);
    EXPECT_EQ(mine_state()->scroll, 0);  // all of it fits: nothing to scroll
    EXPECT_TRUE(screenshot(ui_mine_hwnd, L"listings-offers-empty.png"));

    // One listing card and one placeholder: 432 of content, a client 564 high.
    HWND first = ui_mine_hwnd;
    open_over({listing("Pebble", kUserKey, "live", {})});
    EXPECT_FALSE(IsWindow(first));  // a new press replaces the window
    EXPECT_EQ(mine_state()->cards.content_height, 432);
    EXPECT_EQ(client_of(ui_mine_hwnd).bottom, 564);
}

TEST_F(MineWindow, CloseEscapeAndTheCaptionEndTheWindow)
{
    // Each pass opens a fresh window and ends it one way: the Close button's id, IDCANCEL as Esc
    // sends it, or WM_CLOSE as the caption's close box sends it. Each must destroy the window and
    // clear ui_mine_hwnd.
    for (int how = 0; how < 3; ++how) {
        open_over(book_fixture());
        HWND w = ui_mine_hwnd;
        if (how == 0) SendMessageW(w, WM_COMMAND, MAKEWPARAM(ui_mine_close_id, BN_CLICKED), 0);
        if (how == 1) SendMessageW(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        if (how == 2) SendMessageW(w, WM_CLOSE, 0, 0);
        EXPECT_FALSE(IsWindow(w)) << how;
        EXPECT_EQ(ui_mine_hwnd, nullptr) << how;
    }
}

TEST_F(MineWindow, AForgedResultMessageOpensNothing)
{
    hold_wallet(true);
    // A wallet is held but nothing is queued, so the result message finds no cards; it opens no
    // window and leaves busy off.
    PostMessageW(ui_main.hwnd, ui_msg_mine_cards, 0, 0);
    ui_test_pump_for(100);
    EXPECT_EQ(ui_mine_hwnd, nullptr);
    EXPECT_FALSE(ui_main.shell.busy);
}

}  // namespace
