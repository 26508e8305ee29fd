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
