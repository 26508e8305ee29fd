/*
 * Checks the canonical text that records are signed over. A golden table pairs records with their
 * exact texts. Direct checks cover the integer, fee and string field readers, including values
 * JSON text cannot hold. A sweep shows that any value in any field is read without throwing.
 */
#include "wallet/record_text.h"

#include "support/test_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace {

nlohmann::json load_table(const std::string& file)
{
    // EXPECT is used because gtest's fatal assertions work only in functions returning void; a
    // missing file then makes parse throw and the test errors out.
    std::ifstream in(ov_test_data_path(file), std::ios::binary);
    EXPECT_TRUE(in.good()) << file;
    return nlohmann::json::parse(in);
}

} // namespace

// The golden table: every body kind once and the edge cases of the shared "OV1|" format.
TEST(RecordText, GoldenTable)
{
    nlohmann::json table = load_table("record_canonical.json");
    // Requiring more than 50 rows keeps an empty or cut-short table from passing.
    ASSERT_GT(table.size(), 50u);
    for (const auto& row : table) {
        const std::string name = row.at("name").get<std::string>();
        EXPECT_EQ(ov_record_canonical_message(row.at("record")), row.at("text").get<std::string>()) << name;
    }
}

// Values that JSON text cannot carry but a record built in code can.
TEST(RecordText, IntFieldRejectsNonFiniteAndOutOfRange)
{
    struct Case {
        double value;
        int64_t expect;
    };
    // Anything non-finite or outside int64_t gives 0: 2^63 is one past the maximum, and the double
    // just below -2^63 is out too. -2^63 itself and the largest double under 2^63 are kept, and
    // -0.99 gives 0, so fractions are cut toward zero.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
        {9223372036854775808.0, 0},
        {-9223372036854777856.0, 0},  // the next double below -2^63
        {-9223372036854775808.0, std::numeric_limits<int64_t>::min()},
        {9223372036854774784.0, 9223372036854774784},  // the largest double below 2^63
        {-0.99, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(json_int_field(nlohmann::json{{"ts", c.value}}, "ts"), c.expect) << c.value;
    // An unsigned 2^63 is out of range as well; a null field or a non-object record also gives 0.
    EXPECT_EQ(json_int_field(nlohmann::json{{"ts", uint64_t(1) << 63}}, "ts"), 0);
    EXPECT_EQ(json_int_field(nlohmann::json{{"ts", nullptr}}, "ts"), 0);
    EXPECT_EQ(json_int_field(nlohmann::json::array({1}), "ts"), 0);
}

TEST(RecordText, JoinFeeOfNonFiniteNumberStaysInRange)
{
    // NaN gives "0.00001000" and infinity "1.00000000", so neither reaches the text as a
    // non-number.
    EXPECT_EQ(ov_record_join_fee_text({{"join_fee", std::numeric_limits<double>::quiet_NaN()}}), "0.00001000");
    EXPECT_EQ(ov_record_join_fee_text({{"join_fee", std::numeric_limits<double>::infinity()}}), "1.00000000");
}

TEST(RecordText, StringFieldFallback)
{
    struct Case {
        nlohmann::json record;
        std::string expect;
    };
    // The first key wins only when it holds text, even empty text; otherwise the second key is
    // read.
    const Case cases[] = {
        {{{"pubkey", "A"}, {"publicKey", "B"}}, "A"},
        {{{"publicKey", "B"}}, "B"},
        {{{"pubkey", 1}, {"publicKey", "B"}}, "B"},   // a non-text primary falls back
        {{{"pubkey", ""}, {"publicKey", "B"}}, ""},   // an empty text does not
        {{{"pubkey", nullptr}}, ""},
        {nlohmann::json::array({"pubkey"}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(json_string_field(c.record, "pubkey", "publicKey"), c.expect) << c.record;
    // With no second key given, a missing first key gives "".
    EXPECT_EQ(json_string_field({{"publicKey", "B"}}, "pubkey"), "");
}

// Records come from the chain: any field may hold any JSON type, and reading never throws.
TEST(RecordText, AnyValueTypeInAnyFieldIsReadWithoutThrowing)
{
    // 12 types, 20 keys, 8 values and 2 locations make 3840 renderings. When the key is "type" or
    // "location", the value replaces that field itself, and the second rendering then sets
    // location back to "tovani".
    const nlohmann::json values[] = {nullptr, true, -5, uint64_t(18446744073709551615u), 1.5e300, "x",
                                     nlohmann::json::array({1, "a"}), nlohmann::json::object({{"k", {1}}})};
    const char* const types[] = {"tv_list", "message", "admin_claim", "arcade_score", "art_show", "np",
                                 "nt_offer", "z_button", "web_gate", "react", "id_issue", "kelvo_manifest"};
    const char* const keys[] = {"type", "location", "channel", "handle", "actor", "ts", "join_fee", "pmessage",
                                "pmessage1", "fields", "to", "sats", "user-info", "tape_hash", "price", "audio",
                                "blob", "enc_pub", "protocol", "score"};
    for (const char* type : types)
        for (const char* key : keys)
            for (const nlohmann::json& v : values) {
                nlohmann::json r = {{"type", type}, {"location", "app"}};
                r[key] = v;
                EXPECT_NO_THROW(ov_record_canonical_message(r)) << type << " " << key << " " << v;
                r["location"] = "tovani";
                EXPECT_NO_THROW(ov_record_canonical_message(r)) << type << " " << key << " " << v;
            }
}
