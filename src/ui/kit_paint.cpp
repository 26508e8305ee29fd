/*
 * Keeps the eight shared GDI fonts and the painting helpers the windows call: solid and rounded
 * fills, a vertical gradient clipped to a rounded region, and GDI+ anti-aliased ellipses, dots and
 * lines. Each helper makes its brushes, pens and regions for one call and deletes them before it
 * returns, so callers hold no GDI objects from here. The fonts are globals made together by
 * ui_create_fonts, which first deletes any earlier set. The GDI+ helpers return without drawing
 * when the Graphics wrapper has no graphics object or the pen or brush cannot be made.
 */
#include "ui/kit_paint.h"

#include "ui/model/kit.h"
#include "ui/model/theme.h"
#include "ui/theme_win.h"
#include "ui/win_text.h"
#include "wallet/wallet_load.h"

#include "ui/kit_gdi.h"

#include <algorithm>
#include <cmath>

// Null until ui_create_fonts and again after ui_delete_fonts. Borrowers must not delete them.
HFONT ui_font_body = nullptr, ui_font_small = nullptr, ui_font_heading = nullptr, ui_font_tiny = nullptr,
      ui_font_label = nullptr, ui_font_value = nullptr, ui_font_serif = nullptr, ui_font_text = nullptr;
UiKitContext ui_kit;

namespace {

using namespace Gdiplus::DllExports;
using namespace ui_kit_gdi;

// A positive height asks for that cell height in logical units. Width 0 lets GDI choose the width
// that matches the face's aspect.
HFONT make_font(const wchar_t* face, int height, int weight, DWORD quality, DWORD family)
{
    return CreateFontW(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, quality, family, face);
}

// Takes the global by reference and nulls it, so deleting twice is a no-op.
void drop_font(HFONT& f)
{
    if (f) DeleteObject(f);
    f = nullptr;
}

// One 1-pixel horizontal line per row, coloured by ui_gradient_row_color for row i of h, with a
// pen made and deleted each row. An empty or inverted rectangle (h <= 0) draws nothing. LineTo
// leaves out its end point, so each line covers left to right - 1.
void gradient_rows(HDC dc, const RECT& r, COLORREF top, COLORREF bottom)
{
    const int h = r.bottom - r.top;
    for (int i = 0; i < h; ++i) {
        HPEN pen = CreatePen(PS_SOLID, 1, ui_gradient_row_color(top, bottom, i, h));
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, r.left, r.top + i, nullptr);
        LineTo(dc, r.right, r.top + i);
        SelectObject(dc, old);
        DeleteObject(pen);
    }
}

// The right and bottom are pulled in by one pixel so the outline stays on the rectangle's last
// column and row.
void round_outline(HDC dc, const RECT& r, COLORREF color, int radius)
{
    PenScope scope(dc, color, 1, false);
    RoundRect(dc, r.left, r.top, r.right - 1, r.bottom - 1, radius, radius);
}

}  // namespace

// The box is inset by half the pen width because the stroke is centred on the path. For example, l
// = 0, r = 20 and width 2 give an ellipse at x 1 that is 18 wide, with the stroke spanning 0 to
// 20.
void ui_kit_aa_ellipse(HDC dc, float l, float t, float r, float b, COLORREF color, float width)
{
    Graphics gr(dc);
    if (!gr.g) return;
    Gdiplus::GpPen* pen = nullptr;
    if (GdipCreatePen1(argb(color), width, Gdiplus::UnitPixel, &pen) != Gdiplus::Ok) return;
    GdipSetPenLineJoin(pen, Gdiplus::LineJoinRound);
    const float half = width / 2;
    GdipDrawEllipse(gr.g, pen, l + half, t + half, (r - l) - width, (b - t) - width);
    GdipDeletePen(pen);
}


void ui_create_fonts()
{
    // Deleting first lets this be called again without leaking the previous set.
    ui_delete_fonts();
    ui_font_body = make_font(L"Segoe UI", 20, FW_NORMAL, CLEARTYPE_QUALITY, FF_SWISS);
    ui_font_small = make_font(L"Segoe UI", 16, FW_NORMAL, CLEARTYPE_QUALITY, FF_SWISS);
    ui_font_heading = make_font(L"Segoe UI", 19, FW_SEMIBOLD, CLEARTYPE_QUALITY, FF_SWISS);
    ui_font_tiny = make_font(L"Segoe UI", 14, FW_NORMAL, CLEARTYPE_QUALITY, FF_SWISS);
    ui_font_label = make_font(L"Segoe UI", 20, FW_SEMIBOLD, ANTIALIASED_QUALITY, FF_SWISS);
    ui_font_value = make_font(L"Segoe UI", 26, FW_SEMIBOLD, ANTIALIASED_QUALITY, FF_SWISS);
    ui_font_serif = make_font(L"Georgia", 22, FW_SEMIBOLD, ANTIALIASED_QUALITY, FF_ROMAN);
    ui_font_text = make_font(L"Segoe UI", 19, FW_NORMAL, ANTIALIASED_QUALITY, FF_SWISS);
}

void ui_delete_fonts()
{
    for (HFONT* f : {&ui_font_body, &ui_font_small, &ui_font_heading, &ui_font_tiny, &ui_font_label, &ui_font_value,
                     &ui_font_serif, &ui_font_text})
        drop_font(*f);
}

void ui_fill_solid(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void ui_fill_round_panel(HDC dc, const RECT& r, COLORREF fill, COLORREF edge)
{
    // Right and bottom are given one more because a region leaves out its right and bottom edges.
    // With the extra pixel the fill reaches r.right and r.bottom.
    HRGN rgn = CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, 12, 12);
    HBRUSH brush = CreateSolidBrush(fill);
    // If either object fails, the fill is skipped but the outline below is still drawn. Each
    // object is deleted only when it was made.
    if (rgn && brush) FillRgn(dc, rgn, brush);
    if (brush) DeleteObject(brush);
    if (rgn) DeleteObject(rgn);
    round_outline(dc, r, edge, 12);
}

void ui_fill_gradient_round(HDC dc, const RECT& r, COLORREF base, COLORREF edge, int radius, bool pressed)
{
    const UiGradientColors g = ui_gradient_colors(base, pressed);
    HRGN rgn = CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, radius, radius);
    // Within the caller's clip (a scrolled card area), which is put back afterwards.
    const int saved = SaveDC(dc);
    // RGN_AND intersects the rounded shape with the caller's clip, so the square rows of the
    // gradient show only inside both.
    ExtSelectClipRgn(dc, rgn, RGN_AND);
    gradient_rows(dc, r, g.top, g.bottom);
    RestoreDC(dc, saved);
    if (rgn) DeleteObject(rgn);
    // The highlight ring is one pixel inside, with radius - 2 so its corners follow the outer
    // curve. The edge is drawn last, over it.
    const RECT inner = {r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
    round_outline(dc, inner, g.highlight, radius - 2);
    round_outline(dc, r, edge, radius);
}

void ui_fill_dot(HDC dc, float left, float top, float right, float bottom, COLORREF color)
{
    // Checked before any Graphics object is made, so an empty box costs nothing.
    if (right <= left || bottom <= top) return;
    Graphics gr(dc);
    if (!gr.g) return;
    Gdiplus::GpSolidFill* brush = nullptr;
    if (GdipCreateSolidFill(argb(color), &brush) != Gdiplus::Ok) return;
    GdipFillEllipse(gr.g, brush, left, top, right - left, bottom - top);
    GdipDeleteBrush(brush);
}

void ui_draw_line(HDC dc, float x1, float y1, float x2, float y2, COLORREF color, float width)
{
    Graphics gr(dc);
    if (!gr.g) return;
    Gdiplus::GpPen* pen = nullptr;
    if (GdipCreatePen1(argb(color), width, Gdiplus::UnitPixel, &pen) != Gdiplus::Ok) return;
    // Round caps reach past each end point by half the width.
    GdipSetPenStartCap(pen, Gdiplus::LineCapRound);
    GdipSetPenEndCap(pen, Gdiplus::LineCapRound);
    GdipDrawLine(gr.g, pen, x1, y1, x2, y2);
    GdipDeletePen(pen);
}
