// The Note and Settings windows on a stand-in main window: what a plain and a confirm note
// return and how each way of closing answers, error texts, txid buttons, the theme switch's
// ui.json and the Terms of Use; screenshots build/screenshots/note*.png and settings*.png.
#include "base/data_dir.h"
#include "platform/test_seams.h"
#include "ui/kit_paint.h"
#include "ui/model/kit.h"
#include "ui/model/note.h"
#include "ui/model/theme.h"
#include "ui/note_window.h"
#include "ui/settings_window.h"
#include "ui/theme_win.h"
#include "win_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

// A well-formed txid of 64 characters, which a txid button needs to open a page.
const std::string txid_a(64, 'a');
// URLs the platform would have opened, recorded instead by record_url.
std::vector<std::string> opened;

void record_url(const std::string& url)
{
    opened.push_back(url);
}

// Drains the queue rounds times with 15 ms sleeps between. Each message first goes to
// IsDialogMessageW for the note or settings window. Both are looked up again per message, since
// one message may close or replace them. This gives Esc and Tab dialog handling there.
void pump(int rounds = 10)
{
    MSG m;
    for (int i = 0; i < rounds; ++i) {
        while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
            HWND note = ui_note_window(), settings = ui_settings_window();
            if ((note && IsDialogMessageW(note, &m)) || (settings && IsDialogMessageW(settings, &m))) continue;
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        Sleep(15);
    }
}

// 4096 characters leaves room for the Terms of Use text.
std::wstring text_of(HWND w)
{
    wchar_t buf[4096] = {};
    GetWindowTextW(w, buf, 4096);
    return buf;
}

std::string class_of(HWND w)
{
    char buf[128] = {};
    GetClassNameA(w, buf, 128);
    return buf;
}

// A child's rectangle in its parent's client coordinates.
RECT child_rect(HWND parent, int id)
{
    RECT r{};
    HWND c = GetDlgItem(parent, id);
    GetWindowRect(c, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Sends the click as a button would, with the control's handle in lParam; it is handled before
// press returns.
void press(HWND window, int id)
{
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

// Captures a window's client area from the screen.
bool snap(HWND w, const std::wstring& name)
{
    // RDW_ERASE is included so backgrounds are repainted too.
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    RECT r{};
    GetClientRect(w, &r);
    UiTestCanvas c(r.right, r.bottom);
    HDC screen = GetDC(w);
    BitBlt(c.dc, 0, 0, r.right, r.bottom, screen, 0, 0, SRCCOPY);
    ReleaseDC(w, screen);
    GdiFlush();
    return ui_test_save_png(ui_test_screenshot_path(name), c.px, r.right, r.bottom);
}

// The count of pixels in the edit that are near a colour.
int pixels_near(HWND w, int id, COLORREF color)
{
    // Repaints, then copies the edit's client area and counts pixels whose red, green and blue
    // each differ from color by less than 24. A channel at 0xc5 still matches 0xdc; 0xc4 does not.
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    HWND edit = GetDlgItem(w, id);
    RECT r{};
    GetClientRect(edit, &r);
    UiTestCanvas c(r.right, r.bottom);
    HDC dc = GetDC(edit);
    BitBlt(c.dc, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
    ReleaseDC(edit, dc);
    int n = 0;
    for (int y = 0; y < r.bottom; ++y) {
        for (int x = 0; x < r.right; ++x) {
            const COLORREF p = c.at(x, y);
            n += std::abs(GetRValue(p) - GetRValue(color)) < 24 && std::abs(GetGValue(p) - GetGValue(color)) < 24 &&
                 std::abs(GetBValue(p) - GetBValue(color)) < 24;
        }
    }
    return n;
}

LRESULT CALLBACK main_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(w, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, ui_brush_window);
        return 1;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

// A stand-in main window with the kit's fonts and brushes, and a data folder of its own.
class NoteWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_win_test_start();
        // The folder is created once per run and reused; a create that fails because it already
        // exists changes nothing.
        wchar_t tmp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, tmp);
        data_root = std::wstring(tmp) + L"zt-note-test";
        CreateDirectoryW(data_root.c_str(), nullptr);
        SetEnvironmentVariableW(L"LOCALAPPDATA", data_root.c_str());
        // Theme 0 is set first, since the brushes and fonts are built from the theme in force.
        ui_set_theme(0);
        ui_make_theme_brushes();
        ui_create_fonts();
        WNDCLASSW wc{};
        wc.lpfnWndProc = main_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"ZtNoteTestMain";
        RegisterClassW(&wc);
        main = CreateWindowExW(0, wc.lpszClassName, L"Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 420, 560,
                               nullptr, nullptr, wc.hInstance, nullptr);
        ui_kit = UiKitContext{};
        ui_kit.main_window = main;
        // Links are recorded, not opened.
        ov_platform_record_urls_for_test(record_url);
    }
    static void TearDownTestSuite()
    {
        // Hooks and windows go before the fonts and brushes they use.
        ov_platform_record_urls_for_test(nullptr);
        if (HWND n = ui_note_window()) DestroyWindow(n);
        if (HWND s = ui_settings_window()) DestroyWindow(s);
        DestroyWindow(main);
        ui_kit = UiKitContext{};
        ui_delete_fonts();
        ui_delete_theme_brushes();
    }
    void TearDown() override
    {
        // Each test ends with no note or settings window and with theme 0, so a theme switched in
        // one test does not paint the next. pump(2) lets the destruction messages run.
        if (HWND n = ui_note_window()) DestroyWindow(n);
        if (HWND s = ui_settings_window()) DestroyWindow(s);
        ui_switch_theme(0);
        pump(2);
    }
    static HWND main;
    static std::wstring data_root;
};
HWND NoteWindows::main = nullptr;
std::wstring NoteWindows::data_root;

TEST_F(NoteWindows, PlainNoteReturnsAtOnceAndStaysOpen)
{
    // A plain note returns true straight away and stays open, modeless.
    ASSERT_TRUE(ui_show_note(L"Zelmar Tovani", L"Listed.", {txid_a}));
    HWND note = ui_note_window();
    ASSERT_TRUE(note);
    EXPECT_EQ(class_of(note), "OrvanetTovaniNote");
    EXPECT_EQ(text_of(note), L"Zelmar Tovani");
    EXPECT_TRUE(IsWindowVisible(note));
    EXPECT_TRUE(IsWindowEnabled(main));  // plain notes leave the main window usable
    EXPECT_EQ(GetWindow(note, GW_OWNER), main);
    EXPECT_EQ(text_of(GetDlgItem(note, ui_id_note_edit)), L"Listed.");
    EXPECT_EQ(text_of(GetDlgItem(note, ui_id_note_close)), L"Close");
    EXPECT_FALSE(GetDlgItem(note, ui_id_note_confirm));
    RECT outer{};
    GetWindowRect(note, &outer);
    // 760 by 540 outer size.
    EXPECT_EQ(outer.right - outer.left, 760);
    EXPECT_EQ(outer.bottom - outer.top, 540);
    EXPECT_TRUE(snap(note, L"note-plain.png"));
    press(note, ui_id_note_close);
    EXPECT_FALSE(IsWindow(note));
    EXPECT_FALSE(ui_note_window());
    // Closing by the Close button leaves 2 as the last result.
    EXPECT_EQ(ui_note_last_result(), 2);
}

// What a confirm note's caller gets for each way the note can end. The action runs from a
// timer while ui_show_note waits in its own loop.
struct ConfirmCase {
    // name labels the case in failure output, act ends the note somehow, and expected is what
    // ui_show_note must return.
    const char* name;
    std::function<void(HWND)> act;
    bool expected;
};
// The case confirm_timer acts on; null makes it wait without acting.
const ConfirmCase* running_case = nullptr;
// Set by confirm_timer while the confirm note is open, to check that the main window was disabled
// then.
bool main_was_disabled = false;
bool failsafe_fired = false;

// Ends a note that the case under test failed to end, so that a fault fails the test
// instead of hanging it.
void CALLBACK failsafe_timer(HWND, UINT, UINT_PTR id, DWORD)
{
    // Killed first so it fires once; it sets failsafe_fired only if a note was still open.
    KillTimer(nullptr, id);
    if (HWND note = ui_note_window()) {
        failsafe_fired = true;
        DestroyWindow(note);
    }
}

void CALLBACK confirm_timer(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND note = ui_note_window();
    // Returns with the timer still set until the note exists, so it retries every 50 ms.
    if (!note || !running_case) return;
    KillTimer(nullptr, id);
    main_was_disabled = !IsWindowEnabled(ui_kit.main_window);
    running_case->act(note);
}

void post_key(HWND window, WPARAM key)
{
    // Keys go to the focused window, or to the note when nothing has focus. The key-up lParam sets
    // the previous-state and transition bits with a repeat count of 1.
    HWND focus = GetFocus() ? GetFocus() : window;
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    PostMessageW(focus, WM_KEYUP, key, 0xc0000001);
}

TEST_F(NoteWindows, ConfirmIsTrueOnlyOnConfirm)
{
    // How each case should end the note; only the confirm button gives true.
    const ConfirmCase cases[] = {
        {"confirm button", [](HWND n) { press(n, ui_id_note_confirm); }, true},
        {"Cancel", [](HWND n) { press(n, ui_id_note_close); }, false},
        {"Esc", [](HWND n) { post_key(n, VK_ESCAPE); }, false},
        {"close box", [](HWND n) { PostMessageW(n, WM_SYSCOMMAND, SC_CLOSE, 0); }, false},
        {"newer note",
         [](HWND) {
             // A newer plain note replaces the waiting confirm, which ends unconfirmed; the newer
             // one is then closed.
             ui_show_note(L"Other", L"A newer note.");
             PostMessageW(ui_note_window(), WM_COMMAND, ui_id_note_close, 0);
         },
         false},
        {"newer note confirmed",
         [](HWND) {
             // running_case is cleared so confirm_timer does not act on the newer note. The newer
             // confirm gets a yes from its own 30 ms timer, yet the replaced one still returns
             // false.
             running_case = nullptr;
             SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR id, DWORD) {
                 KillTimer(nullptr, id);
                 press(ui_note_window(), ui_id_note_confirm);
             });
             EXPECT_TRUE(ui_show_note(L"Other", L"Newer and confirmed?", {}, true));
         },
         false},
    };
    for (const ConfirmCase& c : cases) {
        running_case = &c;
        main_was_disabled = false;
        failsafe_fired = false;
        // 50 ms for the case to act, and 5 s before the failsafe ends the note.
        SetTimer(nullptr, 0, 50, confirm_timer);
        const UINT_PTR failsafe = SetTimer(nullptr, 0, 5000, failsafe_timer);
        // Blocks in the note's own loop until the note ends; the timers run inside that loop.
        const bool got = ui_show_note(L"Cancel", L"Cancel this listing?", {}, true, nullptr);
        KillTimer(nullptr, failsafe);
        EXPECT_FALSE(failsafe_fired) << c.name;
        EXPECT_EQ(got, c.expected) << c.name;
        EXPECT_TRUE(main_was_disabled) << c.name;
        // The main window is enabled again after each way of ending.
        EXPECT_TRUE(IsWindowEnabled(main)) << c.name;
        EXPECT_FALSE(ui_note_window()) << c.name;
    }
    running_case = nullptr;
}

TEST_F(NoteWindows, ConfirmButtonsAndLabel)
{
    // ui_show_note blocks, so the checks run inside a timer while the note is open.
    SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        HWND note = ui_note_window();
        if (!note) return;
        KillTimer(nullptr, id);
        EXPECT_EQ(text_of(GetDlgItem(note, ui_id_note_confirm)), L"Yes");
        EXPECT_EQ(text_of(GetDlgItem(note, ui_id_note_close)), L"Cancel");
        const RECT cancel = child_rect(note, ui_id_note_close), yes = child_rect(note, ui_id_note_confirm);
        EXPECT_LT(cancel.left, yes.left);
        // Cancel stands left of Yes, with 122 px between their left edges.
        EXPECT_EQ(yes.left - cancel.left, 122);
        snap(note, L"note-confirm.png");
        press(note, ui_id_note_close);
    });
    // Ended by Cancel, so the result is false.
    EXPECT_FALSE(ui_show_note(L"Cancel", L"Cancel this listing?", {}, true));
    SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        HWND note = ui_note_window();
        if (!note) return;
        KillTimer(nullptr, id);
        EXPECT_EQ(text_of(GetDlgItem(note, ui_id_note_confirm)), L"Send");
        press(note, ui_id_note_confirm);
    });
    // The fifth argument names the confirm button.
    EXPECT_TRUE(ui_show_note(L"Buy", L"Send the offer?", {}, true, L"Send"));
}

TEST_F(NoteWindows, QuitDuringConfirmEndsItUnconfirmedAndIsPostedAgain)
{
    SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        // A quit is posted while the confirm note waits.
        PostQuitMessage(7);
    });
    // The note ends unconfirmed and the WM_QUIT is posted again with the same code 7. It is taken
    // off the queue here so later pumps do not see it.
    EXPECT_FALSE(ui_show_note(L"Cancel", L"Cancel this listing?", {}, true));
    MSG m{};
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_TRUE(IsWindowEnabled(main));
}

TEST_F(NoteWindows, ErrorTextsAreRedInTheValueFont)
{
    const COLORREF red = RGB(0xdc, 0x38, 0x38);
    // Leading spaces and upper case still mark an error text.
    ASSERT_TRUE(ui_show_note(L"Zelmar Tovani", L"  ERROR: the book could not be read."));
    HWND note = ui_note_window();
    HWND edit = GetDlgItem(note, ui_id_note_edit);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), ui_font_value);
    // More than 100 red pixels show that the text is drawn red.
    EXPECT_GT(pixels_near(note, ui_id_note_edit, red), 100);
    EXPECT_TRUE(snap(note, L"note-error.png"));
    // This text also holds the word error, yet it gets the body font and no red, so the word alone
    // does not mark an error.
    ASSERT_TRUE(ui_show_note(L"Zelmar Tovani", L"success: no error here."));
    EXPECT_FALSE(IsWindow(note));  // the newer note replaced it
    note = ui_note_window();
    edit = GetDlgItem(note, ui_id_note_edit);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), ui_font_body);
    EXPECT_EQ(pixels_near(note, ui_id_note_edit, red), 0);
    EXPECT_GT(pixels_near(note, ui_id_note_edit, ui_pal(ui_slot_text)), 20);
}

TEST_F(NoteWindows, TenTxidsGiveEightButtonsThatOpenTheirPages)
{
    std::vector<std::string> txids;
    // Ten 64-character ids, the second then made invalid.
    for (int i = 0; i < 10; ++i) txids.push_back(std::string(64, static_cast<char>('0' + i)));
    txids[1] = "not a txid";
    ASSERT_TRUE(ui_show_note(L"Zelmar Tovani", L"Ten transactions.", txids));
    HWND note = ui_note_window();
    RECT client{};
    GetClientRect(note, &client);
    // Expected button rects for ten txids at the note's client size.
    const UiNoteLayout want = ui_note_layout_rects(client.right, client.bottom, false, txids.size());
    for (int i = 0; i < 8; ++i) {
        HWND b = GetDlgItem(note, ui_id_note_txid0 + i);
        ASSERT_TRUE(b) << i;
        EXPECT_EQ(text_of(b), L"txid");
        const RECT r = child_rect(note, ui_id_note_txid0 + i);
        EXPECT_EQ(r.left, want.txids[i].left) << i;
        EXPECT_EQ(r.top, want.txids[i].top) << i;
    }
    // Only eight buttons are made from ten txids, and the invalid id still gets one of them.
    EXPECT_FALSE(GetDlgItem(note, ui_id_note_txid0 + 8));
    EXPECT_EQ(child_rect(note, ui_id_note_txid0).left, 20);
    EXPECT_TRUE(snap(note, L"note-txids.png"));
    opened.clear();
    press(note, ui_id_note_txid0 + 2);
    press(note, ui_id_note_txid0 + 1);  // not 64 characters: nothing
    // Only the press on the third txid's button opened a page.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("/tx/" + txids[2]), std::string::npos);
    EXPECT_TRUE(IsWindow(note));  // the window stays open
}

TEST_F(NoteWindows, BareLineFeedsBreakLinesInTheEdit)
{
    // Bare line feeds become CRLF and an existing CRLF is not doubled, since the edit needs CRLF
    // to break lines.
    ASSERT_TRUE(ui_show_note(L"Zelmar Tovani update", L"A newer one.\n\nThis build: 1\r\nLatest: 2\n"));
    EXPECT_EQ(text_of(GetDlgItem(ui_note_window(), ui_id_note_edit)),
              L"A newer one.\r\n\r\nThis build: 1\r\nLatest: 2\r\n");
}

TEST_F(NoteWindows, ResizingMovesTheButtonsAndStretchesTheEdit)
{
    ASSERT_TRUE(ui_show_note(L"Zelmar Tovani", L"Resized.", {txid_a}));
    HWND note = ui_note_window();
    // Outer size 900 by 640; the edit and Close button are compared with the layout for the new
    // client size.
    SetWindowPos(note, nullptr, 0, 0, 900, 640, SWP_NOMOVE | SWP_NOZORDER);
    RECT client{};
    GetClientRect(note, &client);
    const UiNoteLayout want = ui_note_layout_rects(client.right, client.bottom, false, 1);
    const RECT edit = child_rect(note, ui_id_note_edit), close = child_rect(note, ui_id_note_close);
    EXPECT_EQ(edit.right, want.edit.right);
    EXPECT_EQ(edit.bottom, want.edit.bottom);
    EXPECT_EQ(close.left, want.close.left);
    // Close sits 56 px above the client's bottom.
    EXPECT_EQ(close.top, client.bottom - 56);
}

// Reads the file as raw bytes, so newlines are compared exactly; a missing file gives an empty
// string.
std::string file_bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// CB_SETCURSEL does not notify, so CBN_SELCHANGE is sent as the combo would send it.
void choose_theme(HWND settings, int index)
{
    HWND combo = GetDlgItem(settings, ui_id_settings_combo);
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(settings, WM_COMMAND, MAKEWPARAM(ui_id_settings_combo, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
}

TEST_F(NoteWindows, SettingsControlsAndOneWindowOnly)
{
    ui_open_settings();
    HWND settings = ui_settings_window();
    ASSERT_TRUE(settings);
    EXPECT_EQ(class_of(settings), "OrvanetTovaniSettings");
    EXPECT_EQ(text_of(settings), L"Settings");
    EXPECT_EQ(text_of(GetDlgItem(settings, ui_id_settings_label)), L"Theme");
    EXPECT_EQ(text_of(GetDlgItem(settings, ui_id_settings_terms)), L"Terms of Use");
    EXPECT_EQ(text_of(GetDlgItem(settings, ui_id_settings_close)), L"Close");
    HWND combo = GetDlgItem(settings, ui_id_settings_combo);
    // Theme names in index order.
    const wchar_t* items[] = {L"Gold-Blue", L"Forest", L"Rose", L"Gold"};
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 4);
    for (int i = 0; i < 4; ++i) {
        wchar_t buf[64] = {};
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        EXPECT_STREQ(buf, items[i]);
    }
    EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), ui_theme_index);
    ui_open_settings();
    EXPECT_EQ(ui_settings_window(), settings);  // opening again only brings it forward
    EXPECT_TRUE(snap(settings, L"settings.png"));
    SetForegroundWindow(settings);
    SetFocus(GetDlgItem(settings, ui_id_settings_combo));
    // Esc from the focused combo goes through pump's IsDialogMessageW, which ends the settings
    // window.
    post_key(settings, VK_ESCAPE);
    pump();
    EXPECT_FALSE(ui_settings_window());
}

TEST_F(NoteWindows, ThemeSwitchWritesUiJsonAndRecoloursTheNote)
{
    ui_open_settings();
    HWND settings = ui_settings_window();
    ASSERT_TRUE(ui_show_note(L"Zelmar Tovani", L"A note in the new theme.", {txid_a}));
    HWND note = ui_note_window();
    const struct {
        int index;
        const char* name;
    } themes[] = {{2, "rose"}, {1, "forest"}, {3, "gold"}, {0, "gold-blue"}, {2, "rose"}};
    for (const auto& t : themes) {
        choose_theme(settings, t.index);
        EXPECT_EQ(ui_theme_index, t.index);
        // Exact bytes: one theme key, two-space indent, no trailing newline.
        EXPECT_EQ(file_bytes(ui_json_path()), std::string("{\n  \"theme\": \"") + t.name + "\"\n}") << t.name;
    }
    // The rose palette is live, and both windows paint their backgrounds with it.
    EXPECT_EQ(ui_pal(ui_slot_window), ui_rgb_hex(0x12080c));
    RedrawWindow(note, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RedrawWindow(settings, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump();
    HDC dc = GetDC(note);
    EXPECT_EQ(GetPixel(dc, 4, 30), ui_rgb_hex(0x240c16));   // caption band, slot 11
    EXPECT_EQ(GetPixel(dc, 4, 200), ui_rgb_hex(0x12080c));  // window, slot 0
    EXPECT_EQ(GetPixel(dc, 40, 50), ui_rgb_hex(0xc44876));  // the band's line, slot 5
    ReleaseDC(note, dc);
    dc = GetDC(settings);
    EXPECT_EQ(GetPixel(dc, 310, 8), ui_rgb_hex(0x12080c));
    ReleaseDC(settings, dc);
    EXPECT_TRUE(snap(note, L"note-rose.png"));
    EXPECT_TRUE(snap(settings, L"settings-rose.png"));
    // The file brings the theme back on the next run.
    ui_set_theme(0);
    // After a reset to 0 and a reload from ui.json, the theme comes back as 2, rose.
    ui_load_theme();
    EXPECT_EQ(ui_theme_index, 2);
}

TEST_F(NoteWindows, TermsOfUseNoteHasTheExactText)
{
    // A note is opened first, to show that the Terms replace it.
    ASSERT_TRUE(ui_show_note(L"Zelmar Tovani", L"An older note."));
    HWND older = ui_note_window();
    ui_open_settings();
    HWND settings = ui_settings_window();
    press(settings, ui_id_settings_terms);
    HWND note = ui_note_window();
    ASSERT_TRUE(note);
    EXPECT_FALSE(IsWindow(older));  // the Terms of Use replace any open note
    EXPECT_EQ(text_of(note), L"Terms of Use");
    const std::wstring text = text_of(GetDlgItem(note, ui_id_note_edit));
    // The exact text from ui_terms_of_use_text with the contact argument, widened character by
    // character.
    const std::string want = ui_terms_of_use_text("tovani@orvanet.net");
    EXPECT_EQ(text, std::wstring(want.begin(), want.end()));
    // 32 characters: the 28-character title line and two CRLFs.
    EXPECT_EQ(text.substr(0, 32), L"Zelmar Tovani - Terms of Use\r\n\r\n");
    EXPECT_TRUE(IsWindow(settings));  // modeless: the settings stay
    EXPECT_TRUE(snap(note, L"note-terms.png"));
}

}  // namespace
