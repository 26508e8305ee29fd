// Scoped GDI and GDI+ helpers shared by the kit's painting files (not a public module).
#pragma once

#include <windows.h>
#include <objidl.h>  // PROPID, which WIN32_LEAN_AND_MEAN leaves out
#include <gdiplus.h>

namespace ui_kit_gdi {

using namespace Gdiplus::DllExports;

// Selects a pen and a brush for one drawing and puts the old ones back (deleting ours).
struct PenScope {
    HDC dc;
    HPEN pen;
    HGDIOBJ old_pen;
    HBRUSH brush;  // null: the stock null brush
    HGDIOBJ old_brush;
    PenScope(HDC d, COLORREF color, int width, bool filled)
        : dc(d), pen(CreatePen(PS_SOLID, width, color)), old_pen(SelectObject(d, pen)),
          brush(filled ? CreateSolidBrush(color) : nullptr),
          old_brush(SelectObject(d, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH)))
    {
    }
    ~PenScope()
    {
        SelectObject(dc, old_brush);
        SelectObject(dc, old_pen);
        if (brush) DeleteObject(brush);
        DeleteObject(pen);
    }
    PenScope(const PenScope&) = delete;
    PenScope& operator=(const PenScope&) = delete;
};

inline Gdiplus::ARGB argb(COLORREF c)
{
    return 0xff000000u | (static_cast<Gdiplus::ARGB>(GetRValue(c)) << 16) |
           (static_cast<Gdiplus::ARGB>(GetGValue(c)) << 8) | GetBValue(c);
}

// A GDI+ graphics on the drawing context, anti-aliased, half-pixel offset.
struct Graphics {
    Gdiplus::GpGraphics* g = nullptr;
    explicit Graphics(HDC dc)
    {
        if (GdipCreateFromHDC(dc, &g) != Gdiplus::Ok) {
            g = nullptr;
            return;
        }
        GdipSetSmoothingMode(g, Gdiplus::SmoothingModeAntiAlias);
        GdipSetPixelOffsetMode(g, Gdiplus::PixelOffsetModeHalf);
    }
    ~Graphics()
    {
        if (g) GdipDeleteGraphics(g);
    }
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;
};

}  // namespace ui_kit_gdi

// Anti-aliased ellipse outline of the given pen width (round joins) inside the box.
void ui_kit_aa_ellipse(HDC dc, float l, float t, float r, float b, COLORREF color, float width);
