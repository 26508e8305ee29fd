// Small text functions shared across the program.
#pragma once

#include <string>

// ASCII A-Z lower-cased; every other byte (UTF-8 included) unchanged.
std::string lower_string(std::string s);
// Without the C-locale white space (space, \t, \n, \v, \f, \r) at both ends.
std::string ov_trim_space(std::string s);
