/*
 * Routes the Cancel tile to one of two flows and supplies each flow's checks, post bodies and
 * worker step. ui_cancel_choice prefers the user's own listing, else the user's last own offer on
 * the selected listing. A listing cancel is rechecked against the current rows after its confirm
 * note and then posted by ui_cancel_worker_run. An offer cancel passes ui_offer_cancel_gate and is
 * handed to the injected engine call with the offer's hex.
 */
#include "ui/model/trade_cancel.h"

#include "ui/model/trade_buy.h"
#include "ui/model/trade_numbers.h"

const char* const ui_cancel_confirm_text = "Cancel this listing? No second 0.01 fee. One sat on the book oracle.";
const char* const ui_cancel_confirm_label = "Cancel listing";
const char* const ui_cancel_posting_status = "Posting cancel overlay...";
const char* const ui_offer_cancel_posting_status = "Cancelling your offer...";

namespace {

const char* const refresh_first = "Refresh the book, then cancel this offer.";

// An offer with a pubkey is matched only by key, even when its handle matches. Only offers without
// a pubkey fall back to the handle, and an empty key or handle matches nothing.
bool offer_is_users(const TovaniOffer& offer, const std::string& user_key, const std::string& handle)
{
    if (!offer.pubkey.empty()) return !user_key.empty() && offer.pubkey == user_key;
    return !handle.empty() && offer.handle == handle;
}

}  // namespace

int ui_own_offer_index(const TovaniListingRow& listing, const std::string& user_key, const std::string& handle)
{
    int found = -1;
    // The loop never stops early, so when several offers match, the last one's index is returned.
    for (size_t i = 0; i < listing.offers.size(); ++i) {
        if (offer_is_users(listing.offers[i], user_key, handle)) found = static_cast<int>(i);
    }
    return found;
}

UiOfferCancelRequest ui_offer_cancel_request(const TovaniListingRow& listing, const TovaniOffer& offer)
{
    UiOfferCancelRequest r;
    r.listing = listing.txid;
    r.offer = offer.txid;
    r.offer_hex = offer.offer;
    r.item = listing.name.empty() ? listing.origin : listing.name;
    if (!listing.sym.empty()) r.item += (r.item.empty() ? "" : "  ") + listing.sym;
    r.qty = offer.qty;
    r.pay_sats = offer.pay_sats;
    r.seller = listing.handle.empty() ? listing.paymail : listing.handle;
    return r;
}

UiCancelChoice ui_cancel_choice(const TovaniListingRow* selected, bool connected, const std::string& user_key,
                                const std::string& handle)
{
    UiCancelChoice choice;
    if (selected == nullptr) {
        choice.refusal = "Select a listing (yours to unlist, or one you offered on).";
        return choice;
    }
    if (!connected) {
        choice.refusal = "Connect a Kelvo wallet first.";
        return choice;
    }
    // Ownership is tested before offers, so a closed own listing is refused outright. The txid and
    // lot are copied here for use after the confirm note.
    if (ui_is_own_listing(*selected, user_key)) {
        if (selected->status != "live") {
            choice.refusal = "That listing is already closed.";
            return choice;
        }
        choice.action = UiCancelAction::confirm_listing_cancel;
        choice.listing_txid = selected->txid;
        choice.utxo = selected->utxo;
        return choice;
    }
    const int own = ui_own_offer_index(*selected, user_key, handle);
    if (own < 0) {
        choice.refusal = "That listing is not yours, and you have no open offer on it.";
        return choice;
    }
    choice.action = UiCancelAction::offer_cancel;
    choice.request = ui_offer_cancel_request(*selected, selected->offers[static_cast<size_t>(own)]);
    return choice;
}

UiCancelRecheck ui_cancel_recheck(bool busy, const std::vector<TovaniListingRow>& rows, const std::string& txid,
                                  const std::string& user_key)
{
    UiCancelRecheck check;
    if (busy) {
        check.status = "Already working...";
        return check;
    }
    const TovaniListingRow* row = ui_find_listing(rows, txid);
    // A listing that is gone from the rows, no longer the user's, or no longer live gets the same
    // closed text. Empty status and refusal let the cancel go ahead.
    if (row == nullptr || !ui_is_own_listing(*row, user_key) || row->status != "live") {
        check.refusal = "That listing is already closed.";
    }
    return check;
}

nlohmann::json ui_cancel_post_body(const std::string& handle, const std::string& listing_txid)
{
    return {{"type", "tv_cancel"}, {"handle", handle}, {"listing", listing_txid}};
}

UiOfferCancelGate ui_offer_cancel_gate(bool busy, const UiOfferCancelRequest& request)
{
    UiOfferCancelGate gate;
    if (busy) {
        gate.status = "Already working...";
        return gate;
    }
    // A missing listing txid, or an offer txid that is not exactly 64 characters long, is refused
    // before the hex is looked at.
    if (request.listing.empty() || request.offer.size() != 64) {
        gate.refusal = "Pick one of your open offers.";
        return gate;
    }
    // Without the hex the coins would stay locked and the offer stay signable.
    if (request.offer_hex.empty()) gate.refusal = refresh_first;
    return gate;
}

nlohmann::json ui_offer_cancel_post_body(const std::string& handle, const UiOfferCancelRequest& request)
{
    return {{"type", "tv_offer_cancel"}, {"handle", handle}, {"listing", request.listing}, {"offer", request.offer}};
}

std::vector<UiTextCard> ui_offer_cancel_cards(const UiOfferCancelRequest& request)
{
    return {
        {"Item", request.item.empty() ? std::string("(listing)") : request.item},
        {"Your offer", ui_lots_text(request.qty)},
        {"You were going to pay", ui_pay_text(request.pay_sats)},
        {"Seller", request.seller.empty() ? std::string("-") : request.seller},
        {"What this does", "Takes your offer off the book. No second list fee."},
    };
}

std::string ui_cancel_worker_run(nlohmann::json post, const std::string& listing_txid, const std::string& utxo,
                                 const UiCancelWorkerCalls& calls)
{
    const std::string result = calls.post_send(post, false);
    // rfind at position 0 is a prefix test. Only a result that starts with "success" releases the
    // reserves, first by the listing txid and then by its lot.
    if (result.rfind("success", 0) == 0) {
        calls.reserve_release(listing_txid);
        calls.reserve_release(utxo);
    }
    return result;
}

std::string ui_offer_cancel_worker_run(nlohmann::json post, const std::string& offer_hex,
                                       const UiOfferCancelCall& offer_cancel)
{
    // The hex is tested again in the worker itself, so an empty one gives an error text and the
    // engine call is never made.
    if (offer_hex.empty()) return std::string("error: ") + refresh_first;
    return offer_cancel(post, offer_hex);
}
