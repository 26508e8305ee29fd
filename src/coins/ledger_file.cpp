/*
 * Shared helpers for the coin ledgers. A read tells a missing file from a damaged one, and a write
 * lands through a temporary file and a replace. Other helpers give the byte form of a JSON value,
 * a filtered wallet-id tag, and JSON number readers that clamp or reject rather than overflow.
 */
#include "coins/ledger_file.h"

#include "base/data_dir.h"
#include "base/held.h"
#include "platform/platform.h"
#include "wallet/file_io.h"
#include "wallet/json_io.h"

#include <cmath>
#include <limits>
#include <mutex>

using nlohmann::json;

namespace {

constexpr size_t kTagMax = 64;
// 2^63 as a double: the first real number past the int64 range.
constexpr double kTwo63 = 9223372036854775808.0;

bool is_alnum_ascii(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// NaN gives 0, at or past 2^63 gives the int64 maximum and below -2^63 the minimum, so the cast
// only sees in-range values: 1e19 gives INT64_MAX and -3.7 gives -3.
int64_t clamp_real(double d)
{
    if (std::isnan(d)) return 0;
    if (d >= kTwo63) return std::numeric_limits<int64_t>::max();
    if (d < -kTwo63) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(d);  // truncates toward zero, inside the range
}

} // namespace

std::string ov_kelvo_ledger_wallet_id()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    return ov_kelvo_wallet_id;
}

std::string ov_kelvo_ledger_folder(const std::string& name)
{
    const std::string folder = ov_base_dir() + "/" + name;
    ov_platform_create_dirs(folder);
    return folder;
}

OvLedgerRead ov_kelvo_ledger_read(const std::string& path, bool whole, json& doc)
{
    // Reset first, so a missing file or a failed read hands the caller null rather than its
    // earlier value.
    doc = nullptr;
    std::string text;
    const OvFileRead read = ov_kelvo_read_file_status(path, text);
    if (read == OvFileRead::missing) return OvLedgerRead::missing;
    if (read == OvFileRead::failed) return OvLedgerRead::unreadable;
    const bool parsed = whole ? ov_json_parse_whole(text, doc) : ov_json_parse_first(text, doc);
    return parsed ? OvLedgerRead::ok : OvLedgerRead::unreadable;
}

std::string ov_kelvo_ledger_bytes(const json& doc, int indent)
{
    const std::string text = ov_json_dump(doc, indent);
#ifdef _WIN32
    // The sibling programs write these files through text-mode streams.
    return ov_json_crlf(text);
#else
    return text;
#endif
}

bool ov_kelvo_ledger_write(const std::string& path, const std::string& bytes, std::string& err)
{
    // The old file is touched only by the replace, so a write that stops partway leaves it as it
    // was.
    const std::string tmp = path + ".tmp";
    if (!ov_kelvo_write_file(tmp, bytes)) {
        ov_kelvo_remove_file(tmp);
        err = "could not write " + tmp;
        return false;
    }
    if (!ov_kelvo_replace_file(tmp, path)) {
        ov_kelvo_remove_file(tmp);
        err = "could not replace " + path;
        return false;
    }
    return true;
}

std::string ov_kelvo_dropping_tag(const std::string& wallet_id)
{
    // Filtering comes before truncating, so the 64 bytes are 64 kept bytes: "ab:c/d" gives "abcd",
    // and "::" gives "none".
    std::string tag;
    for (char c : wallet_id)
        if (is_alnum_ascii(c) || c == '-' || c == '_') tag += c;
    if (tag.empty()) return "none";
    if (tag.size() > kTagMax) tag.resize(kTagMax);
    return tag;
}

bool ov_kelvo_json_int64(const json& v, int64_t& out)
{
    // Unsigned first: nlohmann counts an unsigned value as an integer too, and get<int64_t> of
    // 2^64-1 would wrap, while here it clamps to INT64_MAX.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        const uint64_t max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
        out = u > max ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(u);
        return true;
    }
    if (v.is_number_integer()) {
        out = v.get<int64_t>();
        return true;
    }
    if (v.is_number_float()) {
        out = clamp_real(v.get<double>());
        return true;
    }
    return false;
}

bool ov_kelvo_json_int32(const json& v, int32_t& out)
{
    int64_t wide = 0;
    if (!ov_kelvo_json_int64(v, wide)) return false;
    constexpr int64_t lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
    // Clamped from the int64 value: 3e9 gives 2147483647 and -1e12 gives -2147483648.
    out = static_cast<int32_t>(wide < lo ? lo : wide > hi ? hi : wide);
    return true;
}

bool ov_kelvo_json_int64_member(const json& obj, const char* key, int64_t dflt, int64_t& out)
{
    // dflt is set first, and a present value that is no number leaves it there, since the int64
    // reader writes out only on success.
    out = dflt;
    auto it = obj.find(key);
    return it == obj.end() || ov_kelvo_json_int64(*it, out);
}

bool ov_kelvo_json_whole_in(const json& v, int64_t lo, int64_t hi, int64_t& out)
{
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Rejects NaN, a fraction such as 3.5, and anything outside lo..hi before any cast; 3.0
        // passes as 3.
        if (std::isnan(d) || d != std::trunc(d) || d < static_cast<double>(lo) || d > static_cast<double>(hi))
            return false;
        // A double at the very edge may round past hi; the checks below settle it exactly.
        if (d >= kTwo63 || d < -kTwo63) return false;
        out = static_cast<int64_t>(d);
        return out >= lo && out <= hi;
    }
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        // A negative hi admits no unsigned value; otherwise the comparison is done in uint64, so a
        // value above INT64_MAX cannot wrap into range.
        if (hi < 0 || u > static_cast<uint64_t>(hi)) return false;
        out = static_cast<int64_t>(u);
        return out >= lo;
    }
    if (!v.is_number_integer()) return false;
    out = v.get<int64_t>();
    return out >= lo && out <= hi;
}
