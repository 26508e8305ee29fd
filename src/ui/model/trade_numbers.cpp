/*
 * Parses, scales and formats the trading windows' quantities and prices. Each digit is accepted
 * only after an overflow test, and ui_scale_u64 multiplies on 128 bits so the product cannot wrap
 * before the divide.
 */
#include "ui/model/trade_numbers.h"

#include "ui/model/amounts.h"

bool ui_parse_u64_digits(const std::string& text, uint64_t& value)
{
    if (text.empty()) return false;
    uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // A digit is taken only while v * 10 + digit stays within 64 bits: "18446744073709551615"
        // reads, but "18446744073709551616" is refused at its last digit.
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    value = v;
    return true;
}

uint64_t ui_u64_or_zero(const std::string& text)
{
    uint64_t v = 0;
    return ui_parse_u64_digits(text, v) ? v : 0;
}

bool ui_scale_u64(uint64_t a, uint64_t b, uint64_t d, uint64_t& out)
{
    if (d == 0) return false;
    // With a remaining qty of 3 out of 10 at a price of 1000 sats, 3 x 1000 / 10 gives 300. A
    // product past 64 bits still divides exactly here, and only the quotient must fit.
    const unsigned __int128 q = static_cast<unsigned __int128>(a) * b / d;
    if (q > UINT64_MAX) return false;
    out = static_cast<uint64_t>(q);
    return true;
}

std::string ui_lots_text(const std::string& qty)
{
    if (qty.empty()) return "-";
    if (qty.size() > 2 && qty.find("lot") != std::string::npos) return qty;
    return qty + " lots";
}

std::string ui_listing_title(const TovaniListingRow& listing)
{
    if (!listing.name.empty() && !listing.sym.empty()) return listing.name + "  " + listing.sym;
    if (!listing.name.empty()) return listing.name;
    if (!listing.sym.empty()) return listing.sym;
    return listing.origin;
}

std::string ui_pay_text(int64_t pay_sats)
{
    if (pay_sats < 1) return "-";
    return format_bsv(pay_sats) + " BSV";
}
