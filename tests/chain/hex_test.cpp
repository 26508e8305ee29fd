#include "chain/hex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(HexEncode, LowerCaseDigitPairs)
{
    const Bytes bytes = {0x00, 0xff, 0x1a, 0xAB};
    EXPECT_EQ(ov_kelvo_hex_encode(bytes), "00ff1aab");
    EXPECT_EQ(ov_hex_encode(bytes.data(), bytes.size()), "00ff1aab");
    EXPECT_EQ(ov_kelvo_hex_encode(Bytes{}), "");
}

TEST(HexDecodeStrict, AcceptsOnlyEvenRunsOfHexDigits)
{
    struct Case {
        std::string text;
        Bytes want;
    };
    const std::vector<Case> cases = {
        {"0A0b", {0x0a, 0x0b}},
        {"00ff1a", {0x00, 0xff, 0x1a}},
        {"", {}},
        {"abc", {}},   // odd length
        {"0x12", {}},  // no prefix
        {" 12", {}},   // no white space
        {"12 ", {}},
        {"zz", {}},
        {"1g", {}},
        {"-1", {}},
        {"12\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ov_kelvo_hex_decode(c.text), c.want) << "text: \"" << c.text << "\"";
}

TEST(HexDecodeLenient, ReadsEachPairLikeAFormattedStream)
{
    const Bytes kBefore = {0x55, 0x66};
    struct Case {
        std::string text;
        bool ok;
        Bytes want;  // the output afterwards (it started as kBefore)
    };
    const std::vector<Case> cases = {
        {" 0XAB \n", true, {0xab}},
        {"\t0xabcd\r\n", true, {0xab, 0xcd}},
        {"ABcd", true, {0xab, 0xcd}},
        {"0x", true, {}},           // the prefix alone leaves no digits: success, no bytes
        {"", true, {}},
        {" \t\n", true, {}},        // trims to nothing
        {"0", false, kBefore},      // odd length: output untouched
        {"abc", false, kBefore},
        {"0x1", false, kBefore},
        {"ab1g", true, {0xab, 0x01}},   // digits up to the first non-digit
        {"ab f", true, {0xab, 0x0f}},   // leading white space inside a pair
        {"ab1 ", false, kBefore},       // trimmed first, so the length is odd
        {"ab1 cd", true, {0xab, 0x01, 0xcd}},
        {"-1", true, {0xff}},           // minus negates modulo 2^32, low 8 bits kept
        {"-f", true, {0xf1}},
        {"+f", true, {0x0f}},
        {"abg1", false, {0xab}},        // bytes before the failing pair are kept
        {"ab0x", false, {0xab}},        // 0x inside is a base prefix without digits
        {"ab0Xcd", false, {0xab}},
        {"ab  cd", false, {0xab}},      // two spaces: nothing to read
        {"g1", false, {}},
        {"0xx1", false, {}},
        {"00x1", false, {0x00}},
        {"ab- cd", false, {0xab}},      // no white space after the sign
        {"+-", false, {}},
    };
    for (const Case& c : cases) {
        Bytes out = kBefore;
        bool ok = ov_hex_decode_text(c.text, out);
        EXPECT_EQ(ok, c.ok) << "text: \"" << c.text << "\"";
        EXPECT_EQ(out, c.want) << "text: \"" << c.text << "\"";
    }
}

} // namespace
