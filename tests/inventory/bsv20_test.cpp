// Token amounts as digit texts and the BSV-20 body reader: normalising, adding, subtracting and
// comparing, the JSON types of "amt" and "dec", and display names cut at a character boundary.
#include "inventory/bsv20.h"

#include "chain/hash.h"
#include "wallet/json_io.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace {

// Copies the text byte for byte into the OvBytes form the body reader takes, with no terminating
// zero.
OvBytes bytes(const std::string& s) { return OvBytes(s.begin(), s.end()); }

TEST(Bsv20Amounts, NormalisesOnlyPlainNumbers)
{
    // Spaces and tabs around a digit run are trimmed and leading zeros dropped, so "007" reads as
    // "7" and "00" as "0". A sign, dot, exponent, inner space or a leading newline yields "".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {" 0042\t", "42"}, {"0", "0"}, {"00", "0"}, {"", ""}, {"  \t", ""}, {"4 2", ""}, {"+5", ""},
        {"1.5", ""}, {"-3", ""}, {"1e3", ""}, {"0x10", ""}, {"all", ""}, {"007", "7"}, {"\n5", ""}};
    for (const auto& [in, want] : cases) EXPECT_EQ(ov_kelvo_norm_digits(in), want) << "[" << in << "]";
}

TEST(Bsv20Amounts, AddsSubtractsAndCompares)
{
    // Carrying past 23 digits shows the sum is done on digit texts, not in a fixed-width integer.
    EXPECT_EQ(ov_kelvo_dec_add("999", "1"), "1000");
    // A text that is not a number counts as zero: "x" + "5" gives "5", and "" + "" gives "0".
    EXPECT_EQ(ov_kelvo_dec_add("x", "5"), "5");
    EXPECT_EQ(ov_kelvo_dec_add("", ""), "0");
    EXPECT_EQ(ov_kelvo_dec_add("99999999999999999999999", "1"), "100000000000000000000000");
    EXPECT_EQ(ov_kelvo_dec_sub("1000", "1"), "999");
    EXPECT_EQ(ov_kelvo_dec_sub("5", "5"), "0");
    EXPECT_EQ(ov_kelvo_dec_sub("10", "10"), "0");
    // An empty minuend with a larger subtrahend comes back as "0", not as a negative text.
    EXPECT_EQ(ov_kelvo_dec_sub("", "7"), "0");   // empty a
    EXPECT_EQ(ov_kelvo_dec_sub("1234", "34"), "1200");  // short b
    struct Less { std::string a, b; bool less; };
    // The comparison is by value, not by text: "0250" and "250" are equal, so neither is less, and
    // "99" < "100" holds although "9" sorts after "1".
    const std::vector<Less> cases = {{"999", "1000", true}, {"1000", "999", false}, {"0250", "250", false},
                                     {"250", "251", true},  {"", "1", true},        {"1.5", "0", false},
                                     {"12", "012", false},  {"99", "100", true}};
    for (const Less& c : cases) EXPECT_EQ(ov_kelvo_dec_less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(Bsv20Body, ReadsAmountAndDecimalsByJsonType)
{
    struct Case { std::string body; bool ok; std::string amt, dec; };
    const std::string head = R"({"p":"bsv-20","op":"transfer","id":"x_0",)";
    // "amt" may be a JSON number or a string, but a negative or fractional number fails. "dec"
    // stays text, so "08" keeps its zero and the number 8 becomes "8".
    const std::vector<Case> cases = {
        {head + R"("amt":250})", true, "250", ""},
        {head + R"("amt":"250"})", true, "250", ""},
        {head + R"("amt":-1})", false, "", ""},
        {head + R"("amt":2.5})", false, "", ""},
        {head + R"("amt":"5","dec":"08"})", true, "5", "08"},
        {head + R"("amt":"5","dec":8})", true, "5", "8"},
        {head + R"("amt":"5","sym":7})", false, "5", ""},
        {R"({"p":"bsv-21","op":"transfer","amt":"5"})", false, "", ""},
        {R"({"p":"BSV-20","amt":"5"})", false, "", ""},
        {R"({"op":"transfer","amt":"5"})", false, "", ""},
        {R"([1,2])", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        Bsv20Fields f;
        EXPECT_EQ(ov_kelvo_parse_bsv20(bytes(c.body), f), c.ok) << c.body;
        EXPECT_EQ(f.amt, c.amt) << c.body;
        EXPECT_EQ(f.dec, c.dec) << c.body;
    }
    Bsv20Fields f;
    ASSERT_TRUE(ov_kelvo_parse_bsv20(bytes(head + R"("amt":250,"name":"  Tiger \n","icon":"i_0"})"), f));
    EXPECT_EQ(f.op, "transfer");
    EXPECT_EQ(f.id, "x_0");
    EXPECT_EQ(f.name, "Tiger");
    EXPECT_EQ(f.icon, "i_0");
}

TEST(Bsv20Names, NameFromTextAndCleaning)
{
    const std::string sixty(60, 'n');
    // Plain text longer than 48 bytes yields "", while a JSON "name" is cut to 48. A leading tab
    // is trimmed, but a trailing "\r" stays.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"name":"  Tiger \n"})", "Tiger"},
        {R"({"title":"Tiger"})", ""},
        {"Hello", "Hello"},
        {std::string(49, 'h'), ""},
        {R"({"name":")" + sixty + R"("})", std::string(48, 'n')},
        {R"({"name":5})", R"({"name":5})"},  // a "name" that is no text: the short text itself
        {"", ""},
        {std::string("ab\0cd", 5), ""},
        {"\tcr\r", "cr\r"},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(ov_kelvo_name_from_text(in), want) << in;
}

TEST(Bsv20Names, CutInsideAMultiByteCharacterStaysSavable)
{
    // 47 ASCII bytes and "é" (2 bytes): byte 48 is the first half of the character.
    const std::string name = std::string(47, 'a') + "\xc3\xa9" + "z";
    const std::string clean = ov_kelvo_clean_name(name);
    EXPECT_EQ(clean, std::string(47, 'a'));
    // A cut leaving half of "é" would be invalid UTF-8, and nlohmann's dump throws on that by
    // default.
    nlohmann::json doc = {{"name", clean}};
    EXPECT_NO_THROW(doc.dump());
    EXPECT_EQ(ov_json_dump(doc, -1), R"({"name":")" + std::string(47, 'a') + R"("})");
}

}  // namespace
