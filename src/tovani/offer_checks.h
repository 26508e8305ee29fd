// Checks on a posted buy offer that neither build nor complete anything: freeing the buyer's
// coins after a cancel, whether an offer aims at a given listing, and whether it can still go
// through. All read the offer transaction from its hex text.
#pragma once

#include "chain/tx.h"

#include <string>
#include <vector>

// Offers with more inputs than this are not read: a status check would cost one request each.
constexpr size_t kTovaniOfferMaxInputs = 50;

// What an offer can still become.
enum TovaniOfferStatus : unsigned {
    TOVANI_OFFER_UNREADABLE = 0,  // too few or odd hex digits, not a transaction, too many inputs
    TOVANI_OFFER_LIVE = 1,        // none of its inputs reported spent
    TOVANI_OFFER_BUYER_GONE = 2,  // a signed (buyer) input spent, no unsigned one
    TOVANI_OFFER_LOT_GONE = 3,    // the unsigned input (the seller's lot) spent
};

// Cleans the hex (ov_kelvo_hex_only), which then needs at least 80 digits, an even count, and
// must parse as a transaction. No shared state.
bool tovani_offer_parse(const std::string& offer_hex, std::vector<TxInput>& inputs, std::vector<TxOutput>& outputs);
// Removes the offer's input outpoints from the offer locks; the lot among them was never
// locked. Takes ov_kelvo_state_lock. An unreadable offer changes nothing.
void ov_kelvo_unlock_offer_coins(const std::string& offer_hex);
// True when an unsigned input of the offer spends the listing's lot ("txid_vout" or
// "txid:vout", either case; anything else matches nothing). No request, no lock.
bool ov_kelvo_offer_spends_listing(const std::string& offer_hex, const std::string& listing_utxo);
// The offer's status code, from one explorer spent-status request per input (only a reported
// spend counts). No request for an unreadable offer. Blocks: never call it on the window thread.
unsigned ov_kelvo_offer_status(const std::string& offer_hex);
