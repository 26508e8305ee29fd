/*
 * Checks the main window's layout model and the banner crop. ui_layout_main_rects builds the
 * rectangles for one client size, and ui_layout_find looks a control up by its numeric id. The
 * tests compare edges and sizes against fixed minimums, or against offsets worked out from the
 * client width. ui_banner_crop must pick the part of a 2000 x 250 image that fills the band around
 * its centre, and must refuse to draw for a tiny client or an image with no width.
 */
#include "ui/model/layout.h"

#include <gtest/gtest.h>

namespace {

bool overlaps(const UiRect& a, const UiRect& b)
{
    // The comparisons are strict, so two rectangles that only share an edge do not overlap, and a
    // control that ends exactly where another starts passes.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

int width(const UiRect& r)
{
    return r.right - r.left;
}

int height(const UiRect& r)
{
    return r.bottom - r.top;
}

TEST(UiLayout, MinimumClientKeepsTheMinimums)
{
    const UiMainLayout l = ui_layout_main_rects(ui_min_client_width, ui_min_client_height);
    for (int tile : {1009, 1006, 1017, 1018, 1020, 1008, 1010}) EXPECT_GE(width(ui_layout_find(l, tile)), 156);
    EXPECT_GE(width(ui_layout_find(l, 1023)), 180);
    EXPECT_GE(height(ui_layout_find(l, 1007)), 120);
    const UiRect close = ui_layout_find(l, 1012);
    EXPECT_EQ(close.top, ui_min_client_height - 52);
    for (const auto& c : l.controls) {
        if (c.id == 1012 || c.id == 1024 || c.id == 1025 || c.id == 1026) continue;  // combos drop down
        EXPECT_FALSE(overlaps(c.rect, close)) << c.id;
        EXPECT_LE(c.rect.right, ui_min_client_width) << c.id;
    }
}

TEST(UiLayout, LargeClientSpreadsTheTiles)
{
    const UiMainLayout l = ui_layout_main_rects(1904, 1000);
    // (1904 - 494) / 4 is 352 by integer division, so the tile's left edge is 478 + 1056 = 1534.
    const int t = (1904 - 494) / 4;
    const UiRect current = ui_layout_find(l, 1018);
    EXPECT_EQ(current.left, 478 + 3 * t);
    EXPECT_EQ(width(current), t);
    EXPECT_EQ(ui_layout_find(l, 1023).right, 24 + 1904 - 638);
    EXPECT_EQ(height(ui_layout_find(l, 1007)), 1000 - 542);
    EXPECT_EQ(ui_layout_find(l, 1032).left, 1904 - 296);
    EXPECT_EQ(ui_layout_find(l, 1013).right, 212 + 1904 - 516);
    EXPECT_FALSE(overlaps(ui_layout_find(l, 1032), ui_layout_find(l, 1012)));
}

struct CropCase {
    int client_width;
    int x, y, w, h;
};

TEST(UiLayout, CropsTheBannerAroundItsCentre)
{
    const CropCase cases[] = {
        {1264, 59, 0, 1881, 250},
        {1344, 0, 0, 2000, 250},  // the band's proportions equal the image's: all of it
        {1904, 0, 37, 2000, 176},
    };
    for (const auto& c : cases) {
        const UiBannerCrop crop = ui_banner_crop(c.client_width, 2000, 250);
        ASSERT_TRUE(crop.draw);
        EXPECT_EQ(crop.x, c.x) << c.client_width;
        EXPECT_EQ(crop.y, c.y) << c.client_width;
        EXPECT_EQ(crop.w, c.w) << c.client_width;
        EXPECT_EQ(crop.h, c.h) << c.client_width;
    }
    EXPECT_FALSE(ui_banner_crop(7, 2000, 250).draw);
    EXPECT_FALSE(ui_banner_crop(1344, 0, 250).draw);
}

}  // namespace
