// Withdrawing the wallet's own buy offer. The "tv_offer_cancel" post only takes the offer off
// the book; the half-signed transaction stays valid while all its coins are unspent, so one of
// them is paid back to the wallet's main address, and the others are unlocked for payments.
#pragma once

#include <string>

// Posts the cancel (no house fee); on success pays one signed input of the offer back to the
// main address and unlocks the offer's coins. The post's text, with a second line saying which
// coin went back (or why none could) when the post went out. Worker thread; takes
// ov_kelvo_state_lock while paying and unlocking.
std::string tovani_offer_cancel(const std::string& listing, const std::string& offer_txid,
                                const std::string& offer_hex);
