// The Listings & Offers window's cards: the user's own live listings with the offers waiting
// on them, and the user's offers still standing on live listings. Built on a worker from the
// book, the user's key and handle, and the offer checks (which may ask the network).
#pragma once

#include "tovani/book_rows.h"
#include "ui/model/book_view.h"

#include <functional>
#include <string>
#include <vector>

struct UiMineCard {
    std::string kind;            // "Listing", "Offer" or "None yet"
    bool placeholder = false;
    std::string labels[4];
    std::string values[4];
};

struct UiMineCards {
    std::vector<UiMineCard> listings;
    std::vector<UiMineCard> offers;
    int content_height = 0;      // pixels, both groups with their headings
};

// The offer's state on chain: 0 unreadable, 1 live, 2 buyer coins spent, 3 seller lot spent.
using UiOfferStatus = std::function<int(const std::string& offer_hex)>;

struct UiMineInputs {
    std::string user_key;        // any case; "" when no wallet loads
    std::string user_handle;     // the paymail alias; "" when none
    UiOfferSpendsListing spends;
    UiOfferStatus status;
    std::function<std::string(int64_t)> date_text;  // ui_date_text in the window
};

// The offers waiting on an own live listing.
int ui_mine_waiting_count(const TovaniListingRow& row, const UiMineInputs& in);
UiMineCards ui_build_mine_cards(const std::vector<TovaniListingRow>& book, const UiMineInputs& in);

// Card heights and the window's client height for a content height.
constexpr int ui_mine_card_height = 208;
constexpr int ui_mine_placeholder_height = 92;
constexpr int ui_mine_client_width = 780;
int ui_mine_client_height(int content_height);

// The visible page for a client height, which the cards scroll by (ui/model/card_scroll.h):
// client height - 124, at least 40.
int ui_mine_page(int client_height);
