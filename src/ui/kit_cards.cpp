/*
 * Paints the card windows' shared pieces with GDI in the live palette. draw_frame lays down a
 * card's rounded gradient, its serif heading and the rule under it, and returns the heading box.
 * The field card places its four boxes relative to that box, and the placeholder card wraps its
 * text beneath it. Every string goes through draw_text: UTF-8 is widened, the background stays
 * transparent and the old font is put back.
 */
#include "ui/kit_cards.h"

#include "ui/kit_paint.h"
#include "ui/model/theme.h"
#include "ui/model/trade_geometry.h"
#include "ui/theme_win.h"
#include "ui/win_text.h"

namespace {

// Book texts are drawn as they are: no prefix processing.
void draw_text(HDC dc, const std::string& text, RECT r, HFONT font, COLORREF color, UINT format)
{
    const std::wstring wide = utf8_to_wide(text);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, format | DT_NOPREFIX);
    if (old) SelectObject(dc, old);
}

// Falls back to the body font while the text font is null.
HFONT value_font()
{
    return ui_font_text ? ui_font_text : ui_font_body;
}

RECT rect_of(const UiRect& r)
{
    return RECT{r.left, r.top, r.right, r.bottom};
}

void draw_field(HDC dc, const UiRect& box, const std::string& label, const std::string& value)
{
    const COLORREF accent = ui_pal(ui_slot_accent);
    ui_fill_gradient_round(dc, rect_of(box), blend_color(ui_pal(ui_slot_panel), ui_pal(ui_slot_window), 40),
                           blend_color(accent, ui_pal(ui_slot_border), 50), 10, false);
    // ui_complete_field_layout splits the box into label and value rectangles; both lines end in
    // an ellipsis rather than wrap.
    const UiFieldLayout f = ui_complete_field_layout(box);
    const UINT line = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_LEFT;
    draw_text(dc, label, rect_of(f.label), ui_font_tiny, accent, line);
    draw_text(dc, value, rect_of(f.value), value_font(), ui_pal(ui_slot_text), line);
}

// The frame, the heading and its rule; the heading's box.
RECT draw_frame(HDC dc, const RECT& r, const std::string& heading, bool selected)
{
    const COLORREF accent = ui_pal(ui_slot_accent);
    const COLORREF border = ui_pal(ui_slot_border);
    const COLORREF panel = ui_pal(ui_slot_panel);
    // A selected face is the panel blended toward the accent, with a full accent edge; an
    // unselected one keeps the panel face with a softer edge.
    if (selected) ui_fill_gradient_round(dc, r, blend_color(panel, accent, 36), accent, 12, false);
    else ui_fill_gradient_round(dc, r, panel, blend_color(accent, border, 70), 12, false);
    // The heading is inset 18 px on each side and runs from 10 to 36 px below the top; the rule is
    // the single pixel row 2 px under it.
    const RECT box{r.left + 18, r.top + 10, r.right - 18, r.top + 36};
    draw_text(dc, heading, box, ui_font_serif, accent, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_LEFT);
    ui_fill_solid(dc, {box.left, box.bottom + 2, box.right, box.bottom + 3}, blend_color(accent, border, 90));
    return box;
}

}  // namespace

void ui_draw_field_card(HDC dc, const RECT& r, const std::string& heading, const std::string (&labels)[4],
                        const std::string (&values)[4], bool selected)
{
    const RECT head = draw_frame(dc, r, heading, selected);
    const int mid = (r.left + r.right) / 2;
    const int h = head.bottom;
    // Two columns meet at mid with a 14-px gutter, and the two 58-px rows are 12 px apart. With
    // the heading ending 36 px below r.top, the last row ends 178 px below it; r.bottom is never
    // consulted, so the card must be at least that tall.
    const UiRect boxes[4] = {{head.left, h + 14, mid - 7, h + 72},
                             {mid + 7, h + 14, head.right, h + 72},
                             {head.left, h + 84, mid - 7, h + 142},
                             {mid + 7, h + 84, head.right, h + 142}};
    for (int i = 0; i < 4; ++i) draw_field(dc, boxes[i], labels[i], values[i]);
}

void ui_draw_placeholder_card(HDC dc, const RECT& r, const std::string& heading, const std::string& text)
{
    const RECT head = draw_frame(dc, r, heading, false);
    draw_text(dc, text, {head.left, head.bottom + 12, head.right, r.bottom - 14}, value_font(), ui_pal(ui_slot_dim),
              DT_WORDBREAK | DT_LEFT);
}

void ui_paint_title_band(HDC dc, const RECT& client, const std::string& title)
{
    const int band = ui_title_band_height;
    FillRect(dc, &client, ui_brush_window);
    ui_fill_solid(dc, {0, 0, client.right, band}, ui_pal(ui_slot_caption));
    ui_fill_solid(dc, {0, band - 2, client.right, band}, ui_pal(ui_slot_accent));
    draw_text(dc, title, {20, 0, client.right - 20, band}, ui_font_serif, ui_pal(ui_slot_accent),
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_LEFT);
}
