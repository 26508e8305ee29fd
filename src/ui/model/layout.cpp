/*
 * Builds the main window's layout as a list of id and rectangle pairs: the left columns are fixed,
 * and the right side grows with the width. ui_layout_main_rects sets the band and panels, then
 * runs the place_ helpers in order, and each helper appends to controls. ui_layout_find therefore
 * returns the first rectangle recorded for an id, or an empty one. ui_banner_crop scales the image
 * to cover the band and centres the part it keeps.
 */
#include "ui/model/layout.h"

#include <algorithm>

namespace {

void place(UiMainLayout& l, int id, int x, int y, int w, int h)
{
    l.controls.push_back({id, {x, y, x + w, y + h}});
}

void place_header(UiMainLayout& l, int w)
{
    place(l, 1011, w - 89, 26, 36, 36);
    place(l, 1001, w - 126, 68, 110, 34);
    place(l, 1002, w - 126, 108, 110, 34);
    place(l, 1030, 64, 188, 324, 22);
    place(l, 1003, 64, 212, 324, 30);
    place(l, 1022, 396, 212, 28, 28);
    place(l, 1031, 64, 269, 324, 22);
    place(l, 1004, 64, 293, 324, 30);
    place(l, 1029, 396, 293, 28, 28);
}

void place_tiles(UiMainLayout& l, int w)
{
    // Tiles share a quarter of the width past 494: w = 1280 gives max(156, 786 / 4) = 196, so the
    // fourth tile spans 1066..1262.
    const int t = std::max(156, (w - 494) / 4);
    place(l, 1009, 448, 180, t, 76);
    place(l, 1006, 458 + t, 180, t, 76);
    place(l, 1017, 468 + 2 * t, 180, t, 76);
    place(l, 1018, 478 + 3 * t, 180, t, 76);
    place(l, 1020, 448, 266, t, 76);
    place(l, 1008, 458 + t, 266, t, 76);
    place(l, 1010, 468 + 2 * t, 266, t, 76);
}

void place_filters(UiMainLayout& l, int w)
{
    // At w = 1280 the search box is 642 wide, the last combo ends at 1140 and Refresh spans
    // 1144..1264.
    const int s = std::max(180, w - 638);
    place(l, 1023, 24, 358, s, 28);
    place(l, 1024, s + 32, 358, 150, 200);
    place(l, 1025, s + 190, 358, 150, 200);
    place(l, 1026, s + 348, 358, 150, 200);
    place(l, 1005, w - 136, 354, 120, 36);
}

void place_list_and_bottom(UiMainLayout& l, int w, int h)
{
    // The list takes what the fixed rows above and below leave: h = 820 gives 278, which puts the
    // bottom button row at y = 708.
    const int list_h = std::max(120, h - 542);
    place(l, 1007, 16, 400, w - 32, list_h);
    place(l, 1028, 16, 406 + list_h, 220, 22);
    const int y = 430 + list_h;
    place(l, 1021, 16, y, 186, 36);
    place(l, 1013, 212, y, std::max(80, w - 516), 36);
    place(l, 1032, w - 296, y, 280, 36);
    place(l, 1012, 16, h - 52, w - 32, 36);
}

}  // namespace

UiMainLayout ui_layout_main_rects(int w, int h)
{
    UiMainLayout l;
    l.band = {0, 0, w, ui_band_height};
    l.wallet_panel = {16, 180, 436, 342};
    l.filter_bar = {16, 354, w - 16, 390};
    place_header(l, w);
    place_tiles(l, w);
    place_filters(l, w);
    place_list_and_bottom(l, w, h);
    return l;
}

UiRect ui_layout_find(const UiMainLayout& layout, int id)
{
    for (const auto& c : layout.controls) {
        if (c.id == id) return c.rect;
    }
    return {};
}

UiBannerCrop ui_banner_crop(int client_width, int bw, int bh)
{
    UiBannerCrop crop;
    if (bw <= 0 || bh <= 0 || client_width <= 7 || ui_band_height <= 7) return crop;
    // The larger scale makes the image cover both sides: a 1920 x 400 image at width 1280 gives s
    // = 2/3, so the crop is 1920 x 252 at x 0, y 74.
    const double s = std::max(static_cast<double>(client_width) / bw, static_cast<double>(ui_band_height) / bh);
    crop.w = std::max(1, static_cast<int>(client_width / s + 0.5));
    crop.h = std::max(1, static_cast<int>(ui_band_height / s + 0.5));
    crop.x = (bw - crop.w) / 2;
    crop.y = (bh - crop.h) / 2;
    crop.draw = true;
    return crop;
}
