/*
 * Pins the pixel layout of the trade windows' button rows and cards, so any layout change shows up
 * as an exact rectangle difference.
 */
#include "ui/model/trade_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string text(const UiRect& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

std::string text(const std::vector<UiPlacedControl>& controls)
{
    std::string out;
    for (const UiPlacedControl& c : controls) out += std::to_string(c.id) + "@" + text(c.rect) + " ";
    return out;
}

TEST(TradeGeometry, ButtonRows)
{
    // Each pair is 148 + 12 + 120 = 280 wide and centred: (180 + 460) / 2 = 320 for width 640, and
    // (240 + 520) / 2 = 380 for 760. The wider button comes first except in the offer cancel row.
    EXPECT_EQ(text(ui_buy_buttons(640, 560)), "1602@180,508,328,544 1603@340,508,460,544 ");
    EXPECT_EQ(text(ui_offer_cancel_buttons(640, 560)), "1811@180,508,300,544 1810@312,508,460,544 ");
    EXPECT_EQ(text(ui_complete_buttons(760, 408)), "1611@240,354,388,390 1612@400,354,520,390 ");
}

TEST(TradeGeometry, TitledCards)
{
    const std::vector<UiCardLayout> buy = ui_buy_card_layouts(640);
    ASSERT_EQ(buy.size(), 4u);
    // Buy cards are inset 20 from each side and 78 high, at a pitch of 88 from y 100; the rule
    // sits one pixel below the title.
    EXPECT_EQ(text(buy[0].card), "20,100,620,178");
    EXPECT_EQ(text(buy[0].title), "36,108,604,134");
    EXPECT_EQ(buy[0].rule_y, 135);
    EXPECT_EQ(text(buy[0].value), "36,142,604,168");
    EXPECT_EQ(text(buy[3].card), "20,364,620,442");

    const std::vector<UiCardLayout> cancel = ui_offer_cancel_card_layouts(640);
    ASSERT_EQ(cancel.size(), 5u);
    // Cancel cards start at y 20 with a pitch of 82; the fifth card is 78 high instead of 72, and
    // its value box is 28 high instead of 22.
    EXPECT_EQ(text(cancel[0].card), "20,20,620,92");
    EXPECT_EQ(text(cancel[0].title), "36,28,604,52");
    EXPECT_EQ(cancel[0].rule_y, 53);
    EXPECT_EQ(text(cancel[0].value), "36,60,604,82");
    EXPECT_EQ(text(cancel[1].card), "20,102,620,174");
    EXPECT_EQ(text(cancel[4].card), "20,348,620,426");
    EXPECT_EQ(text(cancel[4].value), "36,388,604,416");
}

TEST(TradeGeometry, CompleteCards)
{
    UiCompleteState state;
    state.rows.resize(2);
    state.scroll = 30;
    const UiCompleteCardLayout first = ui_complete_card_layout(state, 0, 760);
    // The card top is 70 minus scroll (30 here), with 224 between cards; the four fields form two
    // rows of two, 14 apart across and 12 down.
    EXPECT_EQ(text(first.card), "24,40,736,248");
    EXPECT_EQ(text(first.heading), "42,50,718,76");
    EXPECT_EQ(first.rule_y, 78);
    EXPECT_EQ(text(first.fields[0]), "42,90,373,148");
    EXPECT_EQ(text(first.fields[1]), "387,90,718,148");
    EXPECT_EQ(text(first.fields[2]), "42,160,373,218");
    EXPECT_EQ(text(first.fields[3]), "387,160,718,218");
    EXPECT_EQ(text(ui_complete_card_layout(state, 1, 760).card), "24,264,736,472");

    const UiFieldLayout field = ui_complete_field_layout(first.fields[0]);
    // Label and value are inset 12 from the field's sides, and the label starts 8 below the field
    // top.
    EXPECT_EQ(text(field.label), "54,98,361,116");
    EXPECT_EQ(text(field.value), "54,118,361,140");

    UiCompleteState none;
    none.rows.resize(1);
    none.rows[0].placeholder = true;
    const UiCompleteCardLayout placeholder = ui_complete_card_layout(none, 0, 760);
    EXPECT_EQ(text(placeholder.card), "24,70,736,162");
    EXPECT_EQ(text(placeholder.placeholder_text), "42,118,718,148");
}

}  // namespace
