/*
 * Checks that ov_utf8_cut(text, max) keeps the longest prefix of at most max bytes that does not
 * end inside a multi-byte character. A character that only partly fits is dropped whole. For
 * example, "a" plus a 4-byte emoji plus "b" with max 4 gives "a", because bytes 1 to 3 are only
 * the emoji's first three bytes.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(Utf8Cut, CutsBackToACharacterBoundary)
{
    const std::string e = "\xc3\xa9";          // 2 bytes
    const std::string euro = "\xe2\x82\xac";   // 3 bytes
    const std::string emoji = "\xf0\x9f\x98\x80";  // 4 bytes
    struct Case {
        const char* name;
        std::string in;
        size_t max;
        std::string out;
    };
    // Continuation bytes with no lead byte before them are not treated as a character, so the
    // plain byte count decides the cut.
    std::vector<Case> cases = {
        {"short enough", "abc", 3, "abc"},
        {"ASCII cut", "abcdef", 4, "abcd"},
        {"2-byte character split", "ab" + e, 3, "ab"},
        {"2-byte character fits", "ab" + e + "c", 4, "ab" + e},
        {"3-byte character split after 1", "a" + euro, 2, "a"},
        {"3-byte character split after 2", "a" + euro, 3, "a"},
        {"4-byte character split after 3", "a" + emoji + "b", 4, "a"},
        {"4-byte character fits", "a" + emoji + "b", 5, "a" + emoji},
        {"zero", e, 0, ""},
        {"stray continuation bytes cut at the count", "ab\x80\x80\x80\x80\x80", 4, "ab\x80\x80"},
        {"ASCII before a stray continuation byte kept", "abc\x80", 3, "abc"},
        {"lead byte of a character that ends at the cut", "a" + e + "\x80", 3, "a" + e},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov_utf8_cut(c.in, c.max), c.out);
    }
}
