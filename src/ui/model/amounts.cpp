/*
 * Formats satoshi amounts as BSV with eight decimals and reads typed BSV text back into satoshis.
 * Formatting splits the unsigned magnitude into whole and fractional parts. Parsing reads the
 * whole part, then up to eight fraction digits, scales the fraction to eight places and checks the
 * total against INT64_MAX.
 */
#include "ui/model/amounts.h"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr uint64_t sats_per_bsv = 100000000;
// The largest whole part whose amount can still fit an int64.
constexpr uint64_t max_whole_bsv = 92233720368ULL;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::string magnitude_text(uint64_t sats)
{
    char buf[48];
    // Quotient and zero-padded remainder: 150000000 gives "1.50000000" and 5 gives "0.00000005".
    std::snprintf(buf, sizeof buf, "%" PRIu64 ".%08" PRIu64, sats / sats_per_bsv, sats % sats_per_bsv);
    return buf;
}

}  // namespace

std::string format_bsv(int64_t satoshis)
{
    if (satoshis >= 0) return magnitude_text(static_cast<uint64_t>(satoshis));
    // Negating in unsigned arithmetic keeps INT64_MIN's magnitude intact.
    return "-" + magnitude_text(0 - static_cast<uint64_t>(satoshis));
}

std::string format_bsv_price(uint64_t satoshis)
{
    return magnitude_text(satoshis);
}

bool parse_bsv_amount(const std::string& text, int64_t& satoshis)
{
    if (text.empty()) return false;
    size_t i = 0;
    uint64_t whole = 0;
    bool any_digit = false;
    for (; i < text.size() && is_digit(text[i]); ++i) {
        // Stops the accumulator long before it could wrap; such a whole part fails anyway.
        if (whole > max_whole_bsv) return false;
        whole = whole * 10 + static_cast<uint64_t>(text[i] - '0');
        any_digit = true;
    }
    uint64_t fraction = 0;
    int fraction_digits = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && is_digit(text[i]); ++i) {
            any_digit = true;
            // Digits past the eighth are dropped, not rounded: "0.123456789" reads as 12345678.
            if (fraction_digits == 8) continue;
            fraction = fraction * 10 + static_cast<uint64_t>(text[i] - '0');
            ++fraction_digits;
        }
    }
    if (!any_digit || i != text.size() || whole > max_whole_bsv) return false;
    // Pads the fraction to eight places: "1.5" has fraction 5 in one digit, times 10^7 gives
    // 50000000, and the total is 150000000.
    for (; fraction_digits < 8; ++fraction_digits) fraction *= 10;
    const uint64_t total = whole * sats_per_bsv + fraction;
    // A whole part at the limit can still overflow with its fraction, as 92233720368.99999999
    // does.
    if (total > static_cast<uint64_t>(INT64_MAX)) return false;
    satoshis = static_cast<int64_t>(total);
    // A zero amount is stored but answers false.
    return satoshis > 0;
}
