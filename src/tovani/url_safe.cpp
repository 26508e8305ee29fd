/*
 * Text tests for txids, identity keys and outpoints, each a length check plus a hex scan over a
 * range, and the URL encoding of a path segment.
 */
#include "tovani/url_safe.h"

#include "base/text.h"
#include "net/http.h"

#include <cctype>

namespace {

bool all_hex(const std::string& s, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

} // namespace

bool tovani_is_txid(const std::string& text)
{
    return text.size() == 64 && all_hex(text, 0, 64);
}

bool tovani_is_identity_key(const std::string& text)
{
    // 66 hex digits beginning 02 or 03, the length of a compressed public key in hex.
    return text.size() == 66 && text[0] == '0' && (text[1] == '2' || text[1] == '3') && all_hex(text, 2, 66);
}

bool tovani_strict_outpoint(const std::string& text, std::string& txid, int32_t& vout)
{
    txid.clear();
    vout = 0;
    // Accepts 66 to 75 characters: 64 hex digits, '_' or ':', then 1 to 10 decimal digits, such as
    // a txid followed by ":0".
    if (text.size() < 66 || text.size() > 75 || !all_hex(text, 0, 64)) return false;
    if (text[64] != '_' && text[64] != ':') return false;
    int64_t n = 0;
    for (size_t i = 65; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        n = n * 10 + (text[i] - '0');
        // The test runs after each digit, so n never grows past 2147483647 × 10 + 9 and the int32
        // cast is exact. Leading zeros are allowed.
        if (n > 2147483647) return false;
    }
    txid = lower_string(text.substr(0, 64));
    vout = static_cast<int32_t>(n);
    return true;
}

std::string tovani_url_segment(const std::string& text)
{
    return ov_kelvo_url_encode(text);
}
