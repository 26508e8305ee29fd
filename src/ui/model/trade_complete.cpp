/*
 * Drives the Complete window, where a seller picks an offer on one of their own live listings and
 * fills it. ui_build_complete_rows flattens the book into rows, and ui_complete_state_of adds a
 * placeholder and measures the cards. Hit tests move the selection, and ui_complete_refusal and
 * ui_complete_recheck gate the fill. ui_fill_worker_run then calls the injected fill and posts a
 * "tv_fill" whose remaining qty and price come from ui_fill_remainder.
 */
#include "ui/model/trade_complete.h"

#include "ui/model/texts.h"
#include "ui/model/trade_buy.h"
#include "ui/model/trade_numbers.h"

#include <algorithm>

const char* const ui_complete_confirm_text = "Sign the reserved lot and finish this sale?";
const char* const ui_complete_confirm_label = "Complete";
const char* const ui_fill_status = "Signing seller input and broadcasting...";

namespace {

int card_height(const UiCompleteRow& row)
{
    return row.placeholder ? ui_complete_placeholder_height : ui_complete_card_height;
}

bool offer_shown(const TovaniOffer& offer, const TovaniListingRow& listing, const UiOfferChecks& checks)
{
    // Offers too short to hold signed bytes are always listed, so they show with the
    // needs-a-new-post heading. A signed offer is hidden when it does not spend the listing's lot
    // (tested only when the listing has one), or when its status is 2 or 3, the values the fill
    // worker treats as the buyer's coins being spent.
    if (offer.offer.size() < ui_signed_offer_min_chars) return true;
    if (!listing.utxo.empty() && !checks.spends_listing(offer.offer, listing.utxo)) return false;
    const unsigned status = checks.status(offer.offer);
    return status != 2 && status != 3;
}

UiCompleteRow offer_row(const TovaniOffer& offer, const TovaniListingRow& listing)
{
    UiCompleteRow row;
    row.offer_txid = offer.txid;
    row.buyer_handle = offer.handle;
    row.buyer_pubkey = offer.pubkey;
    row.offer_qty = offer.qty;
    row.pay_sats = offer.pay_sats;
    row.buyer_ord = offer.buyer_ord;
    row.offer_hex = offer.offer;
    row.offer_ts = offer.ts;
    row.listing_txid = listing.txid;
    row.listing_qty = listing.qty;
    row.listing_price_sats = listing.price_sats;
    row.listing_utxo = listing.utxo;
    row.title = ui_listing_title(listing);
    row.buyer_text = offer.handle.empty() ? std::string("(buyer)") : offer.handle;
    row.qty_text = ui_lots_text(offer.qty);
    row.pay_text = ui_pay_text(offer.pay_sats);
    row.has_signed_bytes = offer.offer.size() >= ui_signed_offer_min_chars;
    return row;
}

}  // namespace

UiCompleteOpen ui_complete_open(bool connected, bool busy)
{
    // A missing wallet is reported before a busy one; two empty texts let the window open.
    if (!connected) return {"Connect a Kelvo wallet first.", ""};
    if (busy) return {"", "Already working..."};
    return {};
}

std::string ui_complete_heading(const UiCompleteRow& row)
{
    if (row.placeholder) return "None yet";
    return row.has_signed_bytes ? "Offer" : "Offer (needs a new post)";
}

UiCompleteState ui_build_complete_rows(const std::vector<TovaniListingRow>& book, const std::string& user_key,
                                       const UiOfferChecks& checks)
{
    std::vector<UiCompleteRow> rows;
    for (const TovaniListingRow& listing : book) {
        // Only the user's own live listings contribute, and each shown offer becomes one row that
        // carries both offer and listing fields.
        if (listing.status != "live" || !ui_is_own_listing(listing, user_key)) continue;
        for (const TovaniOffer& offer : listing.offers) {
            if (offer_shown(offer, listing, checks)) rows.push_back(offer_row(offer, listing));
        }
    }
    return ui_complete_state_of(std::move(rows));
}

UiCompleteState ui_complete_state_of(std::vector<UiCompleteRow> rows)
{
    UiCompleteState state;
    state.rows = std::move(rows);
    if (state.rows.empty()) {
        UiCompleteRow none;
        none.placeholder = true;
        state.rows.push_back(none);
    }
    // The height is one leading gap plus each card's height and a trailing gap, so two cards of
    // height h give gap + 2*(h + gap). While the selection is still negative, the first row with
    // signed bytes takes it.
    state.content_height = ui_complete_card_gap;
    for (size_t i = 0; i < state.rows.size(); ++i) {
        state.content_height += card_height(state.rows[i]) + ui_complete_card_gap;
        if (state.selected < 0 && state.rows[i].has_signed_bytes) state.selected = static_cast<int>(i);
    }
    return state;
}

int ui_complete_client_height(int content_height)
{
    // Content plus 8 is clamped to 280..560 and then 128 is added, so 100 gives 408 and 700 gives
    // 688.
    return std::min(std::max(content_height + 8, 280), 560) + 128;
}

int ui_complete_page(int client_height)
{
    // The page is the client height less the same 128 and never below 40, so a client height of
    // 408 gives 280.
    return std::max(client_height - 128, 40);
}

int ui_complete_hit_test(const UiCompleteState& state, int client_width, int client_height, int x, int y)
{
    // A point on the header, below the footer line, at x 23 or less, or within 24 of the right
    // edge misses. Cards are then walked from the first top less the scroll, each followed by a
    // gap. A point in a gap or on the placeholder gives -1.
    if (y <= ui_complete_header - 1 || y > client_height - ui_complete_footer || state.rows.empty()) return -1;
    if (x <= 23 || x > client_width - 24) return -1;
    int top = ui_complete_first_top - state.scroll;
    for (size_t i = 0; i < state.rows.size(); ++i) {
        const int height = card_height(state.rows[i]);
        if (y >= top && y < top + height) return state.rows[i].placeholder ? -1 : static_cast<int>(i);
        top += height + ui_complete_card_gap;
    }
    return -1;
}

bool ui_complete_click(UiCompleteState& state, int client_width, int client_height, int x, int y)
{
    const int hit = ui_complete_hit_test(state, client_width, client_height, x, y);
    if (hit < 0 || hit == state.selected) return false;
    state.selected = hit;
    return true;
}

std::string ui_complete_refusal(const UiCompleteState& state)
{
    // The index is range-checked, so any selection outside the rows gets the pick-an-offer text
    // rather than an out-of-range read.
    if (state.selected < 0 || static_cast<size_t>(state.selected) >= state.rows.size() ||
        state.rows[static_cast<size_t>(state.selected)].placeholder) {
        return "Pick an offer.";
    }
    if (!state.rows[static_cast<size_t>(state.selected)].has_signed_bytes) {
        return "That offer has no signed bytes. Ask the buyer to post again.";
    }
    return "";
}

UiCompleteRecheck ui_complete_recheck(bool busy, const std::vector<TovaniListingRow>& book,
                                      const UiCompleteRow& row, const std::string& user_key)
{
    UiCompleteRecheck check;
    if (busy) {
        check.status = "Already working...";
        return check;
    }
    const TovaniListingRow* listing = ui_find_listing(book, row.listing_txid);
    // The listing is found again by txid in the current book. If it is gone, no longer the user's
    // or no longer live, the fill is refused.
    if (listing == nullptr || !ui_is_own_listing(*listing, user_key) || listing->status != "live") {
        check.refusal = "That listing is already closed.";
    }
    return check;
}

UiFillRemainder ui_fill_remainder(const std::string& listing_qty, const std::string& sold, uint64_t price_sats)
{
    const uint64_t whole = ui_u64_or_zero(listing_qty);
    const uint64_t gone = ui_u64_or_zero(sold);
    UiFillRemainder left;
    // Sold is clamped so the remainder never wraps. A listing qty of "10" at 1000 sats with "4"
    // sold leaves 6 lots priced 600; with "12" sold it leaves 0.
    left.qty = gone < whole ? whole - gone : 0;
    // R <= L keeps the quotient within 64 bits.
    left.has_price = ui_scale_u64(left.qty, price_sats, whole, left.price_sats);
    return left;
}

nlohmann::json ui_fill_post_body(const UiCompleteRow& row, const std::string& handle, const std::string& new_utxo)
{
    const UiFillRemainder left = ui_fill_remainder(row.listing_qty, row.offer_qty, row.listing_price_sats);
    nlohmann::json body = {
        {"type", "tv_fill"},
        {"handle", handle},
        {"listing", row.listing_txid},
        {"qty", std::to_string(left.qty)},
        {"sold", row.offer_qty},
        {"pay_sats", row.pay_sats},
        {"buyer", row.buyer_handle},
        {"utxo", new_utxo},
    };
    // The remaining price is sent only when the scaling reports success; qty is always sent as a
    // decimal string.
    if (left.has_price) body["price_sats"] = left.price_sats;
    return body;
}

std::string ui_fill_worker_run(const UiCompleteRow& row, const UiFillWorkerCalls& calls)
{
    const unsigned status = calls.offer_status(row.offer_hex);
    // The offer's coins are tested before fill is called, so a spent offer stops the worker first.
    if (status == 2 || status == 3) return "error: The buyer spent those coins. Ask them to post a new offer.";
    std::string new_utxo;
    std::string result = calls.fill(row, new_utxo);
    if (result.rfind("success", 0) != 0) return result;
    nlohmann::json body = ui_fill_post_body(row, calls.handle(), new_utxo);
    const std::string post = calls.post_send(body, false);
    // Once fill has succeeded, a failed book post is only appended to the fill's text, and that
    // text is still returned.
    if (post.rfind("success", 0) != 0) result += "\nBook overlay: " + post;
    return result;
}
