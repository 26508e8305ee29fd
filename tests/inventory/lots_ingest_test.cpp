// Token ingest: unspent BSV-20 outputs become lot entries keyed by their own outpoint, their
// inscription read off the script in either order and cached.
#include "inventory/lots_ingest.h"

#include "chain/message.h"
#include "inventory/content_cache.h"
#include "inventory_fixture.h"

namespace {

using nlohmann::json;

std::string txid_of(char c) { return std::string(64, c); }
std::string op(char c, int vout) { return txid_of(c) + "_" + std::to_string(vout); }

// The owner hash is all 7s, and the whole script is base64 encoded as the index's script field.
std::string token_script(bool p2pkh_first, const std::string& body, const std::string& text = "")
{
    const OvBytes script = inv_ord_script(inv_hash(7), "application/bsv-20", inv_bytes(body), p2pkh_first, text);
    return ov_kelvo_base64_encode(script);
}

// An answered token record; lots without an owner field take its address.
OvKelvoIndexFetch record_of(const json& tokens)
{
    OvKelvoIndexFetch f;
    f.address = "1Record";
    f.tokens = tokens;
    f.tokens_ok = true;
    return f;
}

class LotsIngestTest : public InvDataTest {
protected:
    std::lock_guard<std::recursive_mutex> hold{ov_kelvo_state_lock};
};

// Both script orders must give the same lot. Origin comes from txid and vout; dec and icon come
// from the inscription body. The body is also cached as content under the outpoint.
TEST_F(LotsIngestTest, ScriptInEitherOrderNamesAndCachesTheToken)
{
    const std::string body = R"({"p":"bsv-20","op":"deploy+mint","amt":"9","dec":"2","sym":"ZZ","icon":"ic_0"})";
    for (bool p2pkh_first : {true, false}) {
        const json item = {{"txid", txid_of('a')}, {"vout", 1}, {"amt", "9"},
                           {"script", token_script(p2pkh_first, body)}};
        std::vector<LocalOrd> lots;
        ov_kelvo_ingest_token_txos(record_of(json::array({item})), lots);
        ASSERT_EQ(lots.size(), 1u) << p2pkh_first;
        EXPECT_EQ(lots[0].origin, op('a', 1));
        EXPECT_EQ(lots[0].address, "1Record");
        EXPECT_EQ(lots[0].type, "application/bsv-20");
        EXPECT_EQ(lots[0].amt, "9");
        EXPECT_EQ(lots[0].token_id, op('a', 1));  // a deploy without an id is known by its outpoint
        EXPECT_EQ(lots[0].dec, "2");
        EXPECT_EQ(lots[0].icon, "ic_0");
        std::string type;
        OvBytes content;
        EXPECT_TRUE(ov_kelvo_cache_get_content(op('a', 1), type, content)) << p2pkh_first;
        EXPECT_EQ(content, inv_bytes(body));
    }
}

// b_0 is kept with its owner as address. The spent c, the short-txid d and e with a non-string
// owner are passed over. f's non-integer vout gives output 0, and its unreadable script still
// yields a lot, only without a name. An unanswered record yields nothing.
TEST_F(LotsIngestTest, OddElementsArePassedOver)
{
    const json tokens = json::array({
        json{{"outpoint", op('b', 0)}, {"txid", txid_of('b')}, {"owner", "1Owner"}, {"id", op('7', 0)}},
        json{{"txid", txid_of('c')}, {"spend", txid_of('9')}},
        json{{"txid", "short"}, {"outpoint", op('d', 0)}},
        json{{"txid", txid_of('e')}, {"owner", 5}},
        json{{"txid", txid_of('f')}, {"vout", "2"}, {"script", "!!!"}},
        "text",
    });
    std::vector<LocalOrd> lots;
    ov_kelvo_ingest_token_txos(record_of(tokens), lots);
    ASSERT_EQ(lots.size(), 2u);
    EXPECT_EQ(lots[0].origin, op('b', 0));
    EXPECT_EQ(lots[0].address, "1Owner");
    EXPECT_EQ(lots[1].origin, op('f', 0));
    EXPECT_TRUE(lots[1].name.empty());
    std::vector<LocalOrd> none;
    OvKelvoIndexFetch unanswered = record_of(tokens);
    unanswered.tokens_ok = false;
    ov_kelvo_ingest_token_txos(unanswered, none);
    EXPECT_TRUE(none.empty());
}

}  // namespace
