/*
 * Holds the Help texts and lays them out as stacked cards from body heights measured by the
 * caller. Each card is its body height plus fixed extras. The same heights therefore give both the
 * client height and every card rectangle.
 */
#include "ui/model/help_page.h"

#include <algorithm>

const UiHelpSection ui_help_sections[ui_help_section_count] = {
    {"The book", "The book is on-chain. Each action is a signed post. A later one overlays an earlier one. "
                 "Nothing is deleted. Select a row to see that listing."},
    {"List", "Posts a four-week ask. You pay 0.01 BSV to the house. The lots stay in your Kelvo, reserved. "
             "The house never holds them."},
    {"Cancel", "Unlists your ask. No second 0.01. Same idea if you pull your own open buy offer."},
    {"Buy", "You post an offer. Your BSV is committed; the seller still has to accept. The seller needs Kelvo "
            "and Zelmar Tovani open to finish."},
    {"Complete", "The seller accepts. One transaction: buyer BSV in, sold lots to the buyer, leftover lots back "
                 "to the seller. If the shop is offline you can browse, not pay."},
    {"Refresh", "Reloads the book. A frozen or network-banned identity cannot list or buy."},
};
const char* const ui_help_title = "How Zelmar Tovani works";

namespace {
constexpr int page_top = 70;        // below the heading band
constexpr int card_gap = 80;        // card height beyond its body, plus the space to the next
constexpr int card_extra = 68;      // card height beyond its body
}  // namespace

int ui_help_client_height(const std::vector<int>& body_heights)
{
    int total = 0;
    for (int h : body_heights) total += h + card_gap;
    // The last card's trailing gap (12 px) is not needed; the band for "Close" is.
    return total == 0 ? total + 138 : total - 12 + 138;
}

int ui_help_body_width(int client_width)
{
    // The default 780 px client gives 712, the same as ui_help_measure_width, so measured heights
    // match the laid-out cards.
    return std::max(client_width - 68, 200);
}

std::vector<UiHelpCard> ui_help_cards(int client_width, const std::vector<int>& body_heights)
{
    std::vector<UiHelpCard> cards;
    int top = page_top;
    for (int h : body_heights) {
        UiHelpCard c;
        c.card = {20, top, client_width - 20, top + h + card_extra};
        c.title = {36, top + 10, client_width - 36, top + 38};
        c.rule = {36, c.title.bottom + 2, client_width - 36, c.title.bottom + 3};
        // The body runs from top + 48 to top + h + 56, so it is h + 8 tall. The card ends 12 px
        // below it, and the next card starts 12 px further down.
        c.body = {36, c.title.bottom + 10, client_width - 36, top + h + 56};
        cards.push_back(c);
        top += h + card_gap;
    }
    return cards;
}

UiRect ui_help_close_rect(int client_width, int client_height)
{
    const int x = (client_width - 120) / 2;
    const int y = client_height - 52;
    return {x, y, x + 120, y + 36};
}
