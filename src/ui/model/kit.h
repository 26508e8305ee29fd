// The drawing kit's decisions, apart from the painting: the action tiles' texts and colours,
// the colours of every owner-drawn button state, gradient rows, icon metrics, where a tile's
// content starts, what colour lies behind a button, and where a secondary window opens.
// Colours are COLORREF values (0x00BBGGRR) read from the live palette when called.
#pragma once

#include "ui/model/layout.h"

#include <cstdint>

// Control ids of the buttons the kit draws in a particular way.
enum UiKitId {
    ui_id_connect = 1001,
    ui_id_refresh = 1005,
    ui_id_tile_list = 1006,
    ui_id_tile_cancel = 1008,
    ui_id_tile_buy = 1009,
    ui_id_tile_report = 1010,
    ui_id_settings = 1011,
    ui_id_tile_complete = 1017,
    ui_id_tile_current = 1018,
    ui_id_tile_history = 1020,
    ui_id_help = 1021,
    ui_id_copy = 1022,
    ui_id_header_refresh = 1029,
};

constexpr uint32_t ui_white = 0x00ffffff;
constexpr uint32_t ui_black = 0x00000000;
// The flashing face and edge of the Complete and Current tiles while an offer waits.
constexpr uint32_t ui_alert_face = 0x001894e8;
constexpr uint32_t ui_alert_edge = 0x0078dcff;
// The text of every enabled tile (#f4ecd6) and the connected dot (#30c460).
constexpr uint32_t ui_tile_text_color = 0x00d6ecf4;
constexpr uint32_t ui_connected_dot = 0x0060c430;

struct UiTileInfo {
    bool is_tile = false;
    const char* title = "";
    const char* subtitle = "";
    uint32_t face = 0, title_color = 0, edge = 0;
};
// The action tile of a control id; other ids: not a tile, palette slots 6, 10 and 2.
UiTileInfo ui_tile_info(int id);
uint32_t ui_tile_face_color(int id, bool hot);
uint32_t ui_tile_title_color(int id);

// One row of a vertical gradient of h rows: row 0 the top colour, the last the bottom.
uint32_t ui_gradient_row_color(uint32_t top, uint32_t bottom, int row, int h);

struct UiGradientColors {
    uint32_t top = 0, bottom = 0, highlight = 0;
};
// The raised shape of tiles and cards around a base colour; pressed sinks it.
UiGradientColors ui_gradient_colors(uint32_t base, bool pressed);

struct UiItemState {
    bool pressed = false;
    bool disabled = false;
    bool hot = false;
    bool busy = false;          // "tv.busy": the title is the window text, no subtitle
    bool alert_flash = false;   // offer_alert and alert_phase both set
};

struct UiTilePaint {
    uint32_t face = 0, edge = 0, icon = 0, text = 0, subtitle = 0;
    bool flashing = false;
};
// The colours of tile id in state, over the background colour behind it.
UiTilePaint ui_tile_paint(int id, const UiItemState& state, uint32_t background);

struct UiButtonPaint {
    uint32_t top = 0, bottom = 0, edge = 0, text = 0;
};
// The colours of an ordinary owner-drawn button in state, over the background behind it.
UiButtonPaint ui_button_paint(const UiItemState& state, uint32_t background);
// Icon-only buttons (copy, header refresh): dim when disabled, accent when hot, else button text.
uint32_t ui_icon_button_color(const UiItemState& state);

struct UiIconMetrics {
    int s = 8;    // size, at least 8
    int pen = 2;  // GDI pen width: 2 up to size 13, else 3
};
UiIconMetrics ui_icon_metrics(int size);
// n tenths of the size, to the nearest integer.
int ui_icon_k(int n, int s);

struct UiPoint {
    int x = 0;
    int y = 0;
};
// Where a tile's content starts: x0 left of the icon column, cy the vertical centre.
UiPoint ui_tile_origin(const UiRect& item, int text_width, bool pressed);
// The right edge of a tile's text: min(x0 + w + 52, item right - 8).
int ui_tile_text_right(const UiRect& item, int x0, int text_width);

// The colour behind a button: slot 0, but on the main window the band colour in the band,
// slot 1 inside the wallet panel or the filter bar (2 pixels of slack).
uint32_t ui_button_background(bool parent_is_main, const UiRect& in_client, const UiMainLayout& layout);

// Top-left of a w x h window beside the main window: right of it, else left, else 8 pixels
// inside the work area; top-aligned, raised to fit above the work area's bottom, never above its top.
UiPoint ui_place_beside(const UiRect& main, const UiRect& work, int w, int h);
