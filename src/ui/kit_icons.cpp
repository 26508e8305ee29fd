// The buttons' vector icons. Sizes are in tenths of the icon size (k), so one drawing serves
// the 10-pixel header icons and the 17-pixel tile icons alike.
#include "ui/kit_paint.h"

#include "ui/kit_gdi.h"
#include "ui/model/kit.h"
#include "ui/model/theme.h"

namespace {

using namespace ui_kit_gdi;

// The centre (x, y), size s and pen width come from ui_draw_icon. at turns an offset into an
// absolute point, and k turns tenths into pixels through ui_icon_k.
struct Icon {
    HDC dc;
    int x, y, s, pen;
    COLORREF color;
    int k(int n) const { return ui_icon_k(n, s); }
    POINT at(int dx, int dy) const { return {x + dx, y + dy}; }
};

// Draws with whatever pen the caller's PenScope has selected; it selects none of its own.
void line(const Icon& c, POINT a, POINT b)
{
    MoveToEx(c.dc, a.x, a.y, nullptr);
    LineTo(c.dc, b.x, b.y);
}

// The anti-aliased helpers pass float coordinates and an explicit colour to ui_draw_line and
// ui_fill_dot, independent of the selected pen.
void aa_line(const Icon& c, POINT a, POINT b, COLORREF color, float width)
{
    ui_draw_line(c.dc, static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                 static_cast<float>(b.y), color, width);
}

void aa_dot(const Icon& c, POINT a, POINT b, COLORREF color)
{
    ui_fill_dot(c.dc, static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(b.x),
                static_cast<float>(b.y), color);
}

void connected_dot(const Icon& c)
{
    PenScope p(c.dc, c.color, c.pen, true);
    // GDI's Ellipse leaves out the box's right and bottom edges, hence the extra tenth on those
    // sides; the same -k(n) to +k(n+1) pattern recurs in the arc and the clock.
    Ellipse(c.dc, c.x - c.k(4), c.y - c.k(4), c.x + c.k(5), c.y + c.k(5));
}

void refresh(const Icon& c)
{
    PenScope p(c.dc, c.color, c.pen, false);
    // Zero from SetArcDirection means failure, so the previous direction is put back only when one
    // was returned.
    const int old_direction = SetArcDirection(c.dc, AD_COUNTERCLOCKWISE);
    Arc(c.dc, c.x - c.k(7), c.y - c.k(7), c.x + c.k(8), c.y + c.k(8), c.x + c.k(7), c.y - c.k(2), c.x - c.k(2),
        c.y - c.k(7));
    if (old_direction) SetArcDirection(c.dc, old_direction);
    const POINT head[] = {c.at(-c.k(2), -c.k(8)), c.at(c.k(3), -c.k(8)), c.at(c.k(1), -c.k(3))};
    Polyline(c.dc, head, 3);
}

void tag(const Icon& c)
{
    {
        // Scoped so the hollow pen and null brush are put back and deleted before the filled
        // PenScope below selects its own.
        PenScope p(c.dc, c.color, c.pen, false);
        const POINT pts[] = {c.at(-c.k(1), -c.k(8)), c.at(c.k(9), c.k(2)), c.at(c.k(3), c.k(8)),
                             c.at(-c.k(9), -c.k(2)), c.at(-c.k(1), -c.k(8))};
        Polygon(c.dc, pts, 5);
    }
    PenScope p(c.dc, c.color, c.pen, true);
    Ellipse(c.dc, c.x + c.k(1), c.y - c.k(5), c.x + c.k(6), c.y);
}

void cross(const Icon& c)
{
    PenScope p(c.dc, c.color, c.pen, false);
    line(c, c.at(-c.k(6), -c.k(6)), c.at(c.k(7), c.k(7)));
    line(c, c.at(c.k(6), -c.k(6)), c.at(-c.k(7), c.k(7)));
}

void cart(const Icon& c)
{
    {
        PenScope p(c.dc, c.color, c.pen, true);
        const POINT body[] = {c.at(-c.k(6), -c.k(5)), c.at(c.k(6), -c.k(5)), c.at(c.k(8), c.k(2)),
                              c.at(-c.k(5), c.k(2))};
        Polygon(c.dc, body, 4);
    }
    // The handle is anti-aliased: a segment at the top left from the full size in to k(7), then
    // down to the basket's corner. The wheels are filled dots.
    const float w = static_cast<float>(c.pen);
    aa_line(c, c.at(-c.s, -c.k(8)), c.at(-c.k(7), -c.k(8)), c.color, w);
    aa_line(c, c.at(-c.k(7), -c.k(8)), c.at(-c.k(6), -c.k(5)), c.color, w);
    aa_dot(c, c.at(-c.k(3), c.k(5)), c.at(0, c.k(8)), c.color);
    aa_dot(c, c.at(c.k(4), c.k(5)), c.at(c.k(7), c.k(8)), c.color);
}

void warning(const Icon& c)
{
    {
        PenScope p(c.dc, c.color, c.pen, false);
        // Polyline does not close a shape, so the first point is repeated to shut the triangle.
        const POINT outline[] = {c.at(0, -c.k(9)), c.at(c.k(9), c.k(8)), c.at(-c.k(9), c.k(8)), c.at(0, -c.k(9))};
        Polyline(c.dc, outline, 4);
        line(c, c.at(0, -c.k(3)), c.at(0, c.k(2)));
    }
    PenScope p(c.dc, c.color, c.pen, true);
    Ellipse(c.dc, c.x - c.k(1), c.y + c.k(4), c.x + c.k(2), c.y + c.k(7));
}

void check(const Icon& c)
{
    // A filled disc covers the whole box, and the tick is drawn in a fixed dark colour whatever
    // colour was passed.
    aa_dot(c, c.at(-c.k(9), -c.k(9)), c.at(c.s, c.s), c.color);
    const COLORREF mark = ui_rgb_hex(0x0c1c30);
    const float w = c.pen + 0.5f;
    aa_line(c, c.at(-c.k(4), c.k(1)), c.at(-c.k(1), c.k(5)), mark, w);
    aa_line(c, c.at(-c.k(1), c.k(5)), c.at(c.k(6), -c.k(4)), mark, w);
}

// Two outlined rectangles whose extents in tenths are given per icon, so the current-tile and copy
// icons share one drawing with different offsets. The null brush leaves the overlap unfilled, so
// both outlines show.
void cards(const Icon& c, int a, int b, int d, int e, int f, int g, int h, int i)
{
    PenScope p(c.dc, c.color, c.pen, false);
    Rectangle(c.dc, c.x - c.k(a), c.y - c.k(b), c.x + c.k(d), c.y + c.k(e));
    Rectangle(c.dc, c.x - c.k(f), c.y - c.k(g), c.x + c.k(h), c.y + c.k(i));
}

void clock(const Icon& c)
{
    const float w = c.pen + 0.4f;
    // The rim is 0.4 px wider than the hands.
    ui_kit_aa_ellipse(c.dc, static_cast<float>(c.x - c.k(9)), static_cast<float>(c.y - c.k(9)),
                      static_cast<float>(c.x + c.s), static_cast<float>(c.y + c.s), c.color, w);
    aa_line(c, c.at(0, 0), c.at(0, -c.k(5)), c.color, static_cast<float>(c.pen));
    aa_line(c, c.at(0, 0), c.at(c.k(5), c.k(2)), c.color, static_cast<float>(c.pen));
}

void page(const Icon& c)
{
    PenScope p(c.dc, c.color, c.pen, false);
    Rectangle(c.dc, c.x - c.k(7), c.y - c.k(6), c.x + c.k(8), c.y + c.k(7));
    line(c, c.at(-c.k(4), -c.k(3)), c.at(c.k(5), -c.k(3)));
    line(c, c.at(-c.k(4), 0), c.at(c.k(5), 0));
    // The last line stops two tenths short of the others.
    line(c, c.at(-c.k(4), c.k(3)), c.at(c.k(3), c.k(3)));
}

}  // namespace

void ui_draw_icon(HDC dc, int id, int x, int y, COLORREF color, int size)
{
    const UiIconMetrics m = ui_icon_metrics(size);
    const Icon c{dc, x, y, m.s, m.pen, color};
    // The tile refresh and the header refresh share one drawing; an id not listed draws nothing.
    switch (id) {
    case ui_id_connect: connected_dot(c); break;
    case ui_id_refresh:
    case ui_id_header_refresh: refresh(c); break;
    case ui_id_tile_list: tag(c); break;
    case ui_id_tile_cancel: cross(c); break;
    case ui_id_tile_buy: cart(c); break;
    case ui_id_tile_report: warning(c); break;
    case ui_id_tile_complete: check(c); break;
    case ui_id_tile_current: cards(c, 8, 6, 3, 5, 3, 2, 8, 9); break;
    case ui_id_tile_history: clock(c); break;
    case ui_id_help: page(c); break;
    case ui_id_copy: cards(c, 6, 7, 3, 4, 2, 3, 7, 8); break;
    default: break;
    }
}
