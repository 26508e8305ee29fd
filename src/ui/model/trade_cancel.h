// The Cancel tile's decisions: the user's own listing (a confirmed "tv_cancel", its reserves let
// go once the post went out) or the user's own open offer on someone else's listing (a
// confirmation window, then the engine's offer cancel); the confirmation window's cards; and the
// two workers' parts with their outside calls injected.
#pragma once

#include "tovani/book_rows.h"
#include "ui/model/trade_numbers.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The user's offer on a listing: the last one whose pubkey is the (non-empty) key, or, for an
// offer posted without a pubkey, whose handle is the (non-empty) handle; -1 for none.
int ui_own_offer_index(const TovaniListingRow& listing, const std::string& user_key, const std::string& handle);

// One own offer as the confirmation window shows it and the worker withdraws it.
struct UiOfferCancelRequest {
    std::string listing;    // the listing's txid
    std::string offer;      // the "tv_buy" post's txid
    std::string offer_hex;  // the half-signed offer, for the engine to free its coins
    std::string item;       // name (else origin), then two blanks and the sym when there is one
    std::string qty;
    int64_t pay_sats = 0;
    std::string seller;     // handle, else paymail
};
UiOfferCancelRequest ui_offer_cancel_request(const TovaniListingRow& listing, const TovaniOffer& offer);

enum class UiCancelAction { refuse, confirm_listing_cancel, offer_cancel };
struct UiCancelChoice {
    UiCancelAction action = UiCancelAction::refuse;
    std::string refusal;       // a note titled "Cancel"
    std::string listing_txid;  // confirm_listing_cancel: copied before the confirm note
    std::string utxo;
    UiOfferCancelRequest request;  // offer_cancel
};
// The Cancel tile on the selected listing (null: none).
UiCancelChoice ui_cancel_choice(const TovaniListingRow* selected, bool connected, const std::string& user_key,
                                const std::string& handle);
extern const char* const ui_cancel_confirm_text;   // the listing cancel's confirm note
extern const char* const ui_cancel_confirm_label;  // its confirm button
// The status lines while the listing cancel's and the offer cancel's workers run.
extern const char* const ui_cancel_posting_status;
extern const char* const ui_offer_cancel_posting_status;

// After the confirm note: the listing (by its txid) must still be the user's and live, and no
// action may run. Exactly one of status, refusal, or neither (go ahead).
struct UiCancelRecheck {
    std::string status;
    std::string refusal;
};
UiCancelRecheck ui_cancel_recheck(bool busy, const std::vector<TovaniListingRow>& rows, const std::string& txid,
                                  const std::string& user_key);
nlohmann::json ui_cancel_post_body(const std::string& handle, const std::string& listing_txid);

// An offer cancel before (and again after) its confirmation: "Already working..." as status,
// a refusal for a note titled "Cancel offer", or neither.
struct UiOfferCancelGate {
    std::string status;
    std::string refusal;
};
UiOfferCancelGate ui_offer_cancel_gate(bool busy, const UiOfferCancelRequest& request);
nlohmann::json ui_offer_cancel_post_body(const std::string& handle, const UiOfferCancelRequest& request);

// The confirmation window's five cards.
std::vector<UiTextCard> ui_offer_cancel_cards(const UiOfferCancelRequest& request);

// The listing cancel's worker: the post, then on success both reserves (by the listing's txid
// and by its lot) let go; a failed post keeps them.
struct UiCancelWorkerCalls {
    std::function<std::string(nlohmann::json& post, bool house_fee)> post_send;
    std::function<std::string(const std::string& utxo_or_listing)> reserve_release;
};
std::string ui_cancel_worker_run(nlohmann::json post, const std::string& listing_txid, const std::string& utxo,
                                 const UiCancelWorkerCalls& calls);
// The offer cancel's worker: the engine's offer cancel (post, one buyer coin paid back, the
// rest unlocked), refused without the offer's hex.
using UiOfferCancelCall = std::function<std::string(nlohmann::json& post, const std::string& offer_hex)>;
std::string ui_offer_cancel_worker_run(nlohmann::json post, const std::string& offer_hex,
                                       const UiOfferCancelCall& offer_cancel);
