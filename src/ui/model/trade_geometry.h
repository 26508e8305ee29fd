// Where the trading windows put their buttons, cards and fields, in client pixels: the Buy and
// offer-cancel windows' titled cards, and the Complete window's cards with their four fields.
// Rectangles are left, top, right, bottom.
#pragma once

#include "ui/model/layout.h"
#include "ui/model/trade_complete.h"

#include <cstddef>
#include <vector>

// One titled card: the panel, the title line, the 1-pixel rule under it (from rule_left to
// rule_right at rule_y) and the value's box.
struct UiCardLayout {
    UiRect card;
    UiRect title;
    int rule_y = 0;
    int rule_left = 0;
    int rule_right = 0;
    UiRect value;
};
// The Buy window's four cards for a client width.
std::vector<UiCardLayout> ui_buy_card_layouts(int client_width);
// The offer-cancel window's five cards; the last is taller.
std::vector<UiCardLayout> ui_offer_cancel_card_layouts(int client_width);

// Button rows along the bottom, centred on a 280-pixel span.
std::vector<UiPlacedControl> ui_buy_buttons(int client_width, int client_height);           // 1602, 1603
std::vector<UiPlacedControl> ui_offer_cancel_buttons(int client_width, int client_height);  // 1811, 1810
std::vector<UiPlacedControl> ui_complete_buttons(int client_width, int client_height);      // 1611, 1612

// The Complete window's card of a row: its panel (scroll applied), heading, the rule under the
// heading, the placeholder's text box and the four fields (Item, Qty, They pay, Buyer).
struct UiCompleteCardLayout {
    UiRect card;
    UiRect heading;
    int rule_y = 0;
    UiRect placeholder_text;
    UiRect fields[4];
};
UiCompleteCardLayout ui_complete_card_layout(const UiCompleteState& state, size_t index, int client_width);
// Inside a field: the label line and the value box under it.
struct UiFieldLayout {
    UiRect label;
    UiRect value;
};
UiFieldLayout ui_complete_field_layout(const UiRect& field);
