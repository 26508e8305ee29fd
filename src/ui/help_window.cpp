/*
 * Builds the Help window's page: each help section's body is measured as wrapped text, the help
 * page model turns those heights into card, title, rule and body rectangles, and the paint draws
 * one rounded card per section. ui_open_help measures at a fixed width on the screen's context to
 * size the window before it exists. ui_paint_help measures again at the width the live client
 * allows, so the cards follow the real window. ui_help_hwnd is the only record of the open window
 * and is cleared when that window is destroyed.
 */
#include "ui/help_window.h"

#include "ui/buttons.h"
#include "ui/kit_cards.h"
#include "ui/kit_paint.h"
#include "ui/main_window.h"
#include "ui/model/help_page.h"
#include "ui/model/theme.h"
#include "ui/theme_win.h"
#include "ui/win_class.h"
#include "ui/win_text.h"

#include <vector>

HWND ui_help_hwnd = nullptr;

namespace {


// The wrapped height of a body at width w in ui_font_text.
int body_height(HDC dc, const char* body, int w)
{
    const std::wstring text = utf8_to_wide(body);
    RECT r{0, 0, w, 0};
    // Falls back to the same stock font as draw_text, so the measured heights match what is drawn.
    HGDIOBJ old = SelectObject(dc, ui_font_text ? ui_font_text : GetStockObject(DEFAULT_GUI_FONT));
    // DT_CALCRECT only measures: with the width fixed, it sets r.bottom to the wrapped height and
    // draws nothing.
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    return r.bottom - r.top;
}

std::vector<int> body_heights(HDC dc, int w)
{
    std::vector<int> heights;
    // Heights follow ui_help_sections' order, so index i lines up with section i.
    for (const UiHelpSection& s : ui_help_sections) heights.push_back(body_height(dc, s.body, w));
    return heights;
}

void register_class()
{
    ui_register_window_class(ui_help_class, ui_help_wnd_proc, ui_brush_window);
}

RECT rect_of(const UiRect& r)
{
    return RECT{r.left, r.top, r.right, r.bottom};
}

void draw_text(HDC dc, const char* text, RECT r, HFONT font, COLORREF color, UINT format)
{
    const std::wstring w = utf8_to_wide(text);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, w.c_str(), -1, &r, format | DT_NOPREFIX);
    SelectObject(dc, old);
}

}  // namespace

void ui_paint_help(HWND hwnd, HDC dc)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    ui_paint_title_band(dc, client, ui_help_title);
    const COLORREF accent = ui_pal(ui_slot_accent);
    // Two blends of accent and border: edge outlines each card and rule draws the line under its
    // title.
    const COLORREF edge = blend_color(accent, ui_pal(ui_slot_border), 70);
    const COLORREF rule = blend_color(accent, ui_pal(ui_slot_border), 90);
    // cards[i] is drawn with ui_help_sections[i], so the model must give no more cards than there
    // are sections.
    const auto cards = ui_help_cards(client.right, body_heights(dc, ui_help_body_width(client.right)));
    for (size_t i = 0; i < cards.size(); ++i) {
        const UiHelpCard& c = cards[i];
        ui_fill_gradient_round(dc, rect_of(c.card), ui_pal(ui_slot_panel), edge, 12, false);
        draw_text(dc, ui_help_sections[i].title, rect_of(c.title), ui_font_serif, accent,
                  DT_SINGLELINE | DT_VCENTER);
        ui_fill_solid(dc, rect_of(c.rule), rule);
        draw_text(dc, ui_help_sections[i].body, rect_of(c.body), ui_font_text, ui_pal(ui_slot_text), DT_WORDBREAK);
    }
}

void ui_help_layout(HWND hwnd)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    const UiRect r = ui_help_close_rect(client.right, client.bottom);
    if (HWND close = GetDlgItem(hwnd, ui_help_close_id))
        MoveWindow(close, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

LRESULT CALLBACK ui_help_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        // Created at the origin; ui_help_layout places it once the client size is known.
        ui_create_owner_button(hwnd, L"Close", ui_help_close_id, 0, 0, 120, 36);
        ui_apply_dark_title(hwnd);
        ui_help_layout(hwnd);
        return 0;
    case WM_DESTROY:
        if (ui_help_hwnd == hwnd) ui_help_hwnd = nullptr;
        return 0;
    case WM_SIZE:
        ui_help_layout(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        ui_paint_help(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DRAWITEM: ui_draw_owner_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return TRUE;
    // Returning 1 stops the class brush from being painted first; the page paint draws the client
    // itself.
    case WM_ERASEBKGND: return 1;
    case WM_COMMAND:
        if (LOWORD(wp) == ui_help_close_id || LOWORD(wp) == IDCANCEL) DestroyWindow(hwnd);
        return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

void ui_open_help()
{
    if (ui_help_hwnd && IsWindow(ui_help_hwnd)) {
        SetForegroundWindow(ui_help_hwnd);
        BringWindowToTop(ui_help_hwnd);
        return;
    }
    register_class();
    // No window exists yet, so the screen's context is used to measure at the fixed measuring
    // width.
    HDC screen = GetDC(nullptr);
    const int client_h = ui_help_client_height(body_heights(screen, ui_help_measure_width));
    ReleaseDC(nullptr, screen);
    const DWORD style = WS_CAPTION | WS_SYSMENU;
    RECT r{0, 0, ui_help_client_width, client_h};
    // Turns the client size into a window size that includes the caption and border.
    AdjustWindowRectEx(&r, style, FALSE, 0);
    const std::wstring title = utf8_to_wide(ui_help_title);
    ui_help_hwnd = CreateWindowExW(0, ui_help_class, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT,
                                   r.right - r.left, r.bottom - r.top, ui_main.hwnd, nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    if (!ui_help_hwnd) return;
    ui_place_beside_main(ui_help_hwnd, ui_main.hwnd, r.right - r.left, r.bottom - r.top);
    ShowWindow(ui_help_hwnd, SW_SHOW);
}
