/*
 * Reads a JSON number as whole satoshis through one helper that the truncating and rounding entry
 * points share. An integer is checked against kOvKelvoMaxSats as an integer; a real number is
 * first cut to a whole value and then checked as a finite double before the cast.
 */
#include "coins/json_amount.h"

#include <cmath>

namespace {

bool in_range(double amount)
{
    return std::isfinite(amount) && std::fabs(amount) <= static_cast<double>(kOvKelvoMaxSats);
}

bool json_sats(const nlohmann::json& value, bool round, int64_t& out)
{
    // Unsigned is tested first because nlohmann reports an unsigned value as an integer too, and
    // comparing in uint64 keeps 2^64-1 from wrapping negative.
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(kOvKelvoMaxSats)) return false;
        out = static_cast<int64_t>(v);
        return true;
    }
    if (value.is_number_integer()) {
        const int64_t v = value.get<int64_t>();
        if (v < -kOvKelvoMaxSats || v > kOvKelvoMaxSats) return false;
        out = v;
        return true;
    }
    if (!value.is_number_float()) return false;
    const double v = value.get<double>();
    const double whole = round ? std::round(v) : std::trunc(v);
    if (!in_range(whole)) return false;
    out = static_cast<int64_t>(whole);
    return true;
}

} // namespace

bool ov_kelvo_json_sats_truncated(const nlohmann::json& value, int64_t& out)
{
    return json_sats(value, false, out);
}

bool ov_kelvo_json_sats_rounded(const nlohmann::json& value, int64_t& out)
{
    return json_sats(value, true, out);
}
