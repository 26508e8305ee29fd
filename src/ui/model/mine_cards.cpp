/*
 * Turns the book into the Listings & Offers cards. Each live row owned by the user's key gives a
 * listing card with its waiting-offer count, and each of the user's offers on a live row that
 * still stands gives an offer card. An empty group gets a placeholder card. The summed card
 * heights set the content height, from which ui_mine_client_height and ui_mine_page size the
 * window.
 */
#include "ui/model/mine_cards.h"

#include "base/text.h"
#include "ui/model/amounts.h"
#include "ui/model/trade_numbers.h"

#include <algorithm>

namespace {

constexpr size_t kShortOffer = 80;  // a text this short cannot be a transaction to check
const char* const kMiddleDot = "\xc2\xb7";

UiMineCard placeholder(const char* text)
{
    UiMineCard c;
    c.kind = "None yet";
    c.placeholder = true;
    c.values[0] = text;
    return c;
}

UiMineCard listing_card(const TovaniListingRow& row, int waiting, const UiMineInputs& in)
{
    UiMineCard c;
    c.kind = "Listing";
    c.labels[0] = "Item";
    c.values[0] = ui_listing_title(row);
    c.labels[1] = "Qty";
    c.values[1] = ui_lots_text(row.qty);
    c.labels[2] = "Asking";
    c.values[2] = format_bsv_price(row.price_sats) + " BSV";
    c.labels[3] = "Expires";
    c.values[3] = in.date_text ? in.date_text(row.exp) : std::string("-");
    if (waiting > 0) {
        c.values[3] += std::string("  ") + kMiddleDot + "  " + std::to_string(waiting) + " offer" +
                       (waiting == 1 ? "" : "s") + " waiting";
    }
    return c;
}

UiMineCard offer_card(const TovaniListingRow& row, const TovaniOffer& offer)
{
    UiMineCard c;
    c.kind = "Offer";
    c.labels[0] = "Item";
    c.values[0] = ui_listing_title(row);
    c.labels[1] = "Qty";
    c.values[1] = ui_lots_text(offer.qty);
    c.labels[2] = "You pay";
    c.values[2] = ui_pay_text(offer.pay_sats);
    c.labels[3] = "Seller";
    c.values[3] = !row.handle.empty() ? row.handle : !row.paymail.empty() ? row.paymail : "-";
    return c;
}

bool spends_listing(const TovaniListingRow& row, const TovaniOffer& offer, const UiMineInputs& in)
{
    // Without a spends check, no offer counts as spending the listing.
    return in.spends && in.spends(offer.offer, row.utxo);
}

bool is_users_offer(const TovaniOffer& offer, const std::string& key, const UiMineInputs& in)
{
    // key is already lower-case. An offer that carries a pubkey is matched by key alone; the
    // handle is used only when the offer has no pubkey.
    if (!offer.pubkey.empty()) return !key.empty() && lower_string(offer.pubkey) == key;
    return !in.user_handle.empty() && offer.handle == in.user_handle;
}

bool offer_stands(const TovaniListingRow& row, const TovaniOffer& offer, const UiMineInputs& in)
{
    // An offer stands when it is too short to check, when the listing has no utxo to compare, or
    // when it spends that utxo.
    return offer.offer.size() < kShortOffer || row.utxo.empty() || spends_listing(row, offer, in);
}

int group_height(const std::vector<UiMineCard>& cards)
{
    int h = 0;
    // Each card adds its own height plus 16 pixels of gap.
    for (const auto& c : cards) h += c.placeholder ? ui_mine_placeholder_height + 16 : ui_mine_card_height + 16;
    return h;
}

} // namespace

int ui_mine_waiting_count(const TovaniListingRow& row, const UiMineInputs& in)
{
    int waiting = 0;
    for (const auto& offer : row.offers) {
        if (offer.offer.size() < kShortOffer) {
            ++waiting;
            continue;
        }
        // Long offers that do not spend this listing's utxo are skipped; when the row has no utxo,
        // every long offer goes on to the status check.
        if (!row.utxo.empty() && !spends_listing(row, offer, in)) continue;
        // With no status function the status is 0 and the offer counts; statuses 2 and 3 mean a
        // side's coins are spent, and those offers do not count.
        const int status = in.status ? in.status(offer.offer) : 0;
        if (status != 2 && status != 3) ++waiting;
    }
    return waiting;
}

UiMineCards ui_build_mine_cards(const std::vector<TovaniListingRow>& book, const UiMineInputs& in)
{
    UiMineCards cards;
    const std::string key = lower_string(in.user_key);
    for (const auto& row : book) {
        if (row.status != "live") continue;
        if (!key.empty() && lower_string(row.pubkey) == key) {
            cards.listings.push_back(listing_card(row, ui_mine_waiting_count(row, in), in));
        }
        for (const auto& offer : row.offers) {
            if (is_users_offer(offer, key, in) && offer_stands(row, offer, in)) {
                cards.offers.push_back(offer_card(row, offer));
            }
        }
    }
    if (cards.listings.empty()) cards.listings.push_back(placeholder("You have no live listings."));
    if (cards.offers.empty()) cards.offers.push_back(placeholder("You have no open offers."));
    // 52 and 48 make room for the two headings: one listing plus the offer placeholder gives 52 +
    // 224 + 48 + 108 = 432.
    cards.content_height = 52 + group_height(cards.listings) + 48 + group_height(cards.offers);
    return cards;
}

int ui_mine_client_height(int content_height)
{
    // The content height plus 8 is clamped to 340..680, then 124 is added: content 432 gives 564.
    return std::min(std::max(content_height + 8, 340), 680) + 124;
}

int ui_mine_page(int client_height)
{
    // Undoes the window height for heights in range: 564 gives a page of 440.
    return std::max(client_height - 124, 40);
}
