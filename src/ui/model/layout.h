// Where the main window's controls go for a client size, and which part of the banner image
// covers the top band. Integer arithmetic throughout, as the window applies it.
#pragma once

#include <vector>

struct UiRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct UiPlacedControl {
    int id = 0;
    UiRect rect;  // x, y, x + width, y + height in client coordinates
};

struct UiMainLayout {
    UiRect band;          // banner band across the top
    UiRect wallet_panel;  // handle and balance
    UiRect filter_bar;    // search box, filter combos, Refresh
    std::vector<UiPlacedControl> controls;  // every positioned control; the details box (1015) stays hidden
};

constexpr int ui_band_height = 168;
constexpr int ui_min_client_width = 1280;
constexpr int ui_min_client_height = 820;

// The layout for client width w and height h.
UiMainLayout ui_layout_main_rects(int w, int h);
// The rectangle of control id in the layout; an empty rectangle when it is not placed.
UiRect ui_layout_find(const UiMainLayout& layout, int id);

struct UiBannerCrop {
    bool draw = false;  // false: the band stays plain
    int x = 0, y = 0, w = 0, h = 0;  // source rectangle in the image
};
// The part of a bw x bh banner that covers a band of client width w (height 168), centred and
// cropped to keep the image's proportions.
UiBannerCrop ui_banner_crop(int client_width, int bw, int bh);
