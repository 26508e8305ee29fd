#include "base/text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

namespace {

struct TextCase {
    std::string in;
    std::string out;
};

} // namespace

TEST(Text, LowerStringTouchesOnlyAsciiCapitals)
{
    std::vector<TextCase> cases = {
        {"", ""},
        {"ABCXYZ", "abcxyz"},
        {"@[`{", "@[`{"},                         // the neighbours of A-Z and a-z
        {"\xc3\x84" "BC", "\xc3\x84" "bc"},       // capital A with diaeresis stays as it is
        {"\xc3\xa4\xc3\x96", "\xc3\xa4\xc3\x96"}, // so do all other UTF-8 bytes
        {std::string("A\0B", 3), std::string("a\0b", 3)},
        {"OV1|Tovani|0x1F", "ov1|tovani|0x1f"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(lower_string(c.in), c.out) << c.in;
    std::string every;
    for (int b = 0x80; b <= 0xff; ++b) every.push_back(static_cast<char>(b));
    EXPECT_EQ(lower_string(every), every);
}

// Cross-checked against the C library's isspace, whose locale is "C" in a program that never
// calls setlocale.
TEST(Text, CSpaceIsIsspaceOfTheCLocaleForEveryByte)
{
    for (int b = 0; b <= 0xff; ++b)
        EXPECT_EQ(ov_is_c_space(static_cast<char>(b)), std::isspace(b) != 0) << "byte " << b;
}

TEST(Text, TrimSpaceRemovesTheSixCLocaleSpacesAtTheEnds)
{
    std::vector<TextCase> cases = {
        {"", ""},
        {" \t\r\n \n", ""},
        {" \v\f", ""},
        {" a b ", "a b"},
        {"a", "a"},
        {"\ta\t\tb\n", "a\t\tb"},
        {"\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"}, // a no-break space is not white space
        {std::string("\0a\0", 3), std::string("\0a\0", 3)},
        {"\x1fx\x1f", "\x1fx\x1f"},
        {"  x", "x"},
        {"x  ", "x"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(ov_trim_space(c.in), c.out) << "[" << c.in << "]";
}
