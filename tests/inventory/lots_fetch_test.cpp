// The index's BSV-20 answers of a lots run: which outputs count as unspent tokens, and under
// which key.
#include "inventory/lots_fetch.h"

#include "inventory/token_outputs.h"
#include "inventory_fixture.h"

namespace {

using nlohmann::json;

std::string txid_of(char c) { return std::string(64, c); }
std::string op(char c, int vout) { return txid_of(c) + "_" + std::to_string(vout); }

// Builds one address's index answer: the tokens JSON plus whether that query was answered.
OvKelvoIndexFetch tokens_of(const json& tokens, bool ok = true)
{
    OvKelvoIndexFetch f;
    f.address = "1Addr";
    f.tokens = tokens;
    f.tokens_ok = ok;
    return f;
}

// A default record must read as an empty token array with neither query answered, so an untouched
// record adds nothing.
TEST(LotsFetch, RecordStartsEmptyAndUnanswered)
{
    const OvKelvoIndexFetch f;
    EXPECT_TRUE(f.tokens.is_array() && f.tokens.empty());
    EXPECT_FALSE(f.txos_ok || f.tokens_ok);
}

class LotsFetchTest : public InvDataTest {};

// Keys come from outpoint, then origin, then txid plus vout, always lower-cased. A non-integer
// vout counts as 0. A short txid, a spend field, a non-string or short outpoint, and a non-object
// are all skipped. The unanswered record's empty array is ignored, and the answered one makes the
// result true. The amount is cached under the lower-case key.
TEST_F(LotsFetchTest, UnspentTokenOutputsGiveTheirLowerCaseKeys)
{
    const json answered = json::array({
        json{{"outpoint", "A" + op('a', 0).substr(1)}, {"amt", "5"}},
        json{{"origin", op('b', 1)}},
        json{{"txid", txid_of('c')}, {"vout", 2}},
        json{{"txid", txid_of('d')}, {"vout", "3"}},  // not an integer: output 0
        json{{"txid", "short"}},
        json{{"outpoint", op('e', 0)}, {"spend", txid_of('9')}},
        json{{"outpoint", 7}},
        json{{"outpoint", "too_short"}},
        "not an object",
    });
    std::set<std::string> tokens;
    EXPECT_TRUE(ov_kelvo_lots_index_tokens({tokens_of(json::array(), false), tokens_of(answered)}, tokens));
    EXPECT_EQ(tokens, (std::set<std::string>{op('a', 0), op('b', 1), op('c', 2), op('d', 0)}));
    EXPECT_EQ(ov_kelvo_cached_token_amount(op('a', 0), "", 0), "5");
}

// An unanswered record and one answered with an object rather than an array add no keys and give
// false. One answered empty array is enough for true.
TEST_F(LotsFetchTest, NoAnsweredArrayMeansNoTokenAnswer)
{
    std::set<std::string> tokens;
    EXPECT_FALSE(ov_kelvo_lots_index_tokens({tokens_of(json::array({json{{"outpoint", op('a', 0)}}}), false),
                                             tokens_of(json::object())},
                                            tokens));
    EXPECT_TRUE(tokens.empty());
    EXPECT_TRUE(ov_kelvo_lots_index_tokens({tokens_of(json::array())}, tokens));
}

}  // namespace
