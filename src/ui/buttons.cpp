/*
 * Gives owner-drawn buttons a hand cursor and a hover flag. ui_subclass_button swaps each button's
 * procedure for ui_button_subclass_proc. That procedure tracks the pointer, keeps the "tv.hot"
 * property set while the pointer is over the button, and repaints on each change. Other messages
 * go on to the BUTTON class procedure saved at the first swap. ui_create_owner_button builds and
 * subclasses such a button, and ui_place_beside_main positions a window through ui_place_beside
 * inside the main window's monitor work area.
 */
#include "ui/buttons.h"

#include "ui/kit_paint.h"
#include "ui/model/kit.h"

namespace {

// The BUTTON class procedure, captured by the first subclassed button and never changed.
WNDPROC button_class_proc = nullptr;

void set_hand_cursor()
{
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND, whose macro is narrow here
}

// Leave tracking is armed again on every move, because each request yields one WM_MOUSELEAVE. The
// flag is set and the button repainted only on entry, so moving within the button does not redraw
// it.
LRESULT on_mouse_move(HWND button)
{
    TRACKMOUSEEVENT tme{};
    tme.cbSize = sizeof tme;
    tme.dwFlags = TME_LEAVE;
    tme.hwndTrack = button;
    TrackMouseEvent(&tme);
    if (!GetPropW(button, L"tv.hot")) {
        SetPropW(button, L"tv.hot", reinterpret_cast<HANDLE>(1));
        InvalidateRect(button, nullptr, TRUE);
    }
    set_hand_cursor();
    return 0;
}

// Clears the flag and repaints so the owner draw shows the plain state.
LRESULT on_mouse_leave(HWND button)
{
    RemovePropW(button, L"tv.hot");
    InvalidateRect(button, nullptr, TRUE);
    return 0;
}

}  // namespace

LRESULT CALLBACK ui_button_subclass_proc(HWND button, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
            set_hand_cursor();
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE: return on_mouse_move(button);
    case WM_MOUSELEAVE: return on_mouse_leave(button);
    // The property is dropped before the window goes so none is left on it; the message still
    // reaches the class procedure.
    case WM_NCDESTROY: RemovePropW(button, L"tv.hot"); break;
    default: break;
    }
    return CallWindowProcW(button_class_proc, button, msg, wp, lp);
}

void ui_subclass_button(HWND button)
{
    if (!button) return;
    auto old = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ui_button_subclass_proc)));
    // Only the first replaced procedure is kept, and it is used for all buttons. This relies on
    // every button passed here still having the BUTTON class procedure.
    if (!button_class_proc) button_class_proc = old;
}

HWND ui_create_owner_button(HWND parent, const wchar_t* text, int id, int x, int y, int w, int h)
{
    HWND b = CreateWindowExW(0, L"BUTTON", text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | BS_OWNERDRAW, x, y, w, h,
                             parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                             nullptr);
    if (!b) return nullptr;
    if (ui_font_body) SendMessageW(b, WM_SETFONT, reinterpret_cast<WPARAM>(ui_font_body), TRUE);
    ui_subclass_button(b);
    return b;
}

void ui_place_beside_main(HWND window, HWND main, int w, int h)
{
    if (!window || !main || !IsWindow(main)) return;
    RECT mr{};
    GetWindowRect(main, &mr);
    MONITORINFO mi{};
    mi.cbSize = sizeof mi;
    if (!GetMonitorInfoW(MonitorFromWindow(main, MONITOR_DEFAULTTONEAREST), &mi)) return;
    const RECT& wa = mi.rcWork;
    const UiPoint at = ui_place_beside({mr.left, mr.top, mr.right, mr.bottom}, {wa.left, wa.top, wa.right, wa.bottom},
                                       w, h);
    // Only the position changes; size, z-order and activation stay, and w and h serve only to
    // choose the spot.
    SetWindowPos(window, nullptr, at.x, at.y, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_NOACTIVATE);
}
