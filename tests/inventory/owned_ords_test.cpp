// The owned-list helpers: outpoint sameness in every written form, exact origin lookup, and
// hiding a token only when every owned record of it is hidden.
#include "inventory/owned_ords.h"

#include "chain/outpoint.h"
#include "inventory/content_cache.h"
#include "inventory_fixture.h"

namespace {

// Tests outpoint sameness, exact lookup and duplicate refusal in the global owned list, and
// whether an origin or a token key counts as hidden. The fixture holds ov_kelvo_state_lock as a
// member for each test's whole run, so the owned list and the content cache are changed under it.
// kTxid mixes digits and hex letters, so its upper-case form and its byte-reversed form are both
// strings that differ from it.
const std::string kTxid = "0123456789abcdef" + std::string(48, 'e');

// ASCII upper-case copy, used to check which comparisons ignore case.
std::string upper(std::string s)
{
    for (char& c : s) c = static_cast<char>(toupper(c));
    return s;
}

TEST(OwnedOrds, SameOutpointInEveryForm)
{
    struct Case { std::string a, b; bool same; };
    // Upper-case and byte-reversed txids match, a bare txid equals vout 0, and "_02" equals "_2";
    // strings that do not parse as outpoints match only when they are byte-for-byte equal, so
    // "abc" differs from "ABC".
    const std::vector<Case> cases = {
        {kTxid + "_2", upper(kTxid) + "_2", true},
        {kTxid, kTxid + "_0", true},
        {kTxid + "_2", ov_kelvo_txid_reversed(kTxid) + "_2", true},
        {kTxid + "_2", kTxid + "_3", false},
        {kTxid, kTxid + "_1", false},
        {"not an outpoint", "not an outpoint", true},
        {"abc", "ABC", false},
        {kTxid + "_2", kTxid + "_02", true},
    };
    for (const Case& c : cases) EXPECT_EQ(ov_kelvo_same_outpoint(c.a, c.b), c.same) << c.a << " vs " << c.b;
    std::vector<OvKelvoOrdRow> rows(2);
    rows[0].origin = kTxid + "_1";
    rows[1].origin = kTxid + "_2";
    // Lookup uses the same sameness rule, so the upper-case form finds rows[1], and an absent vout
    // gives nullptr.
    EXPECT_EQ(ov_kelvo_find_by_outpoint(rows, upper(kTxid) + "_2"), &rows[1]);
    EXPECT_EQ(ov_kelvo_find_by_outpoint(rows, kTxid + "_3"), nullptr);
}

class OwnedOrdsTest : public InvDataTest {
protected:
    LocalOrd owned(const std::string& origin, bool hidden)
    {
        LocalOrd r;
        r.origin = origin;
        r.hidden = hidden;
        return r;
    }
    void cache_token(const std::string& origin, const std::string& id)
    {
        ov_kelvo_cache_put_content(origin, "application/bsv-20",
                                   inv_bytes(R"({"p":"bsv-20","op":"transfer","amt":"5","id":")" + id + R"("})"));
    }
    // Locked when the fixture is built, before the test body runs, and released when it is
    // destroyed; the mutex is recursive, so the same thread can lock it again.
    std::lock_guard<std::recursive_mutex> hold{ov_kelvo_state_lock};
};

TEST_F(OwnedOrdsTest, FindIsExactAndAddRefusesDuplicates)
{
    // A second record with the same origin is refused even when its hidden flag differs, and an
    // empty origin is refused as well.
    EXPECT_TRUE(ov_kelvo_add_owned_ord(owned(kTxid + "_1", false)));
    EXPECT_FALSE(ov_kelvo_add_owned_ord(owned(kTxid + "_1", true)));
    EXPECT_FALSE(ov_kelvo_add_owned_ord(owned("", false)));
    // Owned lookup is exact, so the upper-case origin is neither found nor treated as a duplicate;
    // it is added as a second record, and the lower-case lookup still returns the first.
    EXPECT_EQ(ov_kelvo_find_owned_ord(upper(kTxid) + "_1"), nullptr);
    EXPECT_TRUE(ov_kelvo_add_owned_ord(owned(upper(kTxid) + "_1", false)));
    ASSERT_EQ(ov_kelvo_owned_ords.size(), 2u);
    EXPECT_EQ(ov_kelvo_find_owned_ord(kTxid + "_1"), &ov_kelvo_owned_ords[0]);
}

TEST_F(OwnedOrdsTest, HiddenByTokenKey)
{
    // `a` and `b` are cached as transfer bodies of `token`; `picture` has no cached body, so its
    // token key is its own origin.
    const std::string token = std::string(64, 'f') + "_0";
    const std::string a = kTxid + "_1", b = kTxid + "_2", picture = kTxid + "_3";
    cache_token(a, token);
    cache_token(b, token);
    EXPECT_EQ(ov_kelvo_owned_token_key(a), token);
    EXPECT_EQ(ov_kelvo_owned_token_key(picture), picture);  // nothing cached
    ov_kelvo_owned_ords = {owned(a, true), owned(b, false), owned(picture, true)};
    struct Case { std::string key; bool hidden_b; bool want; };
    // The token counts as hidden only when both `a` and `b` are hidden; an origin key follows its
    // own record's flag, so `a` and `picture` are hidden; unknown and empty keys are never hidden;
    // ov_kelvo_hidden_ord_keys agrees with ov_kelvo_is_hidden_ord in every case.
    const std::vector<Case> cases = {
        {token, false, false}, {token, true, true}, {a, false, true}, {picture, false, true},
        {"unknown", true, false}, {"", true, false}};
    for (const Case& c : cases) {
        ov_kelvo_owned_ords[1].hidden = c.hidden_b;
        EXPECT_EQ(ov_kelvo_is_hidden_ord(c.key), c.want) << c.key << " b hidden " << c.hidden_b;
        EXPECT_EQ(ov_kelvo_hidden_ord_keys().count(c.key) == 1, c.want) << c.key << " b hidden " << c.hidden_b;
    }
    ov_kelvo_owned_ords.clear();
    // With the owned list emptied, the token has no records left, so it is no longer hidden.
    EXPECT_FALSE(ov_kelvo_is_hidden_ord(token));
}

}  // namespace
