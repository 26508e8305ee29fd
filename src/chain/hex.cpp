#include "chain/hex.h"

#include "base/secure.h"
#include "base/text.h"

namespace {

int hex_digit_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a two-character group the way a formatted stream reads an unsigned hex number:
// skip leading white space, accept one sign, then digits up to the first non-digit. A "0x"
// is a base prefix, not a digit, so a lone "0x" group reads nothing.
bool read_lenient_pair(const char* p, uint8_t& out)
{
    size_t i = 0;
    while (i < 2 && ov_is_c_space(p[i])) ++i;
    bool negative = false;
    if (i < 2 && (p[i] == '+' || p[i] == '-')) {
        negative = p[i] == '-';
        ++i;
    }
    if (i + 1 < 2 && p[i] == '0' && (p[i + 1] == 'x' || p[i + 1] == 'X'))
        return false;
    uint32_t value = 0;
    size_t digits = 0;
    for (; i < 2; ++i) {
        int d = hex_digit_value(p[i]);
        if (d < 0) break;
        value = value * 16 + static_cast<uint32_t>(d);
        ++digits;
    }
    if (digits == 0) return false;
    if (negative) value = 0u - value;
    out = static_cast<uint8_t>(value & 0xff);
    return true;
}

} // namespace

std::string ov_kelvo_hex_encode(const uint8_t* data, size_t len)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.resize(len * 2);
    for (size_t i = 0; i < len; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 0x0f];
    }
    return out;
}

std::vector<uint8_t> ov_kelvo_hex_decode(const std::string& hex)
{
    std::vector<uint8_t> out;
    if (hex.size() % 2 != 0) return out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = hex_digit_value(hex[i]);
        int lo = hex_digit_value(hex[i + 1]);
        if (hi < 0 || lo < 0) {
            ov_wipe(out);  // the bytes decoded so far may be part of a private key
            return {};
        }
        out.push_back(static_cast<uint8_t>(hi << 4 | lo));
    }
    return out;
}

std::string ov_hex_encode(const uint8_t* data, size_t len)
{
    return ov_kelvo_hex_encode(data, len);
}

bool ov_hex_decode_text(const std::string& text, std::vector<uint8_t>& out)
{
    std::string t = ov_trim_space(text);
    if (t.size() > 1 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) t.erase(0, 2);
    if (t.size() % 2 != 0) return false;
    out.clear();
    for (size_t i = 0; i < t.size(); i += 2) {
        uint8_t byte = 0;
        if (!read_lenient_pair(t.data() + i, byte)) return false;
        out.push_back(byte);
    }
    return true;
}
