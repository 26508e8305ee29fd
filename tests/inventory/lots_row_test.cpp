// Row defaults, the key that tells two lots apart, the token-row test and the row order the
// List window shows.
#include "inventory/lot_row.h"

#include <gtest/gtest.h>

namespace {

// Sixteen characters plus 48 gives a 64-character txid, and its capitals let the key cases show
// lowercasing.
const std::string kTxid = "ABCDEF0123456789" + std::string(48, 'a');

// Sets only origin and amt, the two fields the sort cases vary.
OvKelvoOrdRow row_of(const std::string& origin, const std::string& amt)
{
    OvKelvoOrdRow r;
    r.origin = origin;
    r.amt = amt;
    return r;
}

std::vector<std::string> origins(const std::vector<OvKelvoOrdRow>& rows)
{
    std::vector<std::string> out;
    for (const OvKelvoOrdRow& r : rows) out.push_back(r.origin);
    return out;
}

TEST(LotRow, NewRowHasOneSatAndNoHeight)
{
    const OvKelvoOrdRow r;
    EXPECT_EQ(r.sats, 1);
    EXPECT_EQ(r.height, 0);
    EXPECT_EQ(r.vout, 0);
    EXPECT_TRUE(r.outpoints.empty());
    EXPECT_FALSE(r.named || r.own_unnamed || r.identity);
}

// A txid of exactly 64 characters gives the lowercased txid, "_" and vout, and the origin is
// ignored. A shorter or empty txid falls back to the lowercased origin. All-empty input yields an
// empty key.
TEST(LotRow, KeyUsesTxidOnlyWhenItHas64Characters)
{
    struct Case { std::string txid; int32_t vout; std::string origin; std::string key; };
    const std::string lower_txid = "abcdef0123456789" + std::string(48, 'a');
    const std::vector<Case> cases = {
        {kTxid, 3, "Something_Else", lower_txid + "_3"},
        {"", 3, "ABC_1", "abc_1"},
        {kTxid.substr(0, 63), 3, "ABC_1", "abc_1"},
        {std::string(64, 'Z'), 0, "x", std::string(64, 'z') + "_0"},  // length decides, not hex
        {"", 0, "", ""},
    };
    for (const Case& c : cases) {
        OvKelvoOrdRow r;
        r.txid = c.txid;
        r.vout = c.vout;
        r.origin = c.origin;
        EXPECT_EQ(ov_kelvo_row_key(r), c.key) << c.txid << " " << c.origin;
    }
}

TEST(LotRow, TokenRowTest)
{
    struct Case { std::string token_id, amt, type; bool token; };
    // A row counts as a token when token_id or amt is set, or when its type carries bsv-20
    // anywhere, as "text/bsv-20-ish" does. A picture type alone, or nothing at all, is not a
    // token.
    const std::vector<Case> cases = {
        {"", "", "application/bsv-20", true},
        {"", "", "image/png", false},
        {"", "", "", false},
        {"id_0", "", "", true},
        {"", "5", "image/png", true},
        {"", "", "text/bsv-20-ish", true},
    };
    for (const Case& c : cases) {
        OvKelvoOrdRow r;
        r.token_id = c.token_id;
        r.amt = c.amt;
        r.type = c.type;
        EXPECT_EQ(ov_kelvo_is_token_row(r), c.token) << c.token_id << "|" << c.amt << "|" << c.type;
    }
}

TEST(LotRow, SortPutsAmountsFirstThenByteOrder)
{
    struct Case { std::vector<OvKelvoOrdRow> rows; std::vector<std::string> order; };
    // Rows with an amount come first and are ordered among themselves by origin, so b_0 goes
    // before c_0. The rest compare as unsigned bytes: "abc_1" is a prefix of "abc_10", 'B' (0x42)
    // precedes 'a' (0x61), and é's lead byte 0xC3 follows 'z' (0x7A).
    const std::vector<Case> cases = {
        {{row_of("c_0", "5"), row_of("a_0", ""), row_of("b_0", "7")}, {"b_0", "c_0", "a_0"}},
        {{row_of("abc_10", ""), row_of("abc_1", "")}, {"abc_1", "abc_10"}},
        {{row_of("b", ""), row_of("B", ""), row_of("a", "")}, {"B", "a", "b"}},
        {{row_of("\xC3\xA9", ""), row_of("z", "")}, {"z", "\xC3\xA9"}},  // bytes above 0x7f sort last
        {{}, {}},
    };
    // The loop takes each case by value because the sort reorders rows in place and cases is
    // const.
    for (Case c : cases) {
        ov_kelvo_sort_ord_rows(c.rows);
        EXPECT_EQ(origins(c.rows), c.order);
    }
}

}  // namespace
