/*
 * Checks the conversions between satoshis and BSV text with eight decimals. Signed formatting is
 * tested down to both int64 limits, and unsigned price formatting up to the uint64 limit. Parsing
 * must refuse signs, spaces, commas, extra points and anything past int64, and parsed amounts must
 * survive formatting and parsing again.
 */
#include "ui/model/amounts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

struct FormatCase {
    int64_t sats;
    const char* text;
};

TEST(UiAmounts, FormatsSignedSatoshis)
{
    const FormatCase cases[] = {
        {150000000, "1.50000000"},
        {-1, "-0.00000001"},
        {0, "0.00000000"},
        {1, "0.00000001"},
        {100000000, "1.00000000"},
        {std::numeric_limits<int64_t>::max(), "92233720368.54775807"},
        {std::numeric_limits<int64_t>::min(), "-92233720368.54775808"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_bsv(c.sats), c.text) << c.sats;
}

TEST(UiAmounts, FormatsUnsignedPricesNeverNegative)
{
    EXPECT_EQ(format_bsv_price(uint64_t{1} << 63), "92233720368.54775808");
    EXPECT_EQ(format_bsv_price(std::numeric_limits<uint64_t>::max()), "184467440737.09551615");
    EXPECT_EQ(format_bsv_price(1000000), "0.01000000");
}

struct ParseCase {
    const char* text;
    bool ok;
    bool stored;     // whether the out value is written
    int64_t sats;
};

TEST(UiAmounts, ParsesBsvTexts)
{
    // "0" and amounts below one satoshi write 0 but return false. A ninth decimal is dropped, not
    // rounded: 1.123456789 gives 112345678. 92233720368.54775808 is one satoshi past int64 max.
    const ParseCase cases[] = {
        {"0.5", true, true, 50000000},
        {".5", true, true, 50000000},
        {"5.", true, true, 500000000},
        {"1.123456789", true, true, 112345678},
        {"1", true, true, 100000000},
        {"0.00000001", true, true, 1},
        {".", false, false, 0},
        {"", false, false, 0},
        {"1,5", false, false, 0},
        {" 1", false, false, 0},
        {"1 ", false, false, 0},
        {"-1", false, false, 0},
        {"+1", false, false, 0},
        {"1.2.3", false, false, 0},
        {"0", false, true, 0},
        {"0.000000001", false, true, 0},
        {"92233720368", true, true, 9223372036800000000},
        {"92233720369", false, false, 0},
        {"92233720368.54775807", true, true, std::numeric_limits<int64_t>::max()},
        {"92233720368.54775808", false, false, 0},
        {"92233720368.99999999", false, false, 0},
        {"99999999999999999999999999", false, false, 0},
        {"922337203685477571000", false, false, 0},
    };
    for (const auto& c : cases) {
        // -7 marks an out value the parser never wrote.
        int64_t out = -7;
        EXPECT_EQ(parse_bsv_amount(c.text, out), c.ok) << c.text;
        EXPECT_EQ(out, c.stored ? c.sats : -7) << c.text;
    }
}

TEST(UiAmounts, ParsedAmountsFormatBack)
{
    const char* texts[] = {"0.5", "12.34567891", "92233720368.54775807", "0.00000001"};
    for (const char* t : texts) {
        int64_t sats = 0;
        ASSERT_TRUE(parse_bsv_amount(t, sats)) << t;
        int64_t again = 0;
        ASSERT_TRUE(parse_bsv_amount(format_bsv(sats), again)) << t;
        EXPECT_EQ(again, sats) << t;
    }
}

}  // namespace
