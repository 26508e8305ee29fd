/*
 * Pins the helpers that name a coin by txid and output index. Keys are written as lower-case
 * txid:vout and texts as txid_vout. A 64-character txid can also be reversed byte by byte, and
 * matching and key-set lookup accept either byte order and either case, while the index must agree
 * exactly. Parsing is strict about the text it reads and keeps the txid's case, whereas the
 * writers lower-case it.
 */
#include "chain/outpoint.h"

#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Mixed case on purpose: lower-case hex first, upper-case ABCDEF at the end.
const std::string kTxid = "00112233445566778899aabbccddeeff0123456789abcdef0123456789ABCDEF";
const std::string kTxidLower = "00112233445566778899aabbccddeeff0123456789abcdef0123456789abcdef";
// kTxid with its 32 bytes in reverse order, in lower case; reversing this gives kTxidLower, not
// kTxid.
const std::string kReversed = "efcdab8967452301efcdab8967452301ffeeddccbbaa99887766554433221100";

} // namespace

TEST(Outpoint, KeysAndReversal)
{
    EXPECT_EQ(ov_kelvo_outpoint_key("ABCdef", 3), "abcdef:3");
    // The index is written as given, even when negative.
    EXPECT_EQ(ov_kelvo_outpoint_key("ABCdef", -1), "abcdef:-1");
    // Reversal swaps two-character pairs end to end and lower-cases them; 62 characters give
    // empty.
    EXPECT_EQ(ov_kelvo_txid_reversed(kTxid), kReversed);
    EXPECT_EQ(ov_kelvo_txid_reversed(kReversed), kTxidLower);
    EXPECT_EQ(ov_kelvo_txid_reversed(std::string(62, 'a') + "XY"), "xy" + std::string(62, 'a'));  // no hex test
    EXPECT_EQ(ov_kelvo_txid_reversed(kTxid.substr(2)), "");
    EXPECT_TRUE(ov_kelvo_is_hex64(kTxid));
    EXPECT_FALSE(ov_kelvo_is_hex64(kTxid.substr(1) + "g"));
    EXPECT_FALSE(ov_kelvo_is_hex64(kTxid + "0"));
}

TEST(Outpoint, SameTxidVout)
{
    struct Case {
        const char* name;
        std::string a;
        int32_t va;
        std::string b;
        int32_t vb;
        bool same;
    };
    // 64 characters, none of them hex.
    std::string odd64 = std::string(63, 'z') + "!";
    // Short ids match without regard to case but have no reversed form. Reversing an id that is
    // not 64 characters gives empty, and the empty-partner cases check that such an empty result
    // never counts as a match.
    std::vector<Case> cases = {
        {"equal ignoring case", kTxid, 1, kTxidLower, 1, true},
        {"reversal second", kTxid, 1, kReversed, 1, true},
        {"reversal first", kReversed, 1, kTxid, 1, true},
        {"reversal of the upper-case form", kTxid, 1, "EFCDAB8967452301" + kReversed.substr(16), 1, true},
        {"indexes differ", kTxid, 1, kTxid, 2, false},
        {"reversal, indexes differ", kTxid, 1, kReversed, 2, false},
        {"different ids", kTxid, 1, std::string(64, '0'), 1, false},
        {"short ids equal", "abc", 0, "ABC", 0, true},
        {"short id never matches empty", "abc", 0, "", 0, false},
        {"64 odd characters never match empty", odd64, 0, "", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov_kelvo_same_txid_vout(c.a, c.va, c.b, c.vb), c.same);
    }
}

// Each form made from one pair: the key and the text lower-case the id and keep its order.
TEST(Outpoint, FormsOfOnePair)
{
    struct Case {
        std::string txid;
        int32_t vout;
        std::string key, text;
        std::vector<std::string> keys;
    };
    // For a 64-hex txid, keys holds the lower-case given form first, then its reversal. Other ids
    // give one key. The largest int32 index is written in full.
    const std::vector<Case> cases = {
        {kTxid, 2, kTxidLower + ":2", kTxidLower + "_2", {kTxidLower + ":2", kReversed + ":2"}},
        {kReversed, 0, kReversed + ":0", kReversed + "_0", {kReversed + ":0", kTxidLower + ":0"}},
        {kTxid, 2147483647, kTxidLower + ":2147483647", kTxidLower + "_2147483647",
         {kTxidLower + ":2147483647", kReversed + ":2147483647"}},
        {"ABC", -1, "abc:-1", "abc_-1", {"abc:-1"}},  // not a txid: one key, nothing checked
        {"", 0, ":0", "_0", {":0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.txid + " " + std::to_string(c.vout));
        EXPECT_EQ(ov_kelvo_outpoint_key(c.txid, c.vout), c.key);
        EXPECT_EQ(ov_kelvo_outpoint_text(c.txid, c.vout), c.text);
        EXPECT_EQ(ov_kelvo_outpoint_keys(c.txid, c.vout), c.keys);
    }
}

// A text written from a pair reads back as the same coin; a txid of either case reads back
// with its case kept.
TEST(Outpoint, TextRoundTrips)
{
    for (const std::string& txid : {kTxid, kTxidLower, kReversed})
        for (int32_t vout : {0, 1, 7, 100, 2147483647}) {
            SCOPED_TRACE(txid + " " + std::to_string(vout));
            std::string read;
            int32_t read_vout = -1;
            // outpoint_text lower-cases the id, so the parsed id equals lower_string(txid), yet it
            // still matches and keys the same as the original.
            ASSERT_TRUE(ov_kelvo_parse_outpoint(ov_kelvo_outpoint_text(txid, vout), read, read_vout));
            EXPECT_EQ(read, lower_string(txid));
            EXPECT_EQ(read_vout, vout);
            EXPECT_TRUE(ov_kelvo_same_txid_vout(read, read_vout, txid, vout));
            EXPECT_EQ(ov_kelvo_outpoint_key(read, read_vout), ov_kelvo_outpoint_key(txid, vout));
        }
    std::string read;
    int32_t vout = -1;
    ASSERT_TRUE(ov_kelvo_parse_outpoint(kTxid + "_3", read, vout));
    EXPECT_EQ(read, kTxid);  // case kept
}

TEST(Outpoint, ParseOutpointCases)
{
    const std::string t(64, 'a');
    const std::string mixed = "ABCDEF" + std::string(58, '0');
    struct Case {
        std::string text;
        bool ok;
        std::string txid;
        int32_t vout;
    };
    // A bare 64-hex id parses with index 0, and leading zeros are allowed. Signs, spaces, other
    // bases and values past 2147483647 are refused. If the id part is valid but the index is not,
    // the id is still written and vout set to 0. A bad id part leaves the id empty.
    std::vector<Case> cases = {
        {t, true, t, 0},
        {mixed, true, mixed, 0},
        {t + "_5", true, t, 5},
        {mixed + "_0", true, mixed, 0},
        {t + "_2147483647", true, t, 2147483647},
        {t + "_007", true, t, 7},
        {t + "_12abc", false, t, 0},   // digits only
        {t + "_-1", false, t, 0},
        {t + "_+1", false, t, 0},
        {t + "_ 1", false, t, 0},
        {t + "_1 ", false, t, 0},
        {t + "_1_2", false, t, 0},
        {t + "_0x1", false, t, 0},
        {t + "_2147483648", false, t, 0},
        {t + "_4294967297", false, t, 0},  // wraps to 1 in 32 bits
        {t + "_99999999999", false, t, 0},
        {t + ":5", false, "", 0},
        {t + "_", false, "", 0},
        {t + "5", false, "", 0},
        {" " + t, false, "", 0},
        {t + " ", false, "", 0},
        {std::string(63, 'a'), false, "", 0},
        {std::string(63, 'a') + "_1", false, "", 0},
        {std::string(65, 'a') + "_1", false, "", 0},
        {std::string(63, 'a') + "g", false, "", 0},
        {std::string(63, 'a') + "g_1", false, "", 0},
        {std::string(63, 'a') + "-_1", false, "", 0},
        {"", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Stale inputs show what a refusal writes: per the table, never the old contents.
        std::string txid = "stale";
        int32_t vout = 99;
        EXPECT_EQ(ov_kelvo_parse_outpoint(c.text, txid, vout), c.ok);
        EXPECT_EQ(txid, c.txid);
        EXPECT_EQ(vout, c.vout);
    }
}

TEST(Outpoint, HeadAndLedgerKey)
{
    struct Case {
        std::string text;
        bool head;
        std::string utxo_key;
    };
    // The head is 64 hex characters, '_' and at least one more character. utxo_key lower-cases and
    // turns every ':' into '_', whether or not the text is an outpoint.
    const std::vector<Case> cases = {
        {kTxid + "_1", true, kTxidLower + "_1"},
        {kTxid + "_x", true, kTxidLower + "_x"},  // the head only; the index is not examined
        {kTxid + ":1", false, kTxidLower + "_1"},
        {kTxid, false, kTxidLower},
        {kTxid + "_", false, kTxidLower + "_"},
        {kTxid.substr(1) + "g_1", false, kTxidLower.substr(1) + "g_1"},
        {"AB:CD:1", false, "ab_cd_1"},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ov_kelvo_has_outpoint_head(c.text), c.head);
        EXPECT_EQ(ov_kelvo_utxo_key(c.text), c.utxo_key);
    }
}

// A key set is asked in either byte order and either case of the id, never across indexes.
TEST(Outpoint, KeySetsAnswerInEitherByteOrder)
{
    struct Case {
        const char* name;
        std::unordered_set<std::string> keys;
        std::string txid;
        int32_t vout;
        bool held;
    };
    const std::vector<Case> cases = {
        {"as stored", {kTxidLower + ":1"}, kTxidLower, 1, true},
        {"upper-case id", {kTxidLower + ":1"}, kTxid, 1, true},
        {"stored reversed", {kReversed + ":1"}, kTxid, 1, true},
        {"asked reversed", {kTxidLower + ":1"}, kReversed, 1, true},
        {"other index", {kTxidLower + ":1", kReversed + ":1"}, kTxid, 2, false},
        {"short id as stored", {"abc:0"}, "ABC", 0, true},
        {"empty set", {}, kTxid, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ov_kelvo_keys_hold_outpoint(c.keys, c.txid, c.vout), c.held);
    }
}
