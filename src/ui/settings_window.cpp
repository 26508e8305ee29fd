/*
 * Runs the single modeless Settings window, which holds a theme combo, a Terms of Use button and a
 * Close button. ui_open_settings creates it once and afterwards only brings it to the front. The
 * file-level handle is cleared on WM_DESTROY, so the next open builds a new window. Choosing a
 * theme goes through ui_switch_theme, and painting reads the live palette on every erase and
 * control-colour message.
 */
#include "ui/settings_window.h"

#include "base/settings.h"
#include "ui/buttons.h"
#include "ui/kit_paint.h"
#include "ui/model/kit.h"
#include "ui/model/note.h"
#include "ui/model/theme.h"
#include "ui/note_window.h"
#include "ui/theme_win.h"
#include "ui/win_class.h"
#include "ui/win_text.h"

#include <uxtheme.h>

namespace {

const wchar_t* const settings_class = L"OrvanetTovaniSettings";
// Control id of the main window's listings list view, found with GetDlgItem so that a theme switch
// can recolour it.
constexpr int listings_list_id = 1007;

// The open Settings window or null; WM_DESTROY resets it, and readers still check IsWindow before
// using it.
HWND settings_window = nullptr;

bool register_class()
{
    // Never used: the window paints its whole background, since a theme switch deletes this brush.
    return ui_register_window_class(settings_class, ui_settings_wnd_proc, ui_brush_window);
}

void set_font(HWND control, HFONT font)
{
    if (control && font) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

LRESULT on_create(HWND window)
{
    HINSTANCE inst = GetModuleHandleW(nullptr);
    HWND label = CreateWindowExW(0, L"STATIC", L"Theme", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 16, 16, 120, 20,
                                 window, reinterpret_cast<HMENU>(ui_id_settings_label), inst, nullptr);
    set_font(label, ui_font_small);
    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 16, 40,
                                 280, 200, window, reinterpret_cast<HMENU>(ui_id_settings_combo), inst, nullptr);
    set_font(combo, ui_font_body);
    ui_create_owner_button(window, L"Terms of Use", ui_id_settings_terms, 16, 90, 160, 34);
    ui_create_owner_button(window, L"Close", ui_id_settings_close, 184, 90, 112, 34);
    // Entries are appended in index order from 0 to ui_theme_count - 1, because the combo has no
    // CBS_SORT, so the current ui_theme_index can be selected directly below.
    for (int i = 0; i < ui_theme_count; ++i) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(utf8_to_wide(ui_theme_display_name(i)).c_str()));
    }
    SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(ui_theme_index), 0);
    // Dropping the visual theme lets the combo draw in the colours this window answers to
    // WM_CTLCOLOREDIT and WM_CTLCOLORLISTBOX.
    if (combo) SetWindowTheme(combo, L"", L"");
    ui_apply_dark_title(window);
    return 0;
}

void recolour(HWND window)
{
    // Does nothing for a closed window, so ui_switch_theme can pass the Settings and note handles
    // whether or not they are open.
    if (!window || !IsWindow(window)) return;
    ui_apply_dark_title(window);
    InvalidateRect(window, nullptr, TRUE);
}

void show_terms()
{
    const std::string paymail = ui_house_paymail(ov_settings()->paymail_domain);
    ui_show_note(L"Terms of Use", utf8_to_wide(ui_terms_of_use_text(paymail)));
}

LRESULT on_command(HWND window, WPARAM wp, LPARAM lp)
{
    const int id = LOWORD(wp);
    if (id == ui_id_settings_combo && HIWORD(wp) == CBN_SELCHANGE) {
        // lp is the combo's own handle on a CBN_SELCHANGE notification.
        const int selection = static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lp), CB_GETCURSEL, 0, 0));
        ui_switch_theme(ui_settings_theme_of_selection(selection));
        InvalidateRect(window, nullptr, TRUE);
    } else if (id == ui_id_settings_terms) {
        show_terms();
    } else if (id == ui_id_settings_close || id == IDCANCEL) {
        DestroyWindow(window);
    }
    return 0;
}

LRESULT on_erase(HWND window, HDC dc)
{
    RECT client{};
    GetClientRect(window, &client);
    // Our own brush, not the class's: the theme brushes are remade on a switch.
    HBRUSH b = CreateSolidBrush(ui_pal(ui_slot_window));
    FillRect(dc, &client, b);
    DeleteObject(b);
    // Nonzero tells Windows the background is already erased.
    return 1;
}

LRESULT colors(HDC dc, int text_slot, int back_slot, HBRUSH brush)
{
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ui_pal(text_slot));
    SetBkColor(dc, ui_pal(back_slot));
    // The brush is read when each message arrives, so it is the one made for the current theme.
    return reinterpret_cast<LRESULT>(brush);
}

}  // namespace

HWND ui_settings_window()
{
    return settings_window && IsWindow(settings_window) ? settings_window : nullptr;
}

void ui_switch_theme(int index)
{
    // The brushes are remade right after the palette changes and before any window is invalidated,
    // because the WM_CTLCOLOR answers hand these brushes out.
    ui_set_theme(index);
    ui_make_theme_brushes();
    HWND main = ui_kit.main_window;
    if (main && IsWindow(main)) {
        ui_apply_dark_title(main);
        ui_apply_list_colors(GetDlgItem(main, listings_list_id));
        InvalidateRect(main, nullptr, TRUE);
        // RDW_ALLCHILDREN carries the invalidation and erase to the main window's child controls
        // as well.
        RedrawWindow(main, nullptr, nullptr, RDW_ALLCHILDREN | RDW_ERASE | RDW_INVALIDATE);
    }
    recolour(settings_window);
    recolour(ui_note_window());
    ui_save_theme();
}

void ui_open_settings()
{
    // Only one Settings window exists; a second request just raises the open one.
    if (HWND open = ui_settings_window()) {
        SetForegroundWindow(open);
        return;
    }
    // Registration is repeated on each open; a class that already exists counts as registered.
    register_class();
    HWND main = ui_kit.main_window;
    settings_window = CreateWindowExW(0, settings_class, L"Settings", WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                      CW_USEDEFAULT, ui_settings_width, ui_settings_height, main, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
    // A failed creation leaves settings_window null and shows nothing.
    if (!settings_window) return;
    ui_place_beside_main(settings_window, main, ui_settings_width, ui_settings_height);
    ShowWindow(settings_window, SW_SHOW);
}

LRESULT CALLBACK ui_settings_wnd_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: return on_create(window);
    case WM_ERASEBKGND: return on_erase(window, reinterpret_cast<HDC>(wp));
    case WM_DRAWITEM: ui_draw_owner_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return 1;
    case WM_CTLCOLORSTATIC: return colors(reinterpret_cast<HDC>(wp), ui_slot_dim, ui_slot_window, ui_brush_window);
    // The combo's closed field asks for edit colours on some systems (Wine among them).
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: return colors(reinterpret_cast<HDC>(wp), ui_slot_text, ui_slot_panel, ui_brush_panel);
    case WM_COMMAND: return on_command(window, wp, lp);
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_DESTROY:
        // Cleared only when it names this window, so a newer Settings window's handle is not
        // dropped.
        if (settings_window == window) settings_window = nullptr;
        return 0;
    default: return DefWindowProcW(window, msg, wp, lp);
    }
}
