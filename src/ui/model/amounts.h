// Satoshi amounts as the windows show and read them: BSV with eight decimals.
#pragma once

#include <cstdint>
#include <string>

// "-" for a negative amount, then whole BSV, ".", and eight digits of satoshis. Works on the
// unsigned magnitude, so INT64_MIN gives -92233720368.54775808.
std::string format_bsv(int64_t satoshis);
// A listing price (unsigned 64-bit on the wire) in the same form, never negative.
std::string format_bsv_price(uint64_t satoshis);
// Reads digits, an optional "." and up to eight counted fraction digits (more are read and
// ignored); no sign, blank or separator. Stores the amount and answers true when above 0; a
// zero amount is stored and answers false; a malformed text or one past INT64_MAX answers
// false and stores nothing.
bool parse_bsv_amount(const std::string& text, int64_t& satoshis);
