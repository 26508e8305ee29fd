#include "coins/output_sats.h"

#include <cmath>

namespace {

// Rounded to the nearest integer; 0 for what no output can hold. Checked before the cast,
// which is undefined for a double beyond int64.
int64_t whole_sats(double amount)
{
    const double rounded = std::round(amount);
    if (!std::isfinite(rounded) || rounded < 0 || rounded >= 9223372036854775808.0) return 0;
    return static_cast<int64_t>(rounded);
}

} // namespace

int64_t ov_kelvo_json_output_sats(const nlohmann::json& output)
{
    if (!output.is_object()) return 0;
    auto sats = output.find("satoshis");
    if (sats != output.end() && sats->is_number()) return whole_sats(sats->get<double>());
    auto value = output.find("value");
    if (value != output.end() && value->is_number()) return whole_sats(value->get<double>() * 100000000.0);
    return 0;
}
