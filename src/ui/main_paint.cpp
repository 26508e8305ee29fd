// The main window's background, band, banner and panels, and its controls' colours.
#include "ui/main_window.h"

#include "ui/kit_paint.h"
#include "ui/model/layout.h"
#include "ui/model/texts.h"
#include "ui/model/theme.h"
#include "ui/theme_win.h"

namespace {

// Status text is busy green while status dots run and red for error text; the version label takes
// version_update_color while an update is available.
constexpr COLORREF status_busy_color = RGB(0x38, 0xcc, 0x62);
constexpr COLORREF status_error_color = RGB(0xdc, 0x38, 0x38);
constexpr COLORREF version_update_color = RGB(0xff, 0x5c, 0x48);

// Copies the layout's rectangle field by field into a Win32 RECT.
RECT to_rect(const UiRect& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

void paint_banner(HDC dc, int client_width)
{
    // Nothing is drawn when there is no banner, when GetObjectW cannot read its size, or when the
    // crop says not to draw; the band fill then shows on its own.
    if (!ui_main.banner) return;
    BITMAP bm{};
    if (!GetObjectW(ui_main.banner, sizeof bm, &bm)) return;
    // The crop picks the source rectangle, which is then stretched to the full client width and
    // ui_band_height.
    const UiBannerCrop crop = ui_banner_crop(client_width, bm.bmWidth, bm.bmHeight);
    if (!crop.draw) return;
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, ui_main.banner);
    // HALFTONE scaling needs the brush origin reset after it is set; the previous mode is restored
    // once the copy is done.
    const int old_mode = SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, 0, 0, client_width, ui_band_height, src, crop.x, crop.y, crop.w, crop.h, SRCCOPY);
    SetStretchBltMode(dc, old_mode);
    SelectObject(src, old);
    DeleteDC(src);
}

// Fills the rounded panel, draws a small outlined glyph with a 2-pixel accent pen and white fill
// at fixed offsets, then a 1-pixel divider across the middle, inset 16 pixels on each side.
void paint_wallet_panel(HDC dc, const RECT& r)
{
    ui_fill_round_panel(dc, r, ui_pal(ui_slot_panel), ui_pal(ui_slot_border));
    HPEN glyph = CreatePen(PS_SOLID, 2, ui_pal(ui_slot_accent));
    HGDIOBJ old_pen = SelectObject(dc, glyph);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    RoundRect(dc, r.left + 16, r.top + 25, r.left + 37, r.top + 40, 4, 4);
    MoveToEx(dc, r.left + 16, r.top + 31, nullptr);
    LineTo(dc, r.left + 36, r.top + 31);
    SelectObject(dc, old_brush);
    HPEN divider = CreatePen(PS_SOLID, 1, ui_pal(ui_slot_border));
    SelectObject(dc, divider);
    const int m = (r.top + r.bottom) / 2;
    MoveToEx(dc, r.left + 16, m, nullptr);
    LineTo(dc, r.right - 16, m);
    // The old pen is selected back before either pen is deleted, because a pen still selected into
    // the DC is not freed.
    SelectObject(dc, old_pen);
    DeleteObject(divider);
    DeleteObject(glyph);
}

// The control's top edge in the main window's client coordinates; ui_main_ctl_color compares it
// with the band height.
int control_top(HWND control)
{
    RECT r{};
    GetWindowRect(control, &r);
    POINT p = {r.left, r.top};
    ScreenToClient(ui_main.hwnd, &p);
    return p.y;
}

}  // namespace

void ui_paint_main_background(HDC dc)
{
    RECT client{};
    GetClientRect(ui_main.hwnd, &client);
    const UiMainLayout layout = ui_layout_main_rects(client.right, client.bottom);
    // The order matters: the window fill comes first, the band over it, the banner over the band,
    // then the panels; a null brush skips its fill.
    if (ui_brush_window) FillRect(dc, &client, ui_brush_window);
    const RECT band = to_rect(layout.band);
    if (ui_brush_band) FillRect(dc, &band, ui_brush_band);
    paint_banner(dc, client.right);
    paint_wallet_panel(dc, to_rect(layout.wallet_panel));
    ui_fill_round_panel(dc, to_rect(layout.filter_bar), ui_pal(ui_slot_panel), ui_pal(ui_slot_border));
}

LRESULT ui_main_ctl_color(UINT msg, HDC dc, HWND control)
{
    const int id = GetDlgCtrlID(control);
    // The details edit sits on the window colour; any other edit, such as the search box, sits on
    // the panel colour.
    if (msg == WM_CTLCOLOREDIT) {
        if (id == ui_ctl_details) {
            SetTextColor(dc, ui_pal(ui_slot_text));
            SetBkColor(dc, ui_pal(ui_slot_window));
            return reinterpret_cast<LRESULT>(ui_brush_window);
        }
        SetTextColor(dc, ui_pal(ui_slot_text));
        SetBkColor(dc, ui_pal(ui_slot_panel));
        return reinterpret_cast<LRESULT>(ui_brush_panel);
    }
    SetBkMode(dc, TRANSPARENT);
    COLORREF text = ui_pal(ui_slot_dim);
    if (id == ui_ctl_status) {
        // Busy wins over error and error wins over plain text; for example, a running status shows
        // green even when its text reads as an error.
        text = ui_main.shell.status_dots ? status_busy_color
               : is_error_text(ui_main.shell.status_text) ? status_error_color
                                                    : ui_pal(ui_slot_text);
    } else if (id == ui_ctl_version) {
        // A negative latest_version means no version is known, so the label stays dim whatever
        // update_available holds.
        text = ui_main.shell.latest_version < 0 ? ui_pal(ui_slot_dim)
               : ui_main.shell.update_available ? version_update_color
                                          : ui_pal(ui_slot_accent);
    } else if (id == ui_ctl_handle || id == ui_ctl_balance || id == ui_ctl_details) {
        text = ui_pal(ui_slot_text);
    }
    SetTextColor(dc, text);
    // Any static whose top lies within the band takes the band's colour and brush, so it blends
    // with the band whatever its id.
    if (control_top(control) < ui_band_height) {
        SetBkColor(dc, ui_band_color);
        return reinterpret_cast<LRESULT>(ui_brush_band);
    }
    // The wallet and balance labels sit on the wallet panel, so they take the panel's colour.
    if (id == ui_ctl_handle || id == ui_ctl_balance || id == ui_ctl_wallet_caption || id == ui_ctl_balance_caption) {
        SetBkColor(dc, ui_pal(ui_slot_panel));
        return reinterpret_cast<LRESULT>(ui_brush_panel);
    }
    SetBkColor(dc, ui_pal(ui_slot_window));
    return reinterpret_cast<LRESULT>(ui_brush_window);
}
