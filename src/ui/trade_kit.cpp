// What the trading windows share: child controls with the kit's fonts and the themed colours
// of their edits and labels.
#include "ui/trade_windows.h"

#include "ui/kit_paint.h"
#include "ui/main_window.h"
#include "ui/model/theme.h"
#include "ui/theme_win.h"
#include "ui/win_text.h"

#include <uxtheme.h>

namespace {

// Copies the fields one by one into a Win32 RECT for the GDI calls.
RECT win_rect(const UiRect& r)
{
    return RECT{r.left, r.top, r.right, r.bottom};
}

void draw_text(HDC dc, const std::string& text, const UiRect& box, HFONT font, COLORREF color, UINT flags)
{
    // The previous font is restored afterwards only when one was selected, so a null font draws in
    // whatever font the DC already holds.
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, color);
    RECT r = win_rect(box);
    const std::wstring wide = utf8_to_wide(text);
    // DT_NOPREFIX keeps an ampersand in the text literal instead of turning it into an underline.
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, flags | DT_NOPREFIX);
    if (old) SelectObject(dc, old);
}

}  // namespace

void ui_trade_paint_card(HDC dc, const UiTextCard& card, const UiCardLayout& l, bool last, COLORREF value_color)
{
    const COLORREF edge = blend_color(ui_pal(5), ui_pal(2), 70);
    // Only the last card gets the blended base; every other card uses slot 1 as it is.
    const COLORREF base = last ? blend_color(ui_pal(1), ui_pal(5), 28) : ui_pal(1);
    ui_fill_gradient_round(dc, win_rect(l.card), base, edge, 12, false);
    draw_text(dc, card.title, l.title, ui_font_serif, ui_pal(5), DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    // The one-pixel rule uses a temporary pen, which is deselected before it is deleted.
    HPEN pen = CreatePen(PS_SOLID, 1, blend_color(ui_pal(5), ui_pal(2), 90));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, l.rule_left, l.rule_y, nullptr);
    LineTo(dc, l.rule_right, l.rule_y);
    SelectObject(dc, old);
    DeleteObject(pen);
    // ui_font_text is preferred, with ui_font_body used when it is null.
    draw_text(dc, card.value, l.value, ui_font_text ? ui_font_text : ui_font_body, value_color, DT_WORDBREAK);
}

void ui_trade_status(const std::string& text)
{
    UiShellEvent ev;
    ev.kind = UiShellEventKind::status_text;
    ev.text = text;
    ui_dispatch(std::move(ev));
}

LRESULT ui_trade_ctl_color(UINT msg, HDC dc)
{
    // Labels draw transparently over the window brush; every other control-colour message gets
    // panel colours and the panel brush.
    if (msg == WM_CTLCOLORSTATIC) {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ui_pal(4));
        SetBkColor(dc, ui_pal(0));
        return reinterpret_cast<LRESULT>(ui_brush_window);
    }
    SetTextColor(dc, ui_pal(3));
    SetBkColor(dc, ui_pal(1));
    return reinterpret_cast<LRESULT>(ui_brush_panel);
}

HWND ui_trade_child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, DWORD ex_style, int id,
                    int x, int y, int w, int h, HFONT font)
{
    HWND c = CreateWindowExW(ex_style, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    // A failed creation returns null before any font or theme call is made.
    if (!c) return nullptr;
    if (font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The edits and combos draw in the palette's colours only without their visual theme.
    if (lstrcmpiW(cls, L"STATIC") != 0) SetWindowTheme(c, L"", L"");
    return c;
}
