/*
 * Derives the colours and small geometry used to paint the custom controls. Tile faces come from a
 * fixed table, gradient and button colours from the palette, plus icon sizes, text placement and
 * where a popup goes beside the main window. Each function only maps its inputs to values and
 * leaves the drawing to callers; several build on ui_tile_info and blend_color.
 */
#include "ui/model/kit.h"

#include "ui/model/theme.h"

namespace {

struct TileRow {
    int id;
    const char* title;
    const char* subtitle;
    uint32_t face, title_color, edge;  // #RRGGBB
};

const TileRow tile_rows[] = {
    {ui_id_tile_list, "Sell / List", "Create a listing", 0x2a2008, 0xe8c448, 0x483810},
    {ui_id_tile_cancel, "Cancel", "Cancel listing or offer", 0x200e12, 0xe85660, 0x401c22},
    {ui_id_tile_buy, "Buy", "Make an offer", 0x0c2418, 0xbae6c4, 0x1c402c},
    {ui_id_tile_report, "Report", "Report an issue", 0x762a2e, 0xc45816, 0xa84044},
    {ui_id_tile_complete, "Complete", "Finalize trade", 0x0c2038, 0x8cc4ec, 0x1c3858},
    {ui_id_tile_current, "Current", "Listings & Offers", 0x1c160a, 0xe8c460, 0x483814},
    {ui_id_tile_history, "History", "View past trades", 0x101622, 0xb0c4d8, 0x202a3a},
};

bool within(const UiRect& r, const UiRect& outer)
{
    // The bottom and right edges may overrun the outer rectangle by 2 px.
    return r.top >= outer.top && r.bottom <= outer.bottom + 2 && r.left >= outer.left && r.right <= outer.right + 2;
}

}  // namespace

UiTileInfo ui_tile_info(int id)
{
    // Ids found in the table get its colours through ui_rgb_hex; any other id falls through to the
    // palette slots below.
    for (const auto& row : tile_rows) {
        if (row.id != id) continue;
        return {true, row.title, row.subtitle, ui_rgb_hex(row.face), ui_rgb_hex(row.title_color),
                ui_rgb_hex(row.edge)};
    }
    UiTileInfo other;
    other.face = ui_pal(ui_slot_tile);
    other.title_color = ui_pal(ui_slot_button_text);
    other.edge = ui_pal(ui_slot_border);
    return other;
}

uint32_t ui_tile_face_color(int id, bool hot)
{
    const uint32_t face = ui_tile_info(id).face;
    return hot ? blend_color(face, ui_white, 28) : face;
}

uint32_t ui_tile_title_color(int id)
{
    return ui_tile_info(id).title_color;
}

uint32_t ui_gradient_row_color(uint32_t top, uint32_t bottom, int row, int h)
{
    if (h <= 1) return top;
    // Row 0 is pure top and row h - 1 pure bottom; h 5 and row 2 give weight 127. An h of 1 or
    // less returns top and avoids dividing by zero.
    return blend_color(top, bottom, (row * 255) / (h - 1));
}

UiGradientColors ui_gradient_colors(uint32_t base, bool pressed)
{
    UiGradientColors g;
    // Pressed flips the shading, giving a darker top and a lighter bottom.
    if (pressed) {
        g.top = blend_color(base, ui_black, 28);
        g.bottom = blend_color(base, ui_white, 28);
        g.highlight = blend_color(g.bottom, ui_black, 40);
    } else {
        g.top = blend_color(base, ui_white, 78);
        g.bottom = blend_color(base, ui_black, 88);
        g.highlight = blend_color(g.top, ui_white, 90);
    }
    return g;
}

UiTilePaint ui_tile_paint(int id, const UiItemState& st, uint32_t background)
{
    const UiTileInfo tile = ui_tile_info(id);
    UiTilePaint p;
    const bool alert_tile = id == ui_id_tile_complete || id == ui_id_tile_current;
    // A disabled tile never flashes: the alert would invite a click that cannot happen.
    if (st.alert_flash && alert_tile && !st.disabled) {
        p.face = ui_alert_face;
        p.flashing = true;
    } else if (st.disabled) {
        p.face = blend_color(tile.face, background, 90);
    } else {
        p.face = ui_tile_face_color(id, st.hot);
    }
    // Pressed darkens whichever face was chosen above, flashing or not.
    if (st.pressed) p.face = blend_color(p.face, ui_black, 36);
    if (p.flashing) {
        p.edge = ui_alert_edge;
    } else if (st.disabled) {
        p.edge = ui_pal(ui_slot_border);
    } else if (st.hot || st.pressed) {
        p.edge = blend_color(tile.title_color, ui_white, 40);
    } else {
        p.edge = tile.edge;
    }
    p.icon = st.disabled ? ui_pal(ui_slot_dim) : tile.title_color;
    p.text = st.disabled ? ui_pal(ui_slot_dim) : ui_tile_text_color;
    // The subtitle follows the icon colour, so it dims with a disabled tile.
    p.subtitle = blend_color(p.icon, 0x00b4b4b4, 80);
    return p;
}

UiButtonPaint ui_button_paint(const UiItemState& st, uint32_t background)
{
    UiButtonPaint p;
    p.top = ui_pal(ui_slot_button_top);
    p.bottom = ui_pal(ui_slot_button_bottom);
    if (st.hot) {
        p.top = blend_color(p.top, ui_pal(ui_slot_accent), 90);
        p.bottom = blend_color(p.bottom, ui_pal(ui_slot_accent), 70);
    }
    if (st.pressed) {
        const uint32_t t = p.top;
        p.top = p.bottom;
        p.bottom = t;
    }
    // Disabled fades last, after the hot tint and the pressed swap, so it applies to the final
    // colours.
    if (st.disabled) {
        p.top = blend_color(p.top, background, 120);
        p.bottom = blend_color(p.bottom, background, 120);
    }
    p.edge = (st.hot || st.pressed) ? ui_pal(ui_slot_accent) : ui_pal(ui_slot_border);
    p.text = st.disabled ? ui_pal(ui_slot_dim) : ui_pal(ui_slot_button_text);
    return p;
}

uint32_t ui_icon_button_color(const UiItemState& st)
{
    if (st.disabled) return ui_pal(ui_slot_dim);
    return st.hot ? ui_pal(ui_slot_accent) : ui_pal(ui_slot_button_text);
}

UiIconMetrics ui_icon_metrics(int size)
{
    UiIconMetrics m;
    m.s = size < 8 ? 8 : size;
    // Sizes below 8 become 8; the pen is 2 up to size 13, then 3.
    m.pen = m.s <= 13 ? 2 : 3;
    return m;
}

int ui_icon_k(int n, int s)
{
    // Gives n tenths of s, rounded: n 3 and s 16 give 5.
    return (n * s + 5) / 10;
}

UiPoint ui_tile_origin(const UiRect& item, int text_width, bool pressed)
{
    const int p = pressed ? 1 : 0;
    const int width = item.right - item.left;
    // Centres the text plus 48 px of icon room across the tile. Pressing shifts the origin 1 px
    // right and down.
    return {item.left + p + (width - text_width - 48) / 2, p + (item.top + item.bottom) / 2};
}

int ui_tile_text_right(const UiRect& item, int x0, int text_width)
{
    const int right = x0 + text_width + 52;
    // The result is capped 8 px inside the tile's right edge.
    return right < item.right - 8 ? right : item.right - 8;
}

uint32_t ui_button_background(bool parent_is_main, const UiRect& r, const UiMainLayout& layout)
{
    // Picks the colour behind a main-window button by where it sits: the top band, the wallet
    // panel, the filter bar with 2 px of slack, or else the window colour.
    if (!parent_is_main) return ui_pal(ui_slot_window);
    if (r.top < ui_band_height) return ui_band_color;
    if (within(r, layout.wallet_panel)) return ui_pal(ui_slot_panel);
    if (r.top >= layout.filter_bar.top - 2 && r.bottom <= layout.filter_bar.bottom + 2) return ui_pal(ui_slot_panel);
    return ui_pal(ui_slot_window);
}

UiPoint ui_place_beside(const UiRect& main, const UiRect& work, int w, int h)
{
    UiPoint at;
    at.x = main.right + 12;
    // Tries 12 px to the right of the main window, then 12 px to the left. If that leaves the work
    // area, the window goes 8 px inside the work area's left edge.
    if (at.x + w > work.right) at.x = main.left - w - 12;
    if (at.x < work.left) at.x = work.left + 8;
    at.y = main.top;
    if (at.y + h > work.bottom) at.y = work.bottom - h;
    // The top is aligned with the main window and moved up to fit the bottom. The top edge wins
    // when the window is taller than the work area.
    if (at.y < work.top) at.y = work.top;
    return at;
}
