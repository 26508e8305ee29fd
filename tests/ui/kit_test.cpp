/*
 * Tests the painting helpers: gradient row colours, the tile table and per-state tile colours,
 * button and icon colours, icon metrics, tile text placement, the palette colour behind a button
 * in the main layout, and where a secondary window opens beside the main window. Expected colours
 * are built from blend_color and palette lookups, so the tests pin the blend weights rather than
 * the final values.
 */
#include "ui/model/kit.h"
#include "ui/model/theme.h"

#include <gtest/gtest.h>

namespace {

// Ids 1017 and 1018 are the two tiles that flash on alert.
const int tiles[] = {1006, 1008, 1009, 1010, 1017, 1018, 1020};

TEST(UiKit, GradientRowsRunTopToBottom)
{
    const uint32_t top = ui_rgb_hex(0x102030), bottom = ui_rgb_hex(0xf0e0d0);
    // Over n rows, row 0 is the top colour and row n - 1 the bottom. Row 1 of 3 is the midpoint,
    // blend weight 127.
    EXPECT_EQ(ui_gradient_row_color(top, bottom, 0, 1), top);  // a single row takes the top colour
    EXPECT_EQ(ui_gradient_row_color(top, bottom, 0, 76), top);
    EXPECT_EQ(ui_gradient_row_color(top, bottom, 75, 76), bottom);
    EXPECT_EQ(ui_gradient_row_color(top, bottom, 1, 3), blend_color(top, bottom, 127));
    // A raised face lightens the top by 78 and darkens the bottom by 88. A sunk face starts darker
    // and takes its highlight from the bottom colour.
    const UiGradientColors raised = ui_gradient_colors(ui_rgb_hex(0x2a2008), false);
    EXPECT_EQ(raised.top, blend_color(ui_rgb_hex(0x2a2008), ui_white, 78));
    EXPECT_EQ(raised.bottom, blend_color(ui_rgb_hex(0x2a2008), ui_black, 88));
    EXPECT_EQ(raised.highlight, blend_color(raised.top, ui_white, 90));
    const UiGradientColors sunk = ui_gradient_colors(ui_rgb_hex(0x2a2008), true);
    EXPECT_EQ(sunk.top, blend_color(ui_rgb_hex(0x2a2008), ui_black, 28));
    EXPECT_EQ(sunk.highlight, blend_color(sunk.bottom, ui_black, 40));
}

TEST(UiKit, TileTable)
{
    EXPECT_STREQ(ui_tile_info(1006).title, "Sell / List");
    EXPECT_STREQ(ui_tile_info(1018).subtitle, "Listings & Offers");
    EXPECT_EQ(ui_tile_info(1010).face, ui_rgb_hex(0x762a2e));
    EXPECT_EQ(ui_tile_title_color(1017), ui_rgb_hex(0x8cc4ec));
    EXPECT_EQ(ui_tile_face_color(1009, true), blend_color(ui_rgb_hex(0x0c2418), ui_white, 28));
    // Id 1005 is not in the table, so it reports is_tile false and palette defaults for face,
    // title and edge.
    const UiTileInfo other = ui_tile_info(1005);
    EXPECT_FALSE(other.is_tile);
    EXPECT_EQ(other.face, ui_pal(ui_slot_tile));
    EXPECT_EQ(other.title_color, ui_pal(ui_slot_button_text));
    EXPECT_EQ(other.edge, ui_pal(ui_slot_border));
}

struct TileStateCase {
    UiItemState st;
    bool flashes_on_alert_tiles;
};

TEST(UiKit, TileColoursInEveryState)
{
    const uint32_t bg = ui_pal(ui_slot_window);
    for (int id : tiles) {
        const UiTileInfo t = ui_tile_info(id);
        const bool alert_tile = id == 1017 || id == 1018;
        UiItemState normal;
        UiTilePaint p = ui_tile_paint(id, normal, bg);
        EXPECT_EQ(p.face, t.face);
        EXPECT_EQ(p.edge, t.edge);
        EXPECT_EQ(p.text, ui_tile_text_color);
        EXPECT_EQ(p.subtitle, blend_color(t.title_color, 0x00b4b4b4, 80));
        // Hot lightens the face by 28 and builds the edge from the title colour.
        UiItemState hot;
        hot.hot = true;
        p = ui_tile_paint(id, hot, bg);
        EXPECT_EQ(p.face, blend_color(t.face, ui_white, 28));
        EXPECT_EQ(p.edge, blend_color(t.title_color, ui_white, 40));
        UiItemState pressed;
        pressed.pressed = true;
        p = ui_tile_paint(id, pressed, bg);
        EXPECT_EQ(p.face, blend_color(t.face, ui_black, 36));
        // alert_flash is set on purpose to show that disabled overrides it.
        UiItemState disabled;
        disabled.disabled = true;
        disabled.alert_flash = true;
        p = ui_tile_paint(id, disabled, bg);
        EXPECT_FALSE(p.flashing) << id;  // a disabled tile never flashes
        EXPECT_EQ(p.face, blend_color(t.face, bg, 90));
        EXPECT_EQ(p.edge, ui_pal(ui_slot_border));
        EXPECT_EQ(p.text, ui_pal(ui_slot_dim));
        // Only tiles 1017 and 1018 switch to the alert face and edge. Other tiles keep their
        // normal colours.
        UiItemState flash;
        flash.alert_flash = true;
        p = ui_tile_paint(id, flash, bg);
        EXPECT_EQ(p.flashing, alert_tile) << id;
        EXPECT_EQ(p.face, alert_tile ? ui_alert_face : t.face) << id;
        EXPECT_EQ(p.edge, alert_tile ? ui_alert_edge : t.edge) << id;
        // Pressed while flashing darkens the alert face by the same 36 as a plain press.
        flash.pressed = true;
        p = ui_tile_paint(id, flash, bg);
        EXPECT_EQ(p.face, blend_color(alert_tile ? ui_alert_face : t.face, ui_black, 36)) << id;
    }
}

TEST(UiKit, OrdinaryButtonColours)
{
    const uint32_t bg = ui_pal(ui_slot_panel);
    UiItemState st;
    UiButtonPaint p = ui_button_paint(st, bg);
    EXPECT_EQ(p.top, ui_pal(ui_slot_button_top));
    EXPECT_EQ(p.edge, ui_pal(ui_slot_border));
    st.hot = true;
    st.pressed = true;
    // With hot and pressed both set, the top blends the bottom colour toward the accent, and the
    // edge becomes the accent.
    p = ui_button_paint(st, bg);
    EXPECT_EQ(p.top, blend_color(ui_pal(ui_slot_button_bottom), ui_pal(ui_slot_accent), 70));
    EXPECT_EQ(p.edge, ui_pal(ui_slot_accent));
    UiItemState off;
    off.disabled = true;
    p = ui_button_paint(off, bg);
    // Disabled fades both gradient ends toward the background by 120 and dims the text.
    EXPECT_EQ(p.top, blend_color(ui_pal(ui_slot_button_top), bg, 120));
    EXPECT_EQ(p.bottom, blend_color(ui_pal(ui_slot_button_bottom), bg, 120));
    EXPECT_EQ(p.text, ui_pal(ui_slot_dim));
    EXPECT_EQ(ui_icon_button_color(off), ui_pal(ui_slot_dim));
    UiItemState hot;
    hot.hot = true;
    EXPECT_EQ(ui_icon_button_color(hot), ui_pal(ui_slot_accent));
    EXPECT_EQ(ui_icon_button_color(UiItemState{}), ui_pal(ui_slot_button_text));
}

TEST(UiKit, IconSizesAndPens)
{
    const struct {
        int size, s, pen;
    } cases[] = {{0, 8, 2}, {7, 8, 2}, {10, 10, 2}, {13, 13, 2}, {14, 14, 3}, {17, 17, 3}};
    for (const auto& c : cases) {
        const UiIconMetrics m = ui_icon_metrics(c.size);
        EXPECT_EQ(m.s, c.s) << c.size;
        EXPECT_EQ(m.pen, c.pen) << c.size;
    }
    // ui_icon_k scales k by s / 10 and rounds to the nearest integer, as these cases show: 9 * 8 /
    // 10 = 7.2 gives 7.
    EXPECT_EQ(ui_icon_k(4, 10), 4);
    EXPECT_EQ(ui_icon_k(5, 17), 9);   // 8.5 rounds up
    EXPECT_EQ(ui_icon_k(3, 17), 5);   // 5.1 rounds down
    EXPECT_EQ(ui_icon_k(9, 8), 7);
}

TEST(UiKit, TileTextOrigin)
{
    const UiRect item = {448, 180, 644, 256};
    const UiPoint o = ui_tile_origin(item, 100, false);
    // The item is 196 wide. The text width plus 48 is centred: 448 + (196 - 148) / 2 = 472. y is
    // the vertical centre, 218, and a pressed tile shifts both by 1.
    EXPECT_EQ(o.x, 448 + (196 - 100 - 48) / 2);
    EXPECT_EQ(o.y, (180 + 256) / 2);
    const UiPoint p = ui_tile_origin(item, 100, true);
    EXPECT_EQ(p.x, o.x + 1);
    EXPECT_EQ(p.y, o.y + 1);
    // The right edge is the origin plus width plus 52, capped at the item's right minus 8. For
    // width 180, 472 + 232 = 704 is capped to 636.
    EXPECT_EQ(ui_tile_text_right(item, o.x, 100), o.x + 152);
    EXPECT_EQ(ui_tile_text_right(item, o.x, 180), 644 - 8);
}

TEST(UiKit, BackgroundBehindButtons)
{
    // Outside the main window the colour is always the window colour. Inside, a rect gets the band
    // or panel colour when it lies within that area. The copy button case shows 2 px of slack: a
    // right edge of 438 still counts, 439 does not.
    const UiMainLayout l = ui_layout_main_rects(1344, 900);
    const struct {
        bool main;
        UiRect r;
        uint32_t colour;
    } cases[] = {
        {false, {0, 0, 10, 10}, ui_pal(ui_slot_window)},
        {true, {1255, 26, 1291, 62}, ui_band_color},
        {true, {396, 212, 424, 240}, ui_pal(ui_slot_panel)},      // copy button in the wallet panel
        {true, {396, 212, 438, 240}, ui_pal(ui_slot_panel)},      // 2 pixels of slack
        {true, {396, 212, 439, 240}, ui_pal(ui_slot_window)},
        {true, {1208, 354, 1328, 390}, ui_pal(ui_slot_panel)},    // Refresh in the filter bar
        {true, {448, 180, 644, 256}, ui_pal(ui_slot_window)},     // a tile
        {true, {16, 848, 1328, 884}, ui_pal(ui_slot_window)},     // Close
    };
    for (const auto& c : cases) EXPECT_EQ(ui_button_background(c.main, c.r, l), c.colour) << c.r.left;
}

TEST(UiKit, PlacementBesideTheMainWindow)
{
    const UiRect work = {0, 0, 1920, 1040};
    const struct {
        UiRect main;
        int w, h;
        int x, y;
    } cases[] = {
        {{100, 50, 1000, 900}, 500, 400, 1012, 50},     // fits on the right
        {{800, 50, 1700, 900}, 500, 400, 288, 50},      // opens on the left
        {{200, 50, 1700, 900}, 500, 400, 8, 50},        // fits on neither side
        {{100, 800, 1000, 1000}, 500, 400, 1012, 640},  // raised to meet the bottom
        {{100, 100, 1000, 900}, 500, 1200, 1012, 0},    // but never above the top
    };
    for (const auto& c : cases) {
        const UiPoint at = ui_place_beside(c.main, work, c.w, c.h);
        EXPECT_EQ(at.x, c.x) << c.main.left;
        EXPECT_EQ(at.y, c.y) << c.main.left;
    }
}

}  // namespace
