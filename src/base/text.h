// Small text functions shared across the program.
#pragma once

#include <cstddef>
#include <string>

// ASCII A-Z lower-cased; every other byte (UTF-8 included) unchanged.
std::string lower_string(std::string s);
// True for the C locale's white space: space, \t, \n, \v, \f, \r (isspace without a locale).
bool ov_is_c_space(char c);
// Without the C-locale white space (ov_is_c_space) at both ends.
std::string ov_trim_space(std::string s);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool ov_utf8_valid(const std::string& s);
// At most max_bytes bytes of the text, cut back so that no UTF-8 character is split (a lead
// byte followed by fewer than its continuation bytes is dropped with them).
std::string ov_utf8_cut(const std::string& s, size_t max_bytes);
