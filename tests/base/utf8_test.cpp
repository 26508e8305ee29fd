/*
 * Checks ov_utf8_valid against well-formed text and common ill-formed cases: truncation, overlong
 * forms, surrogates, values past U+10FFFF and stray continuation bytes. It also checks that
 * ov_utf8_cut never returns more than max bytes, never splits a character and always returns valid
 * UTF-8.
 */
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "base/text.h"

namespace {

TEST(Utf8, ValidityTable)
{
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {"plain ascii", true},
        {"caf\xC3\xA9", true},
        {"\xE2\x82\xAC", true},          // euro sign
        {"\xF0\x9F\x98\x80", true},      // emoji
        {"\xF4\x8F\xBF\xBF", true},      // U+10FFFF
        {"caf\xE9", false},              // Windows-1252 e-acute
        {"\xC3", false},                 // truncated
        {"\xC0\xAF", false},             // overlong "/"
        {"\xE0\x80\xAF", false},         // overlong
        {"\xED\xA0\x80", false},         // surrogate
        {"\xF4\x90\x80\x80", false},     // past U+10FFFF
        {"\x80", false},                 // stray continuation
        {"\xE2\x82", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(ov_utf8_valid(text), valid) << text;
}

// A max at or above the length returns the text whole. With 79 'n' plus the 2-byte e-acute and max
// 80, only the lead byte would fit, so the character goes. With 80 'n' the limit is met exactly
// before it.
TEST(Utf8, CutEndsOnACharacterBoundary)
{
    const std::string euro = "\xE2\x82\xAC";
    const std::vector<std::tuple<std::string, size_t, std::string>> cases = {
        {"abc", 5, "abc"},
        {"abc", 3, "abc"},
        {"abc", 2, "ab"},
        {"abc", 0, ""},
        {"a" + euro, 1, "a"},
        {"a" + euro, 2, "a"},
        {"a" + euro, 3, "a"},
        {"a" + euro, 4, "a" + euro},
        {euro + euro, 5, euro},
        {std::string(79, 'n') + "\xC3\xA9", 80, std::string(79, 'n')},
        {std::string(80, 'n') + "\xC3\xA9", 80, std::string(80, 'n')},
    };
    for (const auto& [text, max, cut] : cases) {
        EXPECT_EQ(ov_utf8_cut(text, max), cut) << text << " " << max;
        // Validating each result shows that no cut leaves half a character at the end.
        EXPECT_TRUE(ov_utf8_valid(ov_utf8_cut(text, max)));
    }
}

} // namespace
