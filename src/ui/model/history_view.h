// The History window's rules apart from the window: each row's column texts, and what the
// "Cancel offer" button may do with the selected row. UTF-8 texts; window thread.
#pragma once

#include "tovani/book_rows.h"
#include "ui/model/layout.h"
#include "ui/model/local_time.h"

#include <string>
#include <vector>

// "Listed", "Offer", "Bought"/"Sold" by side, "Unlisted", "Offer cancelled",
// "Force-cancelled", else the type itself.
std::string ui_history_action_label(const TovaniActivityRow& row);

// The eight columns: When, Side, Action, Name, Qty, BSV, Who, Txid.
struct UiHistoryRowTexts {
    std::string when, side, action, name, qty, bsv, who, txid;
};
// A post time of 0 or below, or one the formatter cannot convert (it answers ""), shows "-".
UiHistoryRowTexts ui_history_row_texts(const TovaniActivityRow& row, const UiTimeFormatter& format);

// The note that refuses "Cancel offer" for the selection (null: none selected); "" when the
// row is an open offer of the user's.
std::string ui_history_cancel_refusal(const TovaniActivityRow* selected);
// The offer hex of offer_txid on the book row listing_txid (the last match wins); "" when the
// book no longer has it.
std::string ui_history_offer_hex(const std::vector<TovaniListingRow>& book, const std::string& listing_txid,
                                 const std::string& offer_txid);

// Control ids of the History window.
enum UiHistoryId {
    ui_history_list = 1620,
    ui_history_close = 1621,
    ui_history_cancel_offer = 1622,
    ui_history_open_chain = 1623,
    ui_history_hint = 1624,
    ui_history_chart = 1625,
};
// Where the History window's controls go for a client size (hint, list, four buttons).
std::vector<UiPlacedControl> ui_history_layout_rects(int client_width, int client_height);
