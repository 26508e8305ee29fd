/*
 * Opens a resizable history chart beside the main window and draws it from the shell's history
 * rows. The frame owns a heap UiChartData in its user data, created in WM_CREATE and deleted in
 * WM_DESTROY. A change in either combo runs ui_chart_recompute, which reads both selections,
 * rebuilds that state from the history and the current time, sets the summary and invalidates the
 * plot child. The plot child reads its parent's state and passes it to ui_draw_chart. That
 * function gets rectangles and points from ui_chart_geometry and only fills and strokes them.
 * While it exists, the frame is also held in ui_modeless slot 7.
 */
#include "ui/chart_window.h"

#include "base/clock.h"
#include "ui/buttons.h"
#include "ui/kit_paint.h"
#include "ui/main_window.h"
#include "ui/model/theme.h"
#include "ui/start.h"
#include "ui/theme_win.h"
#include "ui/win_class.h"
#include "ui/win_text.h"

#include <uxtheme.h>

#include <vector>

// The open chart window or null; ui_open_chart raises it instead of making a second, and
// on_destroy clears it.
HWND ui_chart_hwnd = nullptr;

namespace {

// This window's index in ui_modeless; on_destroy clears the slot only while it still holds this
// window.
constexpr int modeless_slot = 7;

UiChartData* state_of(HWND chart)
{
    // A null window gives null, and so does one whose state has already been deleted.
    return chart ? reinterpret_cast<UiChartData*>(GetWindowLongPtrW(chart, GWLP_USERDATA)) : nullptr;
}

HWND make_child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, DWORD ex, int id, HFONT font)
{
    // Children start at a placeholder size and ui_chart_layout gives the real places.
    HWND w = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 200, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (w && font) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return w;
}

void make_combo(HWND hwnd, int id, std::initializer_list<const wchar_t*> items, int selected)
{
    HWND combo = make_child(hwnd, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, id, ui_font_body);
    if (!combo) return;
    // Empty theme strings turn visual styles off for this combo.
    SetWindowTheme(combo, L"", L"");
    for (const wchar_t* item : items) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
    SendMessageW(combo, CB_SETCURSEL, selected, 0);
}

void register_plot_class()
{
    ui_register_window_class(ui_chart_plot_class, ui_chart_plot_wnd_proc, ui_brush_panel);
}

void on_create(HWND hwnd)
{
    auto* state = new UiChartData();
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
    // The list order gives the range index read back in ui_chart_recompute, and ui_chart_all is
    // used here as the index selected, so it has to be the position of the All entry.
    make_combo(hwnd, ui_chart_range_combo, {L"24 hours", L"7 days", L"30 days", L"90 days", L"All"}, ui_chart_all);
    make_combo(hwnd, ui_chart_mode_combo, {L"Line", L"Bar"}, 0);
    make_child(hwnd, L"STATIC", L"", 0, 0, ui_chart_summary, ui_font_body);
    // The plot class is registered before the child that uses it is created.
    register_plot_class();
    make_child(hwnd, ui_chart_plot_class, L"", 0, WS_EX_CLIENTEDGE, ui_chart_plot, nullptr);
    ui_create_owner_button(hwnd, L"Close", ui_chart_close, 0, 0, 120, 34);
    ui_apply_dark_title(hwnd);
    ui_chart_layout(hwnd);
    // Fills the state from the combos' first selections before the first paint.
    ui_chart_recompute(hwnd, *state);
}

void on_destroy(HWND hwnd)
{
    delete state_of(hwnd);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (ui_chart_hwnd == hwnd) ui_chart_hwnd = nullptr;
    if (ui_modeless[modeless_slot] == hwnd) ui_modeless[modeless_slot] = nullptr;
}

void on_command(HWND hwnd, int id, int code)
{
    // Only a selection change recomputes; other combo notifications, such as the list dropping,
    // are ignored.
    if ((id == ui_chart_range_combo || id == ui_chart_mode_combo) && code == CBN_SELCHANGE) {
        if (UiChartData* state = state_of(hwnd)) ui_chart_recompute(hwnd, *state);
    } else if (id == ui_chart_close || id == IDCANCEL) {
        DestroyWindow(hwnd);
    }
}

void fill(HDC dc, const UiRect& r, COLORREF color)
{
    ui_fill_solid(dc, RECT{r.left, r.top, r.right, r.bottom}, color);
}

void draw_caption(HDC dc, const UiChartGeometry& g)
{
    const std::wstring text = utf8_to_wide(g.caption_text);
    RECT r{g.caption.left, g.caption.top, g.caption.right, g.caption.bottom};
    HGDIOBJ old = SelectObject(dc, ui_font_small ? ui_font_small : GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ui_pal(ui_slot_dim));
    DrawTextW(dc, text.c_str(), -1, &r, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, old);
}

void paint_plot(HWND plot)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(plot, &ps);
    RECT client{};
    GetClientRect(plot, &client);
    if (client.right > 0 && client.bottom > 0) {
        // Drawn off screen and copied once, so a combo change never flickers.
        HDC mem = CreateCompatibleDC(dc);
        HBITMAP bmp = CreateCompatibleBitmap(dc, client.right, client.bottom);
        HGDIOBJ old = SelectObject(mem, bmp);
        // The plot reads its parent's state; a parent without state still gets the panel
        // background from ui_draw_chart.
        ui_draw_chart(mem, client, state_of(GetParent(plot)));
        BitBlt(dc, 0, 0, client.right, client.bottom, mem, 0, 0, SRCCOPY);
        // The old bitmap is selected back before deleting, since a bitmap still selected into a DC
        // is not deleted.
        SelectObject(mem, old);
        DeleteObject(bmp);
        DeleteDC(mem);
    }
    EndPaint(plot, &ps);
}

}  // namespace

void ui_chart_draw_series(HDC dc, const std::vector<UiChartPoint>& points, COLORREF color)
{
    if (points.empty()) return;
    std::vector<POINT> pts;
    for (const UiChartPoint& p : points) pts.push_back(POINT{p.x, p.y});
    HPEN pen = CreatePen(PS_SOLID, 2, color);
    HGDIOBJ old = SelectObject(dc, pen);
    // A single point becomes a one-pixel stroke, since Polyline needs at least two points.
    if (pts.size() == 1) {
        MoveToEx(dc, pts[0].x, pts[0].y, nullptr);
        LineTo(dc, pts[0].x + 1, pts[0].y);
    } else {
        Polyline(dc, pts.data(), static_cast<int>(pts.size()));
    }
    SelectObject(dc, old);
    DeleteObject(pen);
}

void ui_draw_chart(HDC dc, const RECT& r, const UiChartData* state)
{
    FillRect(dc, &r, ui_brush_panel);
    if (!state) return;
    const UiChartGeometry g = ui_chart_geometry(UiRect{r.left, r.top, r.right, r.bottom}, *state);
    if (!g.plot) return;
    // Baseline, one pixel tall, just below the plot area.
    fill(dc, UiRect{g.area.left, g.area.bottom, g.area.right, g.area.bottom + 1}, ui_pal(ui_slot_border));
    // Each bar has an in part in the accent colour and an out part in the dim colour; the two
    // lines use the same pair.
    for (const UiChartBar& b : g.bars) {
        fill(dc, b.in, ui_pal(ui_slot_accent));
        fill(dc, b.out, ui_pal(ui_slot_dim));
    }
    ui_chart_draw_series(dc, g.in_line, ui_pal(ui_slot_accent));
    ui_chart_draw_series(dc, g.out_line, ui_pal(ui_slot_dim));
    draw_caption(dc, g);
}

void ui_chart_recompute(HWND hwnd, UiChartData& state)
{
    // CB_GETCURSEL gives -1 with no selection, which falls back to ui_chart_all; the mode is bars
    // only when the second entry, Bar, is chosen.
    const int range = static_cast<int>(SendDlgItemMessageW(hwnd, ui_chart_range_combo, CB_GETCURSEL, 0, 0));
    const bool bars = SendDlgItemMessageW(hwnd, ui_chart_mode_combo, CB_GETCURSEL, 0, 0) == 1;
    state = ui_chart_recompute(ui_main.shell.history_rows, range < 0 ? ui_chart_all : range, bars,
                               ov_kelvo_unix_now(), ui_local_time_text);
    SetDlgItemTextW(hwnd, ui_chart_summary, utf8_to_wide(state.summary).c_str());
    // The plot repaints without erasing, since its paint covers the whole client.
    if (HWND plot = GetDlgItem(hwnd, ui_chart_plot)) InvalidateRect(plot, nullptr, FALSE);
}

void ui_chart_layout(HWND hwnd)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    for (const UiPlacedControl& c : ui_chart_layout_rects(client.right, client.bottom)) {
        HWND w = GetDlgItem(hwnd, c.id);
        if (!w) continue;
        // A drop-down list's window height includes its open list.
        const bool combo = c.id == ui_chart_range_combo || c.id == ui_chart_mode_combo;
        const int h = combo ? 200 : c.rect.bottom - c.rect.top;
        MoveWindow(w, c.rect.left, c.rect.top, c.rect.right - c.rect.left, h, TRUE);
    }
}

LRESULT CALLBACK ui_chart_plot_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    // The plot's paint covers its whole client off screen, so erasing would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: paint_plot(hwnd); return 0;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

LRESULT CALLBACK ui_chart_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: on_create(hwnd); return 0;
    case WM_DESTROY: on_destroy(hwnd); return 0;
    case WM_SIZE: ui_chart_layout(hwnd); return 0;
    case WM_ERASEBKGND: {
        RECT r{};
        GetClientRect(hwnd, &r);
        // The frame's background is filled here; each child paints its own.
        FillRect(reinterpret_cast<HDC>(wp), &r, ui_brush_window);
        return 1;
    }
    case WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
        // The frame cannot be dragged smaller than 560 x 360.
        mm->ptMinTrackSize.x = 560;
        mm->ptMinTrackSize.y = 360;
        return 0;
    }
    case WM_DRAWITEM: ui_draw_owner_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return TRUE;
    case WM_COMMAND: on_command(hwnd, LOWORD(wp), HIWORD(wp)); return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wp);
        // The summary static is drawn in the text colour over the window brush.
        SetTextColor(dc, ui_pal(ui_slot_text));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(ui_brush_window);
    }
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

void ui_open_chart()
{
    // A second open raises the existing chart instead of making another.
    if (ui_chart_hwnd && IsWindow(ui_chart_hwnd)) {
        SetForegroundWindow(ui_chart_hwnd);
        BringWindowToTop(ui_chart_hwnd);
        return;
    }
    ui_register_window_class(ui_chart_class, ui_chart_wnd_proc, ui_brush_window);
    // Fixed 720 x 480 outer size; as a window owned by the main window, it stays above it and is
    // destroyed with it.
    ui_chart_hwnd = CreateWindowExW(0, ui_chart_class, L"History chart", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                    CW_USEDEFAULT, 720, 480, ui_main.hwnd, nullptr, GetModuleHandleW(nullptr),
                                    nullptr);
    if (!ui_chart_hwnd) return;
    // The slot is set only after creation succeeds and is cleared again by on_destroy.
    ui_modeless[modeless_slot] = ui_chart_hwnd;
    ui_place_beside_main(ui_chart_hwnd, ui_main.hwnd, 720, 480);
    ShowWindow(ui_chart_hwnd, SW_SHOW);
}
