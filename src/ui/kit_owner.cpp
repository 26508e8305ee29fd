// The one painter of every owner-drawn button (action tiles, icon buttons, ordinary buttons)
// and the listings header's custom draw.
#include "ui/kit_paint.h"

#include "ui/kit_gdi.h"
#include "ui/model/kit.h"
#include "ui/model/theme.h"
#include "ui/theme_win.h"
#include "ui/win_text.h"
#include "wallet/wallet_load.h"

#include <cmath>
#include <string>

namespace {

using namespace ui_kit_gdi;

UiRect to_ui(const RECT& r)
{
    return {r.left, r.top, r.right, r.bottom};
}

bool is_tile(int id)
{
    return ui_tile_info(id).is_tile;
}

// Gathers the state the model's painters take. Pressed and disabled come from the draw item, hot
// from the tv.hot property or hot-light, and busy from tv.busy. The alert flash is set only while
// an offer alert is on and in its lit phase.
UiItemState item_state(const DRAWITEMSTRUCT* item)
{
    UiItemState st;
    st.pressed = (item->itemState & ODS_SELECTED) != 0;
    st.disabled = (item->itemState & ODS_DISABLED) != 0;
    st.hot = GetPropW(item->hwndItem, L"tv.hot") != nullptr || (item->itemState & ODS_HOTLIGHT) != 0;
    st.busy = GetPropW(item->hwndItem, L"tv.busy") != nullptr;
    st.alert_flash = ui_kit.offer_alert && ui_kit.alert_phase;
    return st;
}

// The colour behind the button; on the main window it depends on where the button sits.
COLORREF background_of(const DRAWITEMSTRUCT* item)
{
    // Only a button directly on the main window gets its rectangle mapped into the main client's
    // coordinates; elsewhere ui_button_background receives a zero rectangle with on_main false.
    HWND parent = GetParent(item->hwndItem);
    const bool on_main = parent && parent == ui_kit.main_window;
    RECT r{};
    if (on_main) {
        GetWindowRect(item->hwndItem, &r);
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    }
    return ui_button_background(on_main, to_ui(r), ui_kit.layout);
}

std::wstring window_text(HWND w)
{
    wchar_t buf[128] = {};
    GetWindowTextW(w, buf, 128);
    return buf;
}

int text_width(HDC dc, HFONT font, const std::wstring& text)
{
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    RECT r = {0, 0, 0, 0};
    // DT_CALCRECT only measures, growing the empty rectangle to the text's extent.
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    if (old) SelectObject(dc, old);
    return r.right - r.left;
}

void draw_text(HDC dc, HFONT font, const std::wstring& text, RECT r, COLORREF color, UINT flags)
{
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, color);
    DrawTextW(dc, text.c_str(), -1, &r, flags);
    if (old) SelectObject(dc, old);
}

void paint_tile(const DRAWITEMSTRUCT* item, const UiItemState& st, COLORREF bg)
{
    HDC dc = item->hDC;
    const RECT& rc = item->rcItem;
    const int id = static_cast<int>(item->CtlID);
    const UiTilePaint paint = ui_tile_paint(id, st, bg);
    ui_fill_gradient_round(dc, rc, paint.face, paint.edge, 16, st.pressed);
    const UiTileInfo tile = ui_tile_info(id);
    // A busy tile shows the button's own window text instead of the tile title, and no subtitle.
    const std::wstring title = st.busy ? window_text(item->hwndItem) : utf8_to_wide(tile.title);
    const std::wstring subtitle = st.busy ? L"" : utf8_to_wide(tile.subtitle);
    int w = text_width(dc, ui_font_heading, title);
    // The wider of the two lines is what ui_tile_origin uses to place the icon and text block.
    if (!subtitle.empty()) w = std::max(w, text_width(dc, ui_font_tiny, subtitle));
    const UiPoint o = ui_tile_origin(to_ui(rc), w, st.pressed);
    ui_draw_icon(dc, id, o.x + 18, o.y, paint.icon, 17);
    const int right = ui_tile_text_right(to_ui(rc), o.x, w);
    const UINT flags = DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER;
    if (st.busy) {
        // Busy: one 22-px line centred on o.y. Otherwise the title fills the 20 px above o.y and
        // the subtitle the 18 px below, with the text starting 48 px right of the origin.
        draw_text(dc, ui_font_heading, title, {o.x + 48, o.y - 11, right, o.y + 11}, paint.text, flags);
        return;
    }
    draw_text(dc, ui_font_heading, title, {o.x + 48, o.y - 20, right, o.y}, paint.text, flags);
    draw_text(dc, ui_font_tiny, subtitle, {o.x + 48, o.y, right, o.y + 18}, paint.subtitle, flags);
}

void paint_icon_button(const DRAWITEMSTRUCT* item, const UiItemState& st)
{
    const RECT& rc = item->rcItem;
    const int p = st.pressed ? 1 : 0;
    ui_draw_icon(item->hDC, static_cast<int>(item->CtlID), (rc.left + rc.right) / 2 + p, (rc.top + rc.bottom) / 2 + p,
                 ui_icon_button_color(st), 10);
}

void paint_gear(HDC dc, int cx, int cy, COLORREF color)
{
    PenScope pen(dc, color, 2, false);
    Ellipse(dc, cx - 6, cy - 6, cx + 7, cy + 7);
    const double pi = 3.14159265358979323846;
    // Eight spokes at 45-degree steps run from radius 5 to 10. At i = 2 the angle is pi/2 and cos
    // gives about 6e-17, which truncates to 0, so that spoke runs straight down from (cx, cy+5) to
    // (cx, cy+10).
    for (int i = 0; i < 8; ++i) {
        const double a = i * pi / 4;
        MoveToEx(dc, cx + static_cast<int>(5 * std::cos(a)), cy + static_cast<int>(5 * std::sin(a)), nullptr);
        LineTo(dc, cx + static_cast<int>(10 * std::cos(a)), cy + static_cast<int>(10 * std::sin(a)));
    }
}

void paint_button_face(HDC dc, const RECT& rc, const UiButtonPaint& paint)
{
    HRGN rgn = CreateRoundRectRgn(rc.left, rc.top, rc.right, rc.bottom, 14, 14);
    // The gradient rows are clipped to the rounded shape; the clip is removed again before the
    // edge is drawn.
    SelectClipRgn(dc, rgn);
    const int h = rc.bottom - rc.top;
    for (int i = 0; i < h; ++i) {
        // Each pixel row gets its own 1-px pen, coloured by ui_gradient_row_color for row i of h.
        PenScope row(dc, ui_gradient_row_color(paint.top, paint.bottom, i, h), 1, false);
        MoveToEx(dc, rc.left, rc.top + i, nullptr);
        LineTo(dc, rc.right, rc.top + i);
    }
    SelectClipRgn(dc, nullptr);
    {
        PenScope edge(dc, paint.edge, 1, false);
        RoundRect(dc, rc.left, rc.top, rc.right - 1, rc.bottom - 1, 14, 14);
    }
    if (rgn) DeleteObject(rgn);
}

void paint_button(const DRAWITEMSTRUCT* item, const UiItemState& st, COLORREF bg)
{
    HDC dc = item->hDC;
    const RECT& rc = item->rcItem;
    const int id = static_cast<int>(item->CtlID);
    const int p = st.pressed ? 1 : 0;
    const UiButtonPaint paint = ui_button_paint(st, bg);
    paint_button_face(dc, rc, paint);
    const int cy = (rc.top + rc.bottom) / 2 + p;
    // The settings button shows only the gear, never its window text.
    if (id == ui_id_settings) {
        paint_gear(dc, (rc.left + rc.right) / 2 + p, cy, paint.text);
        return;
    }
    RECT tr = {rc.left + p, rc.top + p, rc.right + p, rc.bottom + p};
    const std::wstring text = window_text(item->hwndItem);
    if (id == ui_id_refresh || id == ui_id_help) {
        ui_draw_icon(dc, id, rc.left + p + 18, cy, paint.text, 10);
        // Refresh text starts 28 px in and help text 40 px in, past the icon centred 18 px from
        // the left.
        tr.left += id == ui_id_refresh ? 28 : 40;
        draw_text(dc, ui_font_body, text, tr, paint.text, DT_LEFT | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
        return;
    }
    // A hook in ui_kit, when set, answers instead of ov_kelvo_is_connected.
    bool (*connected)() = ui_kit.is_connected ? ui_kit.is_connected : ov_kelvo_is_connected;
    // Only while connected does the connect button get the dot, with its centred text moved 18 px
    // right.
    if (id == ui_id_connect && connected()) {
        ui_draw_icon(dc, ui_id_connect, rc.left + p + 16, cy, ui_connected_dot, 10);
        tr.left += 18;
    }
    draw_text(dc, ui_font_body, text, tr, paint.text, DT_CENTER | DT_SINGLELINE | DT_VCENTER);
}

}  // namespace

void ui_draw_owner_item(const DRAWITEMSTRUCT* item)
{
    if (!item || item->CtlType != ODT_BUTTON) return;
    const UiItemState st = item_state(item);
    const COLORREF bg = background_of(item);
    // The whole item is filled with the background first, so the corners outside the rounded faces
    // show the colour behind the button.
    HBRUSH fill = CreateSolidBrush(bg);
    FillRect(item->hDC, &item->rcItem, fill);
    DeleteObject(fill);
    SetBkMode(item->hDC, TRANSPARENT);
    const int id = static_cast<int>(item->CtlID);
    // Tiles are checked first, the copy and header refresh buttons draw only an icon, and every
    // other id gets a button face.
    if (is_tile(id)) {
        paint_tile(item, st, bg);
    } else if (id == ui_id_copy || id == ui_id_header_refresh) {
        paint_icon_button(item, st);
    } else {
        paint_button(item, st, bg);
    }
}

LRESULT ui_header_custom_draw(NMCUSTOMDRAW* draw)
{
    if (!draw) return CDRF_DODEFAULT;
    // Asking for item notifications at prepaint brings each column back as CDDS_ITEMPREPAINT;
    // other stages are left to the header.
    if (draw->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (draw->dwDrawStage != CDDS_ITEMPREPAINT) return CDRF_DODEFAULT;
    HDC dc = draw->hdc;
    const RECT rc = draw->rc;
    if (ui_brush_caption) FillRect(dc, &rc, ui_brush_caption);
    {
        PenScope edge(dc, ui_pal(ui_slot_border), 1, false);
        // A 1-px border line at each item's right edge separates the columns.
        MoveToEx(dc, rc.right - 1, rc.top, nullptr);
        LineTo(dc, rc.right - 1, rc.bottom);
    }
    wchar_t buf[64] = {};
    HDITEMW hd{};
    hd.mask = HDI_TEXT;
    hd.pszText = buf;
    hd.cchTextMax = 64;
    // The column's text is fetched into a 64-character buffer, so longer titles are cut.
    SendMessageW(draw->hdr.hwndFrom, HDM_GETITEMW, draw->dwItemSpec, reinterpret_cast<LPARAM>(&hd));
    SetBkMode(dc, TRANSPARENT);
    draw_text(dc, ui_font_small, buf, {rc.left + 8, rc.top, rc.right - 8, rc.bottom}, ui_pal(ui_slot_dim),
              DT_SINGLELINE | DT_VCENTER);
    // Skipping the default stops the header from painting its own item over this one.
    return CDRF_SKIPDEFAULT;
}
