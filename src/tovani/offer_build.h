// The half-signed buy offer: the whole trade as one transaction whose only unsigned input is
// the seller's listed lot (input 0), every coin of the buyer already signed with
// SIGHASH_ALL|FORKID, so the seller can only add the lot's signature and broadcast it. The lot
// sat goes first, so the buyer's 1-sat output comes first too:
//   0  the buyer's 1 sat: P2PKH to the buyer's ordinals address, or a transfer of the bought qty
//   1  the payment to the seller's pay address
//   2  a token lot's remainder: a transfer of what is left, to the seller's ordinals address
//   .. change to the buyer's main address (dropped when too small to keep)
#pragma once

#include "chain/hash.h"
#include "chain/tx.h"
#include "tovani/lot_rules.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr size_t kTovaniOfferBuyerOutput = 0;
constexpr size_t kTovaniOfferPayOutput = 1;
constexpr size_t kTovaniOfferRemainderOutput = 2;

// Who the outputs pay.
struct TovaniOfferParties {
    OvHash160 buyer_ord{};   // the buyer's ordinals receive key hash
    OvHash160 seller_pay{};  // the listing's pay_addr
    OvHash160 seller_ord{};  // the listing's ord_addr
};

// The offer's outputs before change, in the order above, for qty of the lot (a token's qty is
// normalised; a picture takes "1", "" or any text that is no plain number as the whole). False
// with an "error: " text when the qty cannot be bought. The seller recomputes these from its
// own listing to check an offer output by output. No request, no lock.
bool tovani_offer_outputs(const TovaniLot& lot, const std::string& qty, int64_t pay_sats,
                          const TovaniOfferParties& parties, std::vector<TxOutput>& outputs, std::string& error);

// Offers with more inputs than kTovaniOfferMaxInputs (offer_checks.h), the lot included, are
// refused: nobody could check their status.
// Signs every input that carries a key (the buyer's coins) over the final inputs and outputs
// and serialises: lower-case hex, or "error: could not sign the buyer inputs.", "error: seller
// input must stay unsigned." (input 0 carries a key or a script) or "error: serialize failed.".
// No request, no lock.
std::string tovani_offer_finish(std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs);

// Builds the offer for a listing (its utxo "txid_vout" or "txid:vout", origin, kind, pay_addr
// and ord_addr) and the buyer's qty and price: lower-case hex, or an "error: " text. The lot
// must pass the lot rules and name the listing's origin. On success the buyer's inputs are
// already in the offer locks (added before ov_kelvo_state_lock is let go, so no payment can
// spend them before the tv_buy post goes out); a failed tv_buy post or ov_kelvo_unlock_offer_coins
// frees them. Worker thread: takes ov_kelvo_state_lock and releases it for the spent check, the
// lot and origin requests and the coin refresh. May first pay a 2,000-sat fee coin to itself.
std::string ov_kelvo_build_offer(const std::string& listing_utxo, const std::string& origin, const std::string& kind,
                                 const std::string& qty, int64_t pay_sats, const std::string& pay_addr,
                                 const std::string& ord_addr);
