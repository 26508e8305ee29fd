// The drawing kit's painting: shared fonts, rounded panels, gradient shapes, anti-aliased
// dots and lines, the buttons' vector icons, the painter of every owner-drawn button and the
// listings header's custom draw. Colours are read from the live palette at each call; every
// GDI and GDI+ object made here is deleted before the call returns. Window thread only;
// GDI+ must be started for the dots and lines.
#pragma once

#include "ui/model/layout.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdint>

// The eight shared fonts, made by the main window and borrowed by the others; null until made.
extern HFONT ui_font_body, ui_font_small, ui_font_heading, ui_font_tiny, ui_font_label, ui_font_value,
    ui_font_serif, ui_font_text;
void ui_create_fonts();
void ui_delete_fonts();

// What the painter reads from the main window: its handle, its layout's panel and filter bar,
// the offer-alert flags, and the wallet-connected test (the library's by default).
struct UiKitContext {
    HWND main_window = nullptr;
    UiMainLayout layout;
    bool offer_alert = false;
    bool alert_phase = false;
    bool (*is_connected)() = nullptr;
};
extern UiKitContext ui_kit;

// Fills the rectangle with one colour (a brush made and deleted for the call).
void ui_fill_solid(HDC dc, const RECT& r, COLORREF color);
void ui_fill_round_panel(HDC dc, const RECT& r, COLORREF fill, COLORREF edge);
// The raised (or pressed) vertical-gradient rounded shape of tiles and cards.
void ui_fill_gradient_round(HDC dc, const RECT& r, COLORREF base, COLORREF edge, int radius, bool pressed);
// Anti-aliased filled ellipse in the box; nothing for an empty or inverted box.
void ui_fill_dot(HDC dc, float left, float top, float right, float bottom, COLORREF color);
// Anti-aliased line with round caps.
void ui_draw_line(HDC dc, float x1, float y1, float x2, float y2, COLORREF color, float width);
// The vector icon of a control id centred at (x, y); other ids draw nothing.
void ui_draw_icon(HDC dc, int id, int x, int y, COLORREF color, int size);
// Paints one owner-drawn button (ODT_BUTTON only).
void ui_draw_owner_item(const DRAWITEMSTRUCT* item);
// Paints the client through a memory bitmap of its size (at least 1 x 1) and copies it to dc
// in one blit, so a window that repaints as it scrolls does not flicker.
void ui_paint_double_buffered(HWND window, HDC dc, void (*painter)(HWND window, HDC dc));
// The listings header's custom draw result.
LRESULT ui_header_custom_draw(NMCUSTOMDRAW* draw);
