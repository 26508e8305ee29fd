// The readers of post transactions: first pushes, the payload among the outputs, the numbers
// a transaction JSON may carry, the listing fee test, and the digest that binds trade fields.
#include "base/settings.h"
#include "base/text.h"
#include "chain/hex.h"
#include "support/test_data.h"
#include "tovani/post_digest.h"
#include "tovani/post_read.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

using nlohmann::json;

namespace {

// The payload is a 31-byte JSON text naming the protocol exactly, with ts 5.
const std::string kJson = R"({"protocol":"OV-Tovani","ts":5})";

std::string hex_of(const std::string& bytes)
{
    return ov_kelvo_hex_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

std::string upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string push(const std::string& bytes)
{
    // The length is written as one hex byte with no opcode, the direct-push form valid up to 75
    // bytes, which these test texts stay under.
    char len[3];
    std::snprintf(len, sizeof len, "%02x", static_cast<unsigned>(bytes.size()));
    return len + hex_of(bytes);
}

json output(const std::string& script_hex)
{
    return {{"scriptPubKey", {{"hex", script_hex}}}};
}

} // namespace

TEST(PostRead, FirstPushTable)
{
    struct Case {
        const char* name;
        std::string script;
        bool found;
        std::string push;
    };
    // Only the first push after OP_RETURN, optionally preceded by OP_FALSE, is taken. PUSHDATA
    // lengths are little-endian. An empty push, OP_0, an opcode above PUSHDATA4, truncation, or
    // bad hex all fail, and the output is left empty.
    const Case cases[] = {
        {"OP_FALSE OP_RETURN push", "006a" + push(kJson), true, kJson},
        {"OP_RETURN push", "6a" + push(kJson), true, kJson},
        {"other first byte", "516a" + push(kJson), false, ""},
        {"PUSHDATA1 of 0", "006a4c00", false, ""},
        {"PUSHDATA1", "006a4c02abcd", true, "\xab\xcd"},
        {"PUSHDATA2", "006a4d0200abcd", true, "\xab\xcd"},
        {"PUSHDATA4", "006a4e02000000abcd", true, "\xab\xcd"},
        {"truncated direct push", "006a05abcd", false, ""},
        {"truncated PUSHDATA2 length", "006a4d02", false, ""},
        {"extra pushes after the first", "006a02abcd03010203", true, "\xab\xcd"},
        {"OP_0 after OP_RETURN", "006a00", false, ""},
        {"opcode above PUSHDATA4", "006a4f", false, ""},
        {"nothing after OP_RETURN", "006a", false, ""},
        {"odd hex", "006a01a", false, ""},
        {"not hex", "006a01zz", false, ""},
        {"upper-case hex", "006A02ABCD", true, "\xab\xcd"},
    };
    for (const auto& c : cases) {
        std::string got;
        EXPECT_EQ(tovani_opreturn_first_push(c.script, got), c.found) << c.name;
        EXPECT_EQ(got, c.push) << c.name;
    }
}

TEST(PostRead, PayloadFinderTable)
{
    const std::string other = R"({"protocol":"OV-Other","ts":1})";
    const std::string lower = R"({"protocol":"ov-tovani","ts":1})";
    struct Case {
        const char* name;
        json tx;
        bool found;
    };
    // Every output is searched for a JSON object whose protocol matches "OV-Tovani" exactly, case
    // included. Arrays, unparsable text and non-string script hex are skipped.
    const Case cases[] = {
        {"post in the data output", {{"vout", {output("006a" + push(kJson))}}}, true},
        {"post in a second data output",
         {{"vout", {output("006a" + push(other)), output("006a" + push(kJson))}}},
         true},
        {"lower-case protocol", {{"vout", {output("006a" + push(lower))}}}, false},
        {"JSON array", {{"vout", {output("006a" + push("[1,2]"))}}}, false},
        {"not JSON", {{"vout", {output("006a" + push("{oops"))}}}, false},
        {"hex not a text", {{"vout", {{{"scriptPubKey", {{"hex", 5}}}}}}}, false},
        {"no vout", json::object(), false},
        {"vout not an array", {{"vout", "x"}}, false},
    };
    for (const auto& c : cases) {
        json payload;
        EXPECT_EQ(tovani_find_post_payload(c.tx, payload), c.found) << c.name;
        if (c.found) {
            EXPECT_EQ(payload, json::parse(kJson)) << c.name;
        }
    }
    json payload;
    json both = {{"vout", {output("006a" + push(other)), output("006a" + push(kJson))}}};
    ASSERT_TRUE(tovani_find_post_payload(both, payload));
    EXPECT_EQ(payload["ts"], 5) << "the second output's post, not the first's other protocol";
    EXPECT_EQ(tovani_vout_count(json::object()), 0u);
}

TEST(PostRead, NumbersTable)
{
    struct TsCase {
        json payload;
        int64_t ts;
    };
    // ts is truncated from a float (12.9 becomes 12). A string is read from its leading digits
    // after spaces ("12abc" gives 12, " -7" gives -7). Booleans, missing keys and out-of-range
    // strings give 0.
    const TsCase ts_cases[] = {
        {{{"ts", 1700000000}}, 1700000000}, {{{"ts", 12.9}}, 12}, {{{"ts", "12abc"}}, 12},
        {{{"ts", " -7"}}, -7},              {{{"ts", "abc"}}, 0}, {{{"ts", true}}, 0},
        {json::object(), 0},                {json::array(), 0},  {{{"ts", "99999999999999999999"}}, 0},
    };
    for (const auto& c : ts_cases) EXPECT_EQ(tovani_post_ts(c.payload), c.ts) << c.payload.dump();

    struct SatsCase {
        json output;
        int64_t sats;
    };
    // value is in BSV times 10^8, so 0.01 gives 1,000,000 sats and 21,000,000 gives
    // 2,100,000,000,000,000. A fractional valueSat rounds (2.5 gives 3). A string valueSat is used
    // even when unreadable ("abc" gives 0 despite value 1), while a boolean valueSat falls through
    // to value.
    const SatsCase sats_cases[] = {
        {{{"valueSat", 1000000}}, 1000000},
        {{{"value", 0.01}}, 1000000},
        {{{"value", "0.00000001"}}, 1},
        {{{"value", " 0.5x"}}, 50000000},
        {{{"value", "x"}}, 0},
        {{{"valueSat", 2.5}}, 3},
        {{{"valueSat", "12x"}, {"value", 9}}, 12},
        {{{"valueSat", "abc"}, {"value", 1}}, 0},
        {{{"valueSat", true}, {"value", 0.5}}, 50000000},
        {{{"value", 21000000}}, 2100000000000000},
        {json::object(), 0},
        {json("text"), 0},
    };
    for (const auto& c : sats_cases) EXPECT_EQ(tovani_vout_sats(c.output), c.sats) << c.output.dump();

    // The first entry of a non-empty addresses array wins over address; an empty array falls back
    // to address. A non-string entry or a non-object scriptPubKey gives "".
    EXPECT_EQ(tovani_vout_address({{"scriptPubKey", {{"addresses", json::array()}, {"address", "1A"}}}}), "1A");
    EXPECT_EQ(tovani_vout_address({{"scriptPubKey", {{"addresses", {"1B"}}, {"address", "1A"}}}}), "1B");
    EXPECT_EQ(tovani_vout_address({{"scriptPubKey", {{"addresses", {5}}}}}), "");
    EXPECT_EQ(tovani_vout_address({{"scriptPubKey", "1A"}}), "");
}

TEST(PostRead, FeeBoundaries)
{
    const std::string house = ov_settings()->house_address;
    const std::string oracle = ov_settings()->book_oracle_address;
    auto pay = [](const std::string& address, int64_t sats) {
        return json{{"valueSat", sats}, {"scriptPubKey", {{"addresses", {address}}}}};
    };
    struct Case {
        const char* name;
        json tx;
        bool paid;
    };
    // The house output needs at least 1,000,000 sats (999,999 fails) and the oracle at least 1. A
    // value of 0.01 BSV equals the fee, and addresses must match with the same case.
    const Case cases[] = {
        {"fee and oracle", {{"vout", {pay(house, 1000000), pay(oracle, 1)}}}, true},
        {"fee of 999,999", {{"vout", {pay(house, 999999), pay(oracle, 1)}}}, false},
        {"oracle paid 0", {{"vout", {pay(house, 1000000), pay(oracle, 0)}}}, false},
        {"no fee output", {{"vout", {pay(oracle, 1)}}}, false},
        {"fee in BSV", {{"vout", {{{"value", 0.01}, {"scriptPubKey", {{"address", house}}}}, pay(oracle, 5)}}}, true},
        {"address case differs", {{"vout", {pay(lower_string(house), 1000000), pay(oracle, 1)}}}, false},
        {"no vout", json::object(), false},
    };
    for (const auto& c : cases) EXPECT_EQ(tovani_listing_fee_paid(c.tx), c.paid) << c.name;
}

TEST(PostRead, OwnReserveNeedsAConnectedWallet)
{
    // Neither a txid-shaped string nor an empty one is taken as an own reserve here.
    EXPECT_FALSE(tovani_is_own_reserve(std::string(64, 'a')));
    EXPECT_FALSE(tovani_is_own_reserve(""));
}

TEST(PostDigest, MatchesDigestsComputedOutsideTheProject)
{
    std::ifstream in(ov_test_data_path("tovani_post_digests.json"), std::ios::binary);
    json doc = json::parse(in, nullptr, false);
    ASSERT_TRUE(doc.is_object());
    // The data file must hold exactly three cases. Each is checked three ways: the bare digest, a
    // matching enc_pub, and a different 64-digit enc_pub.
    ASSERT_EQ(doc["cases"].size(), 3u);
    for (const auto& c : doc["cases"]) {
        EXPECT_EQ(tovani_post_digest(c["payload"]), c["digest"].get<std::string>()) << c["payload"].dump();
        json bound = c["payload"];
        bound["enc_pub"] = c["digest"];
        EXPECT_EQ(tovani_post_digest_check(bound), TovaniDigest::match);
        bound["enc_pub"] = std::string(64, '0');
        EXPECT_EQ(tovani_post_digest_check(bound), TovaniDigest::mismatch);
    }
}

TEST(PostDigest, OnlySixtyFourHexDigitsBindADigest)
{
    json p = {{"type", "tv_list"}, {"price_sats", 5}};
    const std::string d = tovani_post_digest(p);
    struct Case {
        json enc_pub;
        TovaniDigest want;
    };
    // Only exactly 64 hex digits, in either case, count as a digest. 63 digits, 66 digits, or a
    // number read as absent, and any other 64-digit value is a mismatch.
    const Case cases[] = {
        {d, TovaniDigest::match},
        {upper(d), TovaniDigest::match},
        {d.substr(0, 63), TovaniDigest::absent},
        {"02" + d, TovaniDigest::absent},
        {5, TovaniDigest::absent},
        {std::string(64, 'f'), TovaniDigest::mismatch},
    };
    for (const auto& c : cases) {
        json q = p;
        q["enc_pub"] = c.enc_pub;
        EXPECT_EQ(tovani_post_digest_check(q), c.want) << c.enc_pub.dump();
    }
    json q = p;
    // With no enc_pub at all, the check reports absent.
    EXPECT_EQ(tovani_post_digest_check(q), TovaniDigest::absent);
    q["pubkey"] = "02ff";
    q["sig"] = "x";
    EXPECT_EQ(tovani_post_digest(q), d) << "key and signature are outside the digest";
}
