// The seller's judgement of a buy offer before the lot is signed: the shape of its inputs, the
// buyer's signatures checked against the coins they spend, and the outputs it promises (the
// buyer's 1-sat output first, the payment, the token remainder). Pure: the wallet's key
// ownership comes in as a predicate, every coin as loaded from the chain. No lock, no request.
#pragma once

#include "chain/hash.h"
#include "chain/tx.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// True when the key hash belongs to the seller's wallet.
using TovaniOwnHash = std::function<bool(const OvHash160&)>;

// What the seller accepted and what the lot is.
struct TovaniFillAsk {
    OvHash160 buyer_ord{};  // the offer's buyer ordinals address, decoded
    int64_t pay = 0;        // the payment accepted
    std::string sold;       // the quantity the offer buys, as posted
    OvBytes lot_content;    // the lot's inscription body (empty for a bare coin)
    int64_t lot_sats = 0;   // the lot's value
    std::string origin;     // the listing's origin: a token lot's id
};

// Input 0 unsigned, every other input signed, at most kTovaniOfferMaxInputs of them.
bool tovani_offer_input_shape(const std::vector<TxInput>& inputs, std::string& error);
// Every input after the first, with its loaded value, locking script and key hash: a plain
// P2PKH coin, unlocked by exactly push(DER signature + 0x41) push(key) whose hash160 is the
// coin's key hash, the signature valid over the BIP143 digest of the final transaction.
bool tovani_check_buyer_inputs(const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs,
                               std::string& error);
// The outputs against the ask: output 0 is 1 sat to the buyer's ordinals address (carrying
// exactly the sold tokens of a token lot), a plain P2PKH output of the seller's pays at least
// the accepted amount, a token lot's remainder comes back to the seller as one 1-sat transfer
// of its id, and no other output moves more of its tokens than sold.
bool tovani_check_fill_outputs(const std::vector<TxOutput>& outputs, const TovaniFillAsk& ask, const TovaniOwnHash& own,
                               std::string& error);
// The first output that is a 1-sat token transfer back to the seller (P2PKH then envelope, or
// envelope then P2PKH, BSV-20 with an amount); its index and normalised amount, or -1.
int tovani_token_remainder(const std::vector<TxOutput>& outputs, const TovaniOwnHash& own, std::string& amount);
