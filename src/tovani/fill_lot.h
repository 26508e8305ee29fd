// Which coin a listing's lot is, as the seller's own records prove it: the reservation made
// when listing, else the outpoint named by the wallet's own listing post (or its own latest
// fill on that listing) whose signature and digest verify.
#pragma once

#include <string>

// The listing's lot in the seller's wallet: "txid_vout" and the listed origin. True with
// reserved set when the reserve ledger holds the listing (its last entry); otherwise true only
// when candidate (a "txid_vout" key) is the utxo of this wallet's own verified listing post or
// of its latest verified fill on it. Reads the ledger and, without a reservation, the book.
// No lock held across a request; takes ov_kelvo_state_lock for the ledger and the key.
bool tovani_fill_lot(const std::string& listing, const std::string& candidate, std::string& lot_key,
                     std::string& origin, bool& reserved);
