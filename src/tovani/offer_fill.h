// Completing a buy offer: the seller's wallet checks every promise of the half-signed offer
// against the chain (the buyer's coins and signatures, the lot it reserved or listed itself,
// the payment, the buyer's output, the token remainder), signs the lot, broadcasts, waits until
// an explorer knows the trade, and then lets its reservation follow the remainder or go. The
// fill's book post records the sale afterwards.
#pragma once

#include <cstdint>
#include <string>

// How long a fill waits for an explorer to serve its trade before it calls it unconfirmed:
// reads of WhatsOnChain, paused between them. Fixed for the process; tests shorten it.
struct TovaniFillSettings {
    int seen_rounds = 10;
    int seen_pause_ms = 1000;
};
TovaniFillSettings tovani_fill_settings();

// The offer fields the fill needs, as the "tv_buy" post carried them, and the listing's state.
struct TovaniFillJob {
    std::string offer;        // hex of the half-signed offer
    std::string listing;      // txid of the listing post
    std::string lot;          // the listing's lot outpoint as the book shows it
    int64_t pay_sats = 0;     // the offer's payment
    std::string sold;         // the offer's qty
    std::string buyer_ord;    // the offer's buyer ordinals address
    std::string buyer;        // the buyer's handle
    std::string listing_qty;  // the listing's qty before the sale
    uint64_t price_sats = 0;  // the listing's price of that qty
};

// Checks, signs and broadcasts the offer. "success: " + txid once an explorer knows the trade,
// else an "error: " text; nothing is signed or sent on a refusal, and the reservation moves to
// the token remainder (or is released) only after that success. new_outpoint and remaining
// (optional) are cleared, then set on success: the remainder "txid_vout" ("" when none) and its
// normalised amount ("0" when none). Worker thread; takes ov_kelvo_state_lock for the ledger,
// each key use and the broadcast, never across the explorer's requests.
std::string ov_kelvo_fill_offer(const std::string& offer, const std::string& listing, const std::string& lot,
                                int64_t pay, const std::string& sold, const std::string& buyer_ord,
                                std::string* new_outpoint, std::string* remaining);
// The fill, then its "tv_fill" post (no house fee). The fill's text; when the post failed, a
// line "Book overlay: " and the post's text are added. Worker thread.
std::string tovani_fill_and_post(const TovaniFillJob& job);
