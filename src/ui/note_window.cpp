/*
 * Runs the single Note window. ui_show_note closes any open note and creates a new window, which
 * takes ownership of a heap UiNoteParams through WM_CREATE. For a confirm note it disables the
 * main window and spins a nested message loop until the note is destroyed. The window procedure
 * records the answer in last_result when a button or the close box ends the note, and WM_DESTROY
 * frees the parameters and clears note_window. note_serial lets a confirm call tell whether its
 * own note was the one answered.
 */
#include "ui/note_window.h"

#include "ui/buttons.h"
#include "ui/kit_paint.h"
#include "ui/model/kit.h"
#include "ui/model/note.h"
#include "ui/model/theme.h"
#include "ui/theme_win.h"
#include "ui/win_class.h"
#include "ui/win_text.h"

#include <uxtheme.h>

namespace {

const wchar_t* const note_class = L"OrvanetTovaniNote";
constexpr COLORREF error_red = RGB(0xdc, 0x38, 0x38);
constexpr int caption_band = 52;

HWND note_window = nullptr;
// 2 means not confirmed; only the confirm button sets 1.
int last_result = 2;
// Counts the notes shown: a confirm note replaced by a newer one is not confirmed, whatever
// the newer one's answer.
unsigned note_serial = 0;

// Returns the UiNoteParams stored by on_create, or null once on_destroy has cleared it.
UiNoteParams* params_of(HWND window)
{
    return reinterpret_cast<UiNoteParams*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

bool register_class()
{
    // Never used: the window paints its whole background, since a theme switch deletes this brush.
    return ui_register_window_class(note_class, ui_note_wnd_proc, ui_brush_window);
}

// Missing controls, such as the confirm button of a plain note, are skipped.
void move(HWND window, int id, const UiRect& r)
{
    HWND c = GetDlgItem(window, id);
    if (c) MoveWindow(c, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

// A multi-line edit control breaks lines only at CR LF; texts made with bare LF get the CR.
std::wstring with_crlf(const std::wstring& text)
{
    std::wstring out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) out += L'\r';
        out += text[i];
    }
    return out;
}

// Error text uses the value font when one exists; otherwise the body font is used, then the small
// font.
HFONT text_font(bool error)
{
    if (error && ui_font_value) return ui_font_value;
    return ui_font_body ? ui_font_body : ui_font_small;
}

void create_controls(HWND window, const UiNoteParams& p)
{
    HINSTANCE inst = GetModuleHandleW(nullptr);
    // These starting positions are fixed; on_create moves every control through ui_note_layout
    // right after.
    HWND edit = CreateWindowExW(0, L"EDIT", with_crlf(p.text).c_str(),
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE, 28,
                                64, 660, 340, window, reinterpret_cast<HMENU>(ui_id_note_edit), inst, nullptr);
    HFONT font = text_font(is_error_text(p.text));
    if (edit && font) SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // Empty theme names turn off the edit's visual style.
    if (edit) SetWindowTheme(edit, L"", L"");
    if (p.confirm) {
        const wchar_t* label = p.confirm_label.empty() ? L"Yes" : p.confirm_label.c_str();
        ui_create_owner_button(window, label, ui_id_note_confirm, 430, 400, 100, 34);
        ui_create_owner_button(window, L"Cancel", ui_id_note_close, 540, 400, 100, 34);
    } else {
        ui_create_owner_button(window, L"Close", ui_id_note_close, 430, 400, 100, 34);
    }
    // ui_note_txid_buttons decides how many txids get a button. Button i gets the id
    // ui_id_note_txid0 + i, which on_command maps back to txids[i].
    const int n = ui_note_txid_buttons(p.txids.size());
    for (int i = 0; i < n; ++i) {
        const UiRect r = ui_note_txid_create_rect(i);
        ui_create_owner_button(window, L"txid", ui_id_note_txid0 + i, r.left, r.top, r.right - r.left,
                               r.bottom - r.top);
    }
}

LRESULT on_create(HWND window, const CREATESTRUCTW* cs)
{
    // From here the window owns p, and on_destroy deletes it.
    auto* p = static_cast<UiNoteParams*>(cs->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(p));
    create_controls(window, *p);
    ui_apply_dark_title(window);
    ui_note_layout(window, p);
    return 0;
}

// A brush is made and deleted on each fill, so none outlives a theme switch.
void fill(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void paint_title(HWND window, HDC dc, const RECT& client)
{
    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    HGDIOBJ old_font = ui_font_heading ? SelectObject(dc, ui_font_heading) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ui_pal(ui_slot_accent));
    RECT band = {client.left + 20, 0, client.right - 20, caption_band};
    DrawTextW(dc, title, -1, &band, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (old_font) SelectObject(dc, old_font);
}

LRESULT on_erase(HWND window, HDC dc)
{
    RECT client{};
    GetClientRect(window, &client);
    // Our own brush, not the class's: the theme brushes are remade on a switch.
    fill(dc, client, ui_pal(ui_slot_window));
    // The caption band covers the top 52 pixels, and the 2-pixel accent line at y 50 marks its
    // lower edge.
    fill(dc, {client.left, 0, client.right, caption_band}, ui_pal(ui_slot_caption));
    HPEN pen = CreatePen(PS_SOLID, 2, ui_pal(ui_slot_accent));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    MoveToEx(dc, 0, 50, nullptr);
    LineTo(dc, client.right, 50);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
    paint_title(window, dc, client);
    // The rounded panel sits behind the edit, inset 16 pixels at the sides and running from y 60
    // to 64 pixels above the bottom.
    ui_fill_round_panel(dc, {client.left + 16, 60, client.right - 16, client.bottom - 64}, ui_pal(ui_slot_panel),
                        ui_pal(ui_slot_border));
    // Returning 1 tells Windows the background is already erased.
    return 1;
}

LRESULT on_edit_colors(HWND window, HDC dc)
{
    const UiNoteParams* p = params_of(window);
    SetBkMode(dc, TRANSPARENT);
    // The read-only edit also arrives here through WM_CTLCOLORSTATIC. Error text is drawn red on
    // the panel color.
    SetTextColor(dc, p && is_error_text(p->text) ? error_red : ui_pal(ui_slot_text));
    SetBkColor(dc, ui_pal(ui_slot_panel));
    return reinterpret_cast<LRESULT>(ui_brush_panel);
}

void close_with(HWND window, int result)
{
    // The result is written before DestroyWindow, because WM_DESTROY deletes the parameters.
    if (UiNoteParams* p = params_of(window)) p->result = result;
    last_result = result;
    DestroyWindow(window);
}

LRESULT on_command(HWND window, int id)
{
    if (id == ui_id_note_confirm) {
        close_with(window, 1);
    } else if (id == ui_id_note_close || id == IDCANCEL) {
        close_with(window, 2);
    } else if (id >= ui_id_note_txid0 && id <= ui_id_note_txid0 + 11) {
        const UiNoteParams* p = params_of(window);
        const size_t index = static_cast<size_t>(id - ui_id_note_txid0);
        if (p && index < p->txids.size()) ui_open_tx(p->txids[index]);
    }
    return 0;
}

LRESULT on_destroy(HWND window)
{
    // Clearing note_window is what ends wait_for_answer's loop.
    if (note_window == window) note_window = nullptr;
    delete params_of(window);
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    return 0;
}

// The confirm note's nested loop: until the note is gone. A quit message ends it and is
// posted again so that the outer loop ends too.
void wait_for_answer()
{
    MSG msg;
    while (note_window && IsWindow(note_window)) {
        // A result of 0 means WM_QUIT, whose exit code is in wParam. A result of -1 is an error
        // and leaves the loop even if the note is still open.
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (got == -1) return;
        // IsDialogMessageW gives the note dialog keyboard handling, such as Tab between buttons
        // and Esc as IDCANCEL.
        if (note_window && IsDialogMessageW(note_window, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

HWND ui_note_window()
{
    // IsWindow turns a handle whose window is already gone into null.
    return note_window && IsWindow(note_window) ? note_window : nullptr;
}

int ui_note_last_result()
{
    return last_result;
}

void ui_note_layout(HWND window, const UiNoteParams* params)
{
    RECT client{};
    GetClientRect(window, &client);
    const bool confirm = params && params->confirm;
    const size_t txids = params ? params->txids.size() : 0;
    // The rectangles depend only on the client size, the confirm flag and the txid count.
    const UiNoteLayout l = ui_note_layout_rects(client.right, client.bottom, confirm, txids);
    move(window, ui_id_note_edit, l.edit);
    move(window, ui_id_note_close, l.close);
    if (confirm) move(window, ui_id_note_confirm, l.confirm);
    for (size_t i = 0; i < l.txids.size(); ++i) move(window, ui_id_note_txid0 + static_cast<int>(i), l.txids[i]);
}

LRESULT CALLBACK ui_note_wnd_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: return on_create(window, reinterpret_cast<const CREATESTRUCTW*>(lp));
    case WM_SIZE: ui_note_layout(window, params_of(window)); return 0;
    case WM_ERASEBKGND: return on_erase(window, reinterpret_cast<HDC>(wp));
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: return on_edit_colors(window, reinterpret_cast<HDC>(wp));
    case WM_DRAWITEM: ui_draw_owner_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return 1;
    case WM_COMMAND: return on_command(window, LOWORD(wp));
    // The close box answers as Cancel does.
    case WM_CLOSE: close_with(window, 2); return 0;
    case WM_DESTROY: return on_destroy(window);
    default: return DefWindowProcW(window, msg, wp, lp);
    }
}

bool ui_show_note(const std::wstring& title, const std::wstring& text, const std::vector<std::string>& txids,
                  bool confirm, const wchar_t* confirm_label)
{
    // Destroying the old note runs its WM_DESTROY, which frees its parameters. A confirm call
    // still waiting on that note keeps looping while the new note is open, then returns false
    // through the serial check.
    if (note_window && IsWindow(note_window)) DestroyWindow(note_window);
    note_window = nullptr;
    register_class();
    // The label is copied into the parameters, so confirm_label need not outlive this call.
    auto* p = new UiNoteParams{text, txids, confirm, confirm_label ? confirm_label : L"", 2};
    last_result = 2;
    // The serial is taken before the window exists. Any note shown later, even from inside this
    // call's loop, moves note_serial past it.
    const unsigned serial = ++note_serial;
    HWND main = ui_kit.main_window;
    HWND w = CreateWindowExW(0, note_class, title.c_str(), WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
                             CW_USEDEFAULT, CW_USEDEFAULT, ui_note_width, ui_note_height, main, nullptr,
                             GetModuleHandleW(nullptr), p);
    if (!w) {
        delete p;  // WM_CREATE never fails, so no window took them
        return false;
    }
    note_window = w;
    ui_place_beside_main(w, main, ui_note_width, ui_note_height);
    ShowWindow(w, SW_SHOW);
    if (!confirm) return true;
    // With the main window disabled, only the note takes input until it closes.
    if (main) EnableWindow(main, FALSE);
    wait_for_answer();
    if (main && IsWindow(main)) {
        EnableWindow(main, TRUE);
        SetForegroundWindow(main);
    }
    // Example: this note gets serial 4, a handler inside the loop shows note 5, and note 5 is
    // confirmed. Since 4 != 5, this call returns false.
    return serial == note_serial && last_result == 1;
}
