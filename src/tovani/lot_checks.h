// Checks the trade windows make before they post: whether the home server has frozen an
// identity, whether a listed lot is still unspent on the 1Sat index, and the outpoint parser
// behind the lot test and the buy offer. They block their caller for up to 12 s each and keep
// no state.
#pragma once

#include <cstdint>
#include <string>

// True when the home server marks the identity key frozen ("frozen" the JSON value true); the
// note is its "frozenNote". A key that is not a compressed public key, or a failed request,
// reads as not frozen without a request being made for the former.
bool tovani_identity_frozen(const std::string& identity_key, std::string& note);
// True when the 1Sat index shows the lot unspent. why: "bad utxo", "GorillaPool miss" (the
// request failed) or "UTXO spent".
bool tovani_utxo_unspent(const std::string& outpoint, std::string& why);
// "txid_vout" or "txid:vout" in the strict form (64 hex digits, the separator, decimal digits
// that fit an int32); the txid lower-cased. Anything else fails.
bool tovani_parse_outpoint(const std::string& outpoint, std::string& txid, int32_t& vout);
