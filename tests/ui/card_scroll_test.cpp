// The scroll rule both card windows share, with each window's own page: the Complete window
// (client 688, page 560, content 912: four cards) and Listings & Offers (client 564, page 440,
// content 1552: six listing cards and the offers placeholder).
#include "ui/model/card_scroll.h"
#include "ui/model/mine_cards.h"
#include "ui/model/trade_complete.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

const int kCompletePage = ui_complete_page(688);
const int kMinePage = ui_mine_page(564);

TEST(CardScroll, TheWindowsPages)
{
    EXPECT_EQ(kCompletePage, 560);
    EXPECT_EQ(kMinePage, 440);
    EXPECT_EQ(ui_card_scroll_max(912, kCompletePage), 352);
    EXPECT_EQ(ui_card_scroll_max(1552, kMinePage), 1112);
    EXPECT_EQ(ui_card_scroll_max(240, 280), 0);  // everything fits
    EXPECT_EQ(ui_card_scroll_max(-5, 40), 0);
    EXPECT_EQ(ui_card_scroll_clamp(-3, 912, kCompletePage), 0);
    EXPECT_EQ(ui_card_scroll_clamp(900, 912, kCompletePage), 352);
    EXPECT_EQ(ui_card_scroll_clamp(123, 912, kCompletePage), 123);
}

TEST(CardScroll, ScrollBarRequests)
{
    struct Case {
        int from;
        UiScrollCode code;
        int thumb;
        int content;
        int page;
        int to;
    };
    const int cp = kCompletePage;
    const int mp = kMinePage;
    const Case cases[] = {
        {0, UiScrollCode::line_down, 0, 912, cp, 40},
        {0, UiScrollCode::line_up, 0, 912, cp, 0},
        {340, UiScrollCode::line_down, 0, 912, cp, 352},
        {0, UiScrollCode::page_down, 0, 912, cp, 352},
        {352, UiScrollCode::page_up, 0, 912, cp, 0},
        {10, UiScrollCode::thumb, 70000, 912, cp, 352},
        {10, UiScrollCode::thumb, 200, 912, cp, 200},
        {10, UiScrollCode::thumb, -5, 912, cp, 0},
        {123, UiScrollCode::other, 0, 912, cp, 123},
        {900, UiScrollCode::other, 0, 912, cp, 352},  // a stale position comes back into range
        {1100, UiScrollCode::page_down, 0, 1552, mp, 1552 - mp},
        {300, UiScrollCode::page_up, 0, 1552, mp, 0},
        {0, UiScrollCode::page_down, 0, 1552, mp, mp},
        {0, UiScrollCode::thumb, 70000, 100000, mp, 70000},  // past the message's 16 bits
        {5, UiScrollCode::other, 0, 1552, mp, 5},
        {0, UiScrollCode::line_down, 0, 300, mp, 0},  // everything fits
        {INT_MAX, UiScrollCode::page_down, 0, INT_MAX, mp, INT_MAX - mp},  // no wrap past the int limit
        {0, UiScrollCode::thumb, INT_MAX, INT_MAX, mp, INT_MAX - mp},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui_card_scroll(c.from, c.code, c.thumb, c.content, c.page), c.to)
            << c.from << " " << static_cast<int>(c.code) << " " << c.thumb << " " << c.content << " " << c.page;
    }
}

TEST(CardScroll, TheWheelMovesOneLine)
{
    struct Case {
        int from;
        int delta;
        int content;
        int page;
        int to;
    };
    const Case cases[] = {
        {0, -120, 912, kCompletePage, 40},
        {0, 0, 912, kCompletePage, 40},  // no delta counts as down
        {40, 120, 912, kCompletePage, 0},
        {5, 0, 240, ui_complete_page(408), 0},  // everything fits: back to the top
        {0, -120, 1552, kMinePage, 40},
        {0, 0, 1552, kMinePage, 40},
        {40, 120, 1552, kMinePage, 0},
        {0, 120, 1552, kMinePage, 0},
        {1100, -120, 1552, kMinePage, 1112},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui_card_wheel(c.from, c.delta, c.content, c.page), c.to) << c.from << " " << c.delta;
    }
}

}  // namespace
