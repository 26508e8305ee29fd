// Quantities and prices as the trading windows read, scale and show them: decimal digits that
// must fit 64 bits, the pro-rata share qty x price / whole worked out on 128 bits so that a large
// token quantity times a large price never wraps, the item title of a listing, and the titled
// cards the windows paint.
#pragma once

#include "tovani/book_rows.h"

#include <cstdint>
#include <string>

// True with the value when the text is one or more decimal digits (nothing else, no sign) and
// fits 64 bits; value untouched otherwise.
bool ui_parse_u64_digits(const std::string& text, uint64_t& value);
// The same, answering 0 for a text that does not read.
uint64_t ui_u64_or_zero(const std::string& text);
// floor(a x b / d) on the full product; false when d is 0 or the quotient passes 64 bits.
bool ui_scale_u64(uint64_t a, uint64_t b, uint64_t d, uint64_t& out);
// "lots" appended with a blank to a qty text that does not say "lot" already (any text longer
// than two characters that contains "lot" stays as it is); "-" for an empty qty.
std::string ui_lots_text(const std::string& qty);
// format_bsv of a positive amount and " BSV"; "-" for 0 and below.
std::string ui_pay_text(int64_t pay_sats);
// "Item" of a listing: name and sym joined by two blanks, else either, else the origin.
std::string ui_listing_title(const TovaniListingRow& listing);

// A titled card of a trading window.
struct UiTextCard {
    std::string title;
    std::string value;
};
