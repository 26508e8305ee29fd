#include "ui/buttons.h"
#include "ui/kit_paint.h"
#include "ui/model/kit.h"
#include "ui/model/theme.h"
#include "win_env.h"

#include <gtest/gtest.h>

namespace {

const COLORREF sentinel = RGB(1, 2, 3);

void clear(UiTestCanvas& c)
{
    HBRUSH b = CreateSolidBrush(sentinel);
    RECT r = {0, 0, c.w, c.h};
    FillRect(c.dc, &r, b);
    DeleteObject(b);
}

// A hidden parent with one owner-drawn button, so that the painter can read its properties.
struct ButtonHost {
    HWND parent = nullptr;
    HWND button = nullptr;
    explicit ButtonHost(int id)
    {
        parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 200, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        button = ui_create_owner_button(parent, L"Close", id, 0, 0, 200, 76);
    }
    ~ButtonHost() { DestroyWindow(parent); }
    ButtonHost(const ButtonHost&) = delete;
    ButtonHost& operator=(const ButtonHost&) = delete;
};

void paint(UiTestCanvas& c, HWND button, int id, UINT state, RECT r)
{
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_BUTTON;
    d.CtlID = static_cast<UINT>(id);
    d.itemState = state;
    d.hwndItem = button;
    d.hDC = c.dc;
    d.rcItem = r;
    ui_draw_owner_item(&d);
}

class UiKitPixels : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_win_test_start();
        ui_set_theme(0);
        ui_kit = UiKitContext{};
    }
    void TearDown() override { ui_kit = UiKitContext{}; }
};

TEST_F(UiKitPixels, RoundPanel)
{
    UiTestCanvas c(120, 80);
    clear(c);
    const COLORREF fill = ui_pal(ui_slot_panel), edge = ui_pal(ui_slot_border);
    ui_fill_round_panel(c.dc, {0, 0, 100, 60}, fill, edge);
    EXPECT_EQ(c.at(50, 30), fill);
    EXPECT_EQ(c.at(50, 0), edge);
    EXPECT_EQ(c.at(0, 30), edge);
    EXPECT_EQ(c.at(0, 0), sentinel);  // outside the rounded corner
    EXPECT_EQ(c.at(110, 70), sentinel);
}

TEST_F(UiKitPixels, GradientRowsMatchTheModel)
{
    for (int h : {76, 5, 1}) {
        UiTestCanvas c(200, 80);
        clear(c);
        const COLORREF base = ui_rgb_hex(0x2a2008), edge = ui_rgb_hex(0x483810);
        ui_fill_gradient_round(c.dc, {0, 0, 200, h}, base, edge, 16, false);
        const UiGradientColors g = ui_gradient_colors(base, false);
        // A single row's gradient takes the top colour (the model's table shows it); here the
        // outlines, whose rectangles turn inside out at that height, draw over it.
        if (h == 1) continue;
        // Row 0 and h-2 carry the edge, rows 1 and h-3 the highlight (RoundRect leaves out its
        // right and bottom lines), the last row the gradient again.
        for (int y = 2; h > 8 && y < h - 3; ++y) {
            EXPECT_EQ(c.at(100, y), ui_gradient_row_color(g.top, g.bottom, y, h)) << "h " << h << " y " << y;
        }
        if (h > 8) {
            EXPECT_EQ(c.at(100, h - 3), g.highlight);
            EXPECT_EQ(c.at(100, h - 2), edge);
            EXPECT_EQ(c.at(100, h - 1), g.bottom);
        }
        EXPECT_EQ(c.at(100, 0), edge);
        EXPECT_EQ(c.at(100, 1), g.highlight);
    }
}

TEST_F(UiKitPixels, AGradientShapeKeepsTheCallersClip)
{
    UiTestCanvas c(200, 80);
    clear(c);
    IntersectClipRect(c.dc, 0, 30, 200, 50);
    const COLORREF base = ui_rgb_hex(0x2a2008), edge = ui_rgb_hex(0x483810);
    ui_fill_gradient_round(c.dc, {0, 0, 200, 80}, base, edge, 16, false);
    const UiGradientColors g = ui_gradient_colors(base, false);
    EXPECT_EQ(c.at(100, 10), sentinel);  // above the clip
    EXPECT_EQ(c.at(100, 40), ui_gradient_row_color(g.top, g.bottom, 40, 80));
    EXPECT_EQ(c.at(100, 60), sentinel);  // below it
    // The clip still holds for what the caller draws next.
    RECT all{0, 0, 200, 80};
    FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(c.at(100, 5), sentinel);
    EXPECT_EQ(c.at(100, 35), RGB(255, 255, 255));
}

struct TileCase {
    int id;
    UINT state;
    bool alert;
    bool flashing;
};

TEST_F(UiKitPixels, TilesInEveryState)
{
    const TileCase cases[] = {
        {1017, 0, false, false},           {1017, 0, true, true},          {1017, ODS_DISABLED, true, false},
        {1018, ODS_SELECTED, true, true}, {1006, 0, true, false},         {1009, ODS_DISABLED, false, false},
        {1020, ODS_SELECTED, false, false},
    };
    for (const auto& tc : cases) {
        ButtonHost host(tc.id);
        ASSERT_TRUE(host.button);
        ui_kit.offer_alert = tc.alert;
        ui_kit.alert_phase = tc.alert;
        UiTestCanvas c(200, 76);
        clear(c);
        paint(c, host.button, tc.id, tc.state, {0, 0, 200, 76});
        const COLORREF bg = ui_pal(ui_slot_window);
        UiItemState st;
        st.pressed = (tc.state & ODS_SELECTED) != 0;
        st.disabled = (tc.state & ODS_DISABLED) != 0;
        st.alert_flash = tc.alert;
        const UiTilePaint p = ui_tile_paint(tc.id, st, bg);
        EXPECT_EQ(p.flashing, tc.flashing) << tc.id;
        const UiGradientColors g = ui_gradient_colors(p.face, st.pressed);
        EXPECT_EQ(c.at(0, 0), bg) << tc.id;  // the corner shows the colour behind the tile
        for (int y : {4, 38, 71}) EXPECT_EQ(c.at(5, y), ui_gradient_row_color(g.top, g.bottom, y, 76)) << tc.id;
        EXPECT_EQ(c.at(100, 0), p.edge) << tc.id;
    }
}

TEST_F(UiKitPixels, SettingsGear)
{
    ButtonHost host(1011);
    UiTestCanvas c(36, 36);
    clear(c);
    paint(c, host.button, 1011, 0, {0, 0, 36, 36});
    const UiButtonPaint p = ui_button_paint(UiItemState{}, ui_pal(ui_slot_window));
    const int cx = 18, cy = 18;
    EXPECT_EQ(c.at(cx + 8, cy), p.text);   // the spoke at angle 0
    EXPECT_EQ(c.at(cx, cy + 8), p.text);   // the spoke at a quarter turn
    EXPECT_EQ(c.at(cx, cy), ui_gradient_row_color(p.top, p.bottom, cy, 36));  // the hub is hollow
    EXPECT_EQ(c.at(cx - 2, cy + 1), ui_gradient_row_color(p.top, p.bottom, cy + 1, 36));
}

TEST_F(UiKitPixels, IconPensFollowTheSize)
{
    // The page icon's middle rule, crossed vertically: 2 pixels thick up to size 13, 3 above.
    for (int size : {13, 14}) {
        UiTestCanvas c(40, 40);
        clear(c);
        ui_draw_icon(c.dc, 1021, 20, 20, RGB(255, 255, 255), size);
        int top = 20, bottom = 20;
        while (top > 0 && c.at(20, top - 1) == RGB(255, 255, 255)) --top;
        while (bottom < 39 && c.at(20, bottom + 1) == RGB(255, 255, 255)) ++bottom;
        ASSERT_EQ(c.at(20, 20), RGB(255, 255, 255)) << size;
        EXPECT_EQ(bottom - top + 1, size <= 13 ? 2 : 3) << size;
    }
}

}  // namespace
