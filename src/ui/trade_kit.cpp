// What the trading windows share: child controls with the kit's fonts and the themed colours
// of their edits and labels.
#include "ui/trade_windows.h"

#include "ui/model/theme.h"
#include "ui/theme_win.h"

#include <uxtheme.h>

LRESULT ui_trade_ctl_color(UINT msg, HDC dc)
{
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
    if (!c) return nullptr;
    if (font) SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The edits and combos draw in the palette's colours only without their visual theme.
    if (lstrcmpiW(cls, L"STATIC") != 0) SetWindowTheme(c, L"", L"");
    return c;
}
