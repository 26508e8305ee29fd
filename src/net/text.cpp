#include "net/text.h"

namespace {

bool is_c_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

std::string lower_string(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string ov_trim_space(std::string s)
{
    size_t first = 0;
    while (first < s.size() && is_c_space(s[first])) ++first;
    if (first == s.size()) return {};
    size_t last = s.size() - 1;
    while (is_c_space(s[last])) --last;
    return s.substr(first, last - first + 1);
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
