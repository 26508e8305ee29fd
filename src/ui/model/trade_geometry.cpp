/*
 * Places the trading windows' cards and buttons in client pixels, worked out from the client width
 * and height alone. The Buy and offer-cancel cards come from card_at, which insets each card 20
 * pixels and its title, rule and value 36 pixels from the client's sides. Each button row is a
 * 280-pixel span centred on the client near its bottom. The Complete window's cards are stacked in
 * row order, each placeholder 92 high and each other card 208, with the state's scroll subtracted
 * from their tops.
 */
#include "ui/model/trade_geometry.h"

namespace {

// Turns a width and height into the left, top, right, bottom form the layouts use; e.g. box(240,
// 548, 148, 36) is {240, 548, 388, 584}.
UiRect box(int x, int y, int w, int h)
{
    return {x, y, x + w, y + h};
}

// A card from top to bottom across the client, its title title_h high and its value starting
// value_gap below the card's top.
UiCardLayout card_at(int right_edge, int top, int bottom, int title_h, int value_gap, int value_bottom)
{
    // right_edge is the client width; the rule sits one pixel under the title and spans the
    // title's inset.
    UiCardLayout c;
    c.card = {20, top, right_edge - 20, bottom};
    c.title = {36, top + 8, right_edge - 36, top + 8 + title_h};
    c.rule_y = c.title.bottom + 1;
    c.rule_left = 36;
    c.rule_right = right_edge - 36;
    c.value = {36, top + value_gap, right_edge - 36, value_bottom};
    return c;
}

// The left edge of the 280-pixel row centred on the client: a width of 760 gives (760 - 280) / 2 =
// 240, and a client narrower than 280 gives a negative x.
int centred_row_x(int client_width)
{
    return (client_width - 280) / 2;
}

}  // namespace

std::vector<UiCardLayout> ui_buy_card_layouts(int client_width)
{
    std::vector<UiCardLayout> cards;
    // Four cards, each 78 high, one every 88 pixels from 100, leaving 10-pixel gaps: tops 100,
    // 188, 276, 364. Each value box ends 10 above its card's bottom.
    for (int i = 0, t = 100; i < 4; ++i, t += 88) cards.push_back(card_at(client_width, t, t + 78, 26, 42, t + 68));
    return cards;
}

std::vector<UiCardLayout> ui_offer_cancel_card_layouts(int client_width)
{
    std::vector<UiCardLayout> cards;
    int t = 20;
    for (int i = 0; i < 5; ++i) {
        // Cards 72 high with 10-pixel gaps from a top of 20, the fifth 78 high: tops 20, 102, 184,
        // 266, 348, the last ending at 426.
        const int bottom = t + (i == 4 ? 78 : 72);
        cards.push_back(card_at(client_width, t, bottom, 24, 40, bottom - 10));
        t = bottom + 10;
    }
    return cards;
}

std::vector<UiPlacedControl> ui_buy_buttons(int client_width, int client_height)
{
    const int x = centred_row_x(client_width);
    // Buttons are 36 high and start 52 above the client's bottom; the two widths and the 12-pixel
    // gap between them fill the 280-pixel span exactly (148 + 12 + 120).
    return {{1602, box(x, client_height - 52, 148, 36)}, {1603, box(x + 160, client_height - 52, 120, 36)}};
}

std::vector<UiPlacedControl> ui_offer_cancel_buttons(int client_width, int client_height)
{
    const int x = centred_row_x(client_width);
    return {{1811, box(x, client_height - 52, 120, 36)}, {1810, box(x + 132, client_height - 52, 148, 36)}};
}

std::vector<UiPlacedControl> ui_complete_buttons(int client_width, int client_height)
{
    const int x = centred_row_x(client_width);
    return {{1611, box(x, client_height - 54, 148, 36)}, {1612, box(x + 160, client_height - 54, 120, 36)}};
}

UiCompleteCardLayout ui_complete_card_layout(const UiCompleteState& state, size_t index, int client_width)
{
    // A card's top is the first top minus the scroll, plus the height and 16-pixel gap of every
    // row before it. With no scroll, a placeholder followed by a card puts index 1 at 70 + 92 + 16
    // = 178. An index past the rows sums over every row and is laid out at full card height.
    int top = ui_complete_first_top - state.scroll;
    for (size_t i = 0; i < index && i < state.rows.size(); ++i) {
        top += (state.rows[i].placeholder ? ui_complete_placeholder_height : ui_complete_card_height) +
               ui_complete_card_gap;
    }
    const bool placeholder = index < state.rows.size() && state.rows[index].placeholder;
    const int height = placeholder ? ui_complete_placeholder_height : ui_complete_card_height;
    UiCompleteCardLayout c;
    c.card = {24, top, client_width - 24, top + height};
    const int left = c.card.left + 18;
    const int right = c.card.right - 18;
    c.heading = {left, top + 10, right, top + 36};
    c.rule_y = c.heading.bottom + 2;
    const int h = c.heading.bottom;
    c.placeholder_text = {left, h + 12, right, c.card.bottom - 14};
    // The fields form a two-by-two grid split at the card's middle with a 14-pixel gutter; each is
    // 58 high, the rows starting 14 and 84 pixels below the heading.
    const int mid = (c.card.left + c.card.right) / 2;
    c.fields[0] = {left, h + 14, mid - 7, h + 72};
    c.fields[1] = {mid + 7, h + 14, right, h + 72};
    c.fields[2] = {left, h + 84, mid - 7, h + 142};
    c.fields[3] = {mid + 7, h + 84, right, h + 142};
    return c;
}

UiFieldLayout ui_complete_field_layout(const UiRect& field)
{
    UiFieldLayout f;
    // The label is an 18-pixel line starting 8 below the field's top, inset 12 on both sides; the
    // value runs from 2 below the label to 8 above the field's bottom.
    f.label = {field.left + 12, field.top + 8, field.right - 12, field.top + 26};
    f.value = {field.left + 12, f.label.bottom + 2, field.right - 12, field.bottom - 8};
    return f;
}
