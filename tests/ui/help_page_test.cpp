/*
 * Checks the help page model: the six section titles in order, each with a non-empty body, and the
 * geometry that stacks one card per measured body height and sizes the client so the Close button
 * fits in a fixed gap below the last card.
 */
#include "ui/model/help_page.h"

#include <gtest/gtest.h>

#include <string>

TEST(HelpPage, SixSectionsInOrder)
{
    const char* titles[] = {"The book", "List", "Cancel", "Buy", "Complete", "Refresh"};
    for (int i = 0; i < ui_help_section_count; ++i) {
        EXPECT_STREQ(ui_help_sections[i].title, titles[i]);
        EXPECT_FALSE(std::string(ui_help_sections[i].body).empty());
    }
    EXPECT_STREQ(ui_help_title, "How Zelmar Tovani works");
}

// The window is sized from the measured bodies: the last card ends 68 px above the bottom,
// with "Close" (36 px high, 52 px above the bottom) between.
TEST(HelpPage, LastCardEnds68AboveTheBottom)
{
    // Three height lists: mixed heights, a single card, and all-zero bodies.
    const std::vector<std::vector<int>> cases = {{16, 32, 16, 32, 48, 16}, {20}, {0, 0, 0, 0, 0, 0}};
    for (const auto& heights : cases) {
        const int h = ui_help_client_height(heights);
        const auto cards = ui_help_cards(ui_help_client_width, heights);
        ASSERT_EQ(cards.size(), heights.size());
        EXPECT_EQ(h - cards.back().card.bottom, 68);
        const UiRect close = ui_help_close_rect(ui_help_client_width, h);
        EXPECT_GT(close.top, cards.back().card.bottom);
        EXPECT_LE(close.bottom, h);
        // Close is centred in the 780 client: (780 - 120) / 2 = 330.
        EXPECT_EQ(close.left, (780 - 120) / 2);
    }
    // An empty list still gives a client height of 138.
    EXPECT_EQ(ui_help_client_height({}), 138);
}

TEST(HelpPage, CardsStackWithTheirParts)
{
    const auto cards = ui_help_cards(780, {16, 32});
    // Worked numbers for a 16 px body: the card runs from 70 to 154 (70 + 16 + 68), and the next
    // card starts 12 px lower, at 166.
    EXPECT_EQ(cards[0].card.top, 70);
    EXPECT_EQ(cards[0].card.bottom, 70 + 16 + 68);
    EXPECT_EQ(cards[1].card.top, 70 + 16 + 80);
    EXPECT_EQ(cards[0].title.top, 80);
    EXPECT_EQ(cards[0].title.bottom, 108);
    EXPECT_EQ(cards[0].rule.top, 110);
    EXPECT_EQ(cards[0].body.top, 118);
    // The title spans 80 to 108, the rule sits at 110, and the body runs from 118 to 142, which is
    // 12 px above the card bottom.
    EXPECT_EQ(cards[0].body.bottom, 70 + 16 + 56);
    EXPECT_EQ(cards[0].card.right, 760);
    EXPECT_EQ(cards[0].body.right, 744);
    EXPECT_EQ(ui_help_body_width(780), 712);
    // A narrow client of 100 still gets a body width of 200, so the 780 - 68 = 712 pattern does
    // not hold there.
    EXPECT_EQ(ui_help_body_width(100), 200);
}
