#include "base/text.h"

std::string lower_string(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool ov_is_c_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string ov_trim_space(std::string s)
{
    size_t first = 0;
    while (first < s.size() && ov_is_c_space(s[first])) ++first;
    if (first == s.size()) return {};
    size_t last = s.size() - 1;
    while (ov_is_c_space(s[last])) --last;
    return s.substr(first, last - first + 1);
}

namespace {

// Length of the well-formed sequence starting at s[i], 0 when it is malformed.
size_t utf8_sequence_length(const std::string& s, size_t i)
{
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = b(i);
    if (lead < 0x80) return 1;
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) len = 2;
    else if (lead == 0xE0) { len = 3; lo = 0xA0; }
    else if (lead == 0xED) { len = 3; hi = 0x9F; }  // no surrogates
    else if (lead >= 0xE1 && lead <= 0xEF) len = 3;
    else if (lead == 0xF0) { len = 4; lo = 0x90; }
    else if (lead >= 0xF1 && lead <= 0xF3) len = 4;
    else if (lead == 0xF4) { len = 4; hi = 0x8F; }
    else return 0;
    if (i + len > s.size()) return 0;
    if (b(i + 1) < lo || b(i + 1) > hi) return 0;
    for (size_t k = 2; k < len; ++k)
        if ((b(i + k) & 0xC0) != 0x80) return 0;
    return len;
}

} // namespace

bool ov_utf8_valid(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const size_t len = utf8_sequence_length(s, i);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

std::string ov_utf8_cut(const std::string& s, size_t max_bytes)
{
    if (s.size() <= max_bytes) return s;
    // s[max_bytes] is the first byte dropped. When it continues a character whose lead byte
    // sits at most three bytes before it, and that character runs past the cut, the whole
    // character goes. Stray continuation bytes of invalid text are cut at the byte count.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    if ((byte(max_bytes) & 0xC0) != 0x80) return s.substr(0, max_bytes);
    for (size_t back = 1; back <= 3 && back <= max_bytes; ++back) {
        size_t lead = max_bytes - back;
        unsigned char b = byte(lead);
        if ((b & 0xC0) == 0x80) continue;
        size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
        return s.substr(0, lead + len > max_bytes ? lead : max_bytes);
    }
    return s.substr(0, max_bytes);
}
