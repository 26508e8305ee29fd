/*
 * Turns activity rows into the History list's column texts and decides whether Cancel offer
 * applies to the selection. It also finds an offer's hex in the current book and places the
 * window's controls. Each function reads only its arguments, so the list and buttons can be
 * rebuilt from fresh rows at any time.
 */
#include "ui/model/history_view.h"

#include "ui/model/amounts.h"

#include <algorithm>

std::string ui_history_action_label(const TovaniActivityRow& row)
{
    if (row.type == "tv_list") return "Listed";
    if (row.type == "tv_buy") return "Offer";
    if (row.type == "tv_fill") return row.side == "buy" ? "Bought" : "Sold";
    if (row.type == "tv_cancel") return "Unlisted";
    if (row.type == "tv_offer_cancel") return "Offer cancelled";
    if (row.type == "tv_force_cancel") return "Force-cancelled";
    return row.type;
}

namespace {

std::string side_text(const std::string& side)
{
    if (side == "buy") return "Buy";
    if (side == "sell") return "Sell";
    // Any side other than buy or sell, including an empty one, shows as Book.
    return "Book";
}

} // namespace

UiHistoryRowTexts ui_history_row_texts(const TovaniActivityRow& row, const UiTimeFormatter& format)
{
    UiHistoryRowTexts t;
    // A time is shown only when it is positive and a formatter is set; otherwise the empty result
    // becomes "-" on the next line.
    t.when = row.ts > 0 && format ? format(row.ts, "%Y-%m-%d %H:%M") : "";
    if (t.when.empty()) t.when = "-";
    t.side = side_text(row.side);
    t.action = ui_history_action_label(row);
    t.name = row.name.empty() ? row.origin : row.name;
    t.qty = row.qty;
    t.bsv = row.sats > 0 ? format_bsv(row.sats) : "-";
    // Both parties are shown only when a counterparty is known.
    t.who = row.counterparty.empty() ? row.who : row.who + " / " + row.counterparty;
    t.txid = row.txid;
    return t;
}

std::string ui_history_cancel_refusal(const TovaniActivityRow* selected)
{
    if (!selected) return "Pick an open offer to cancel.";
    if (!selected->open_offer) return "That row is not an open offer of yours.";
    return "";
}

std::string ui_history_offer_hex(const std::vector<TovaniListingRow>& book, const std::string& listing_txid,
                                 const std::string& offer_txid)
{
    std::string hex;
    // Every row and offer is scanned without stopping, which is why a later duplicate match
    // replaces an earlier one.
    for (const auto& row : book) {
        if (row.txid != listing_txid) continue;
        for (const auto& offer : row.offers) {
            if (offer.txid == offer_txid) hex = offer.offer;
        }
    }
    return hex;
}

std::vector<UiPlacedControl> ui_history_layout_rects(int client_width, int client_height)
{
    const int w = std::max(client_width - 32, 80);
    // The 114 px are 52 above the list, a 10 px gap, a 34 px button row and 18 px below it.
    const int h = std::max(client_height - 114, 80);
    const int y = 52 + h + 10;
    return {
        {ui_history_hint, {16, 12, 16 + w, 12 + 36}},
        {ui_history_list, {16, 52, 16 + w, 52 + h}},
        {ui_history_cancel_offer, {16, y, 16 + 140, y + 34}},
        {ui_history_open_chain, {166, y, 166 + 140, y + 34}},
        {ui_history_chart, {316, y, 316 + 120, y + 34}},
        {ui_history_close, {446, y, 446 + 120, y + 34}},
    };
}
