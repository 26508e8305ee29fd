// The listings list's custom draw: the palette's row colours, the flashing rows of the offer
// alert, and what an empty list says.
#include "ui/main_window.h"

#include "ui/kit_paint.h"
#include "ui/model/book_view.h"
#include "ui/model/theme.h"
#include "ui/test_seams.h"
#include "ui/win_text.h"

#include <commctrl.h>

namespace {

// The alert rows draw alert_text on a background that swaps between alert_bright and alert_dark as
// shell.alert_phase toggles, so a flagged row flashes each time ui_redraw_offer_rows repaints it.
constexpr COLORREF alert_text = RGB(0xff, 0xf4, 0xdc);
constexpr COLORREF alert_bright = RGB(0xd6, 0x84, 0x1c);
constexpr COLORREF alert_dark = RGB(0x48, 0x2c, 0x10);
constexpr int buy_tile_icon = 1009;

// Set through ui_list_postpaint_for_bench; when non-null it runs after every postpaint stage of
// the list, whether the list is empty or not.
void (*postpaint_hook)() = nullptr;

// True only while the offer alert is on and the row is a valid index into offer_rows whose flag is
// set; a row of -1 or one past the end of offer_rows never alerts.
bool row_alerts(int row)
{
    return ui_main.shell.offer_alert && row >= 0 && static_cast<size_t>(row) < ui_main.offer_rows.size() &&
           ui_main.offer_rows[static_cast<size_t>(row)];
}

void color_item(NMLVCUSTOMDRAW* draw)
{
    // dwItemSpec is the list's item index, and ui_list_row maps it to the book row, because the
    // owner-data list shows only the rows in list_rows.
    if (row_alerts(ui_list_row(static_cast<int>(draw->nmcd.dwItemSpec)))) {
        draw->clrText = alert_text;
        draw->clrTextBk = ui_main.shell.alert_phase ? alert_bright : alert_dark;
        return;
    }
    // Rows that do not alert read the palette on every paint, so a palette change shows at the
    // next repaint.
    draw->clrText = ui_pal(ui_slot_text);
    draw->clrTextBk = ui_pal(ui_slot_panel);
}

// Draws one centred, vertically centred line in band with the given font and restores the DC's
// previous font; extra adds flags such as DT_END_ELLIPSIS.
void draw_line(HDC dc, HFONT font, const std::string& text, RECT band, UINT extra)
{
    HGDIOBJ old = SelectObject(dc, font);
    std::wstring w = utf8_to_wide(text);
    DrawTextW(dc, w.c_str(), -1, &band, DT_CENTER | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | extra);
    SelectObject(dc, old);
}

void paint_empty_state(HWND list, HDC dc)
{
    RECT area{};
    GetClientRect(list, &area);
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT head{};
    // Moving the top down by the header's height centres the message in the rows area below the
    // column titles; only the header's size is used, so its screen coordinates do no harm.
    if (header && GetWindowRect(header, &head)) area.top += head.bottom - head.top;
    // b is the heading's top, 20 pixels above the middle; for an area from 30 to 430, b is 210,
    // the icon is centred at 182, the heading fills 210 to 238 and the hint fills 238 to 262.
    const int b = area.top + (area.bottom - area.top) / 2 - 20;
    const UiEmptyState empty = ui_empty_state(ui_main.shell.book_rows);
    // Transparent mode keeps the text from painting boxes over the list's background; the old mode
    // and colour are restored afterwards.
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF old_color = SetTextColor(dc, ui_pal(ui_slot_dim));
    ui_draw_icon(dc, buy_tile_icon, (area.left + area.right) / 2, b - 28, ui_pal(ui_slot_dim), 10);
    draw_line(dc, ui_font_heading, empty.heading, {area.left, b, area.right, b + 28}, 0);
    draw_line(dc, ui_font_small, empty.hint, {area.left, b + 28, area.right, b + 52}, DT_END_ELLIPSIS);
    SetTextColor(dc, old_color);
    SetBkMode(dc, old_mode);
}

}  // namespace

void ui_list_postpaint_for_bench(void (*hook)())
{
    postpaint_hook = hook;
}

// offer_rows always ends up the same length as book_rows; while no wallet is connected every flag
// stays 0, so no row alerts.
void ui_mark_offer_rows(const UiShellEnv& env)
{
    const auto& rows = ui_main.shell.book_rows;
    ui_main.offer_rows.assign(rows.size(), 0);
    if (!env.connected) return;
    for (size_t i = 0; i < rows.size(); ++i)
        ui_main.offer_rows[i] = ui_listing_has_offers_for_me(rows[i], env.user_key, env.spends) ? 1 : 0;
}

void ui_redraw_offer_rows()
{
    HWND list = ui_main_control(ui_ctl_listings);
    if (!list) return;
    const int top = static_cast<int>(SendMessageW(list, LVM_GETTOPINDEX, 0, 0));
    // page counts only fully visible rows, so the loop goes one item further.
    const int page = static_cast<int>(SendMessageW(list, LVM_GETCOUNTPERPAGE, 0, 0));
    // A partly shown row below the last full one flashes too.
    for (int item = top; item <= top + page; ++item) {
        // An item without a book row gives -1, which turns into a huge size_t and fails the bounds
        // test, as do items past the end of the list.
        const auto row = static_cast<size_t>(ui_list_row(item));
        // Only flagged rows are redrawn, so rows that do not alert are not repainted on each
        // flash.
        if (row < ui_main.offer_rows.size() && ui_main.offer_rows[row]) SendMessageW(list, LVM_REDRAWITEMS, item, item);
    }
}

LRESULT ui_list_custom_draw(NMLVCUSTOMDRAW* draw)
{
    switch (draw->nmcd.dwDrawStage) {
    // Asks for a notification for each item and one after the whole list has painted.
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    case CDDS_POSTPAINT: {
        HWND list = draw->nmcd.hdr.hwndFrom;
        // The empty-state message is drawn after the default painting, and only when the list has
        // no items.
        if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 0) paint_empty_state(list, draw->nmcd.hdc);
        if (postpaint_hook) postpaint_hook();
        return CDRF_DODEFAULT;
    }
    case CDDS_ITEMPREPAINT:
        color_item(draw);
        // After setting the colours the item asks for subitem notifications as well, so every cell
        // of the row goes through color_item.
        return CDRF_NEWFONT | CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        color_item(draw);
        // In report view each subitem is drawn on its own, so the colours are set again for every
        // cell.
        return CDRF_NEWFONT;
    default: return CDRF_DODEFAULT;
    }
}
