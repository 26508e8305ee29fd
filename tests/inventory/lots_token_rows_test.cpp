// Token rows from the owned list: when the index gave no token answer, and for the wallet's
// last broadcast; the cached inscription decides what is a token, without any request.
#include "inventory/lots_token_rows.h"

#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "inventory/content_cache.h"
#include "inventory_fixture.h"

namespace {

// An outpoint string "txid_vout" whose txid is 64 copies of one character.
std::string txid_of(char c) { return std::string(64, c); }
std::string op(char c, int vout) { return txid_of(c) + "_" + std::to_string(vout); }

// TearDown clears the spent set and the last broadcast txid, both global. `own_token` appends an
// owned ordinal and caches a bsv-20 transfer inscription for its origin. It returns a reference
// into the owned vector so the caller can set `hidden` at once; the next push_back may invalidate
// that reference.
class LotsTokenRowsTest : public InvDataTest {
protected:
    void TearDown() override
    {
        ov_kelvo_spent_set.clear();
        ov_kelvo_last_broadcast_txid.clear();
        InvDataTest::TearDown();
    }
    LocalOrd& own_token(char c, const std::string& amt, const std::string& id)
    {
        LocalOrd o;
        o.origin = op(c, 0);
        o.txid = txid_of(c);
        ov_kelvo_owned_ords.push_back(o);
        ov_kelvo_cache_put_content(o.origin, "application/bsv-20",
                                   inv_bytes(R"({"p":"bsv-20","op":"transfer","amt":")" + amt + R"(","id":")" + id +
                                             R"("})"));
        return ov_kelvo_owned_ords.back();
    }
    std::lock_guard<std::recursive_mutex> hold{ov_kelvo_state_lock};
};

// Expected keys: first the listed row that carries a token id (d), then owned visible tokens not
// already listed (a). b is hidden, c has no cached token content, and the plain row e has no token
// id.
TEST_F(LotsTokenRowsTest, UnspentKeysAreTokenRowsThenVisibleOwnedTokens)
{
    own_token('a', "5", op('7', 0));
    own_token('b', "6", "").hidden = true;
    LocalOrd picture;
    picture.origin = op('c', 0);
    ov_kelvo_owned_ords.push_back(picture);
    own_token('d', "7", op('7', 0));
    OvKelvoOrdRow row;
    row.origin = op('d', 0);
    row.token_id = op('7', 0);
    OvKelvoOrdRow plain;
    plain.origin = op('e', 0);
    EXPECT_EQ(ov_kelvo_lots_unspent_keys({row, plain}), (std::vector<std::string>{op('d', 0), op('a', 0)}));
}

// b's key is in the given set, so its row leaves; e stays in place. Owned token a comes back with
// type, id and amount read from its cached inscription and one satoshi. b is excluded by the set
// and d because it is hidden.
TEST_F(LotsTokenRowsTest, SpentRowsLeaveAndUnlistedOwnedTokensComeBack)
{
    own_token('a', "5", op('7', 0));
    own_token('b', "6", "");
    own_token('d', "7", op('7', 0)).hidden = true;
    OvKelvoOrdRow gone;
    gone.origin = op('b', 0);
    OvKelvoOrdRow other;
    other.origin = op('e', 0);
    std::vector<OvKelvoOrdRow> rows = {gone, other};
    ov_kelvo_lots_apply_unspent(rows, {op('b', 0)});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].origin, op('e', 0));
    EXPECT_EQ(rows[1].origin, op('a', 0));
    EXPECT_EQ(rows[1].type, "application/bsv-20");
    EXPECT_EQ(rows[1].token_id, op('7', 0));
    EXPECT_EQ(rows[1].amt, "5");
    EXPECT_EQ(rows[1].sats, 1);
}

// Every owned token is moved into the broadcast txid. Only a qualifies: b's amount is zero, c is
// hidden, d sits at an outpoint in the spent set, and e's origin already appears as the listed 'E'
// row once case is ignored. When `usable` is false, no rows are added.
TEST_F(LotsTokenRowsTest, LastBroadcastGetsRowsOnlyForHeldNonZeroAmounts)
{
    own_token('a', "5", "");
    own_token('b', "0", op('7', 0));
    own_token('c', "9", op('7', 0)).hidden = true;
    own_token('d', "4", op('7', 0));
    own_token('e', "3", op('7', 0));
    for (LocalOrd& o : ov_kelvo_owned_ords) o.txid = txid_of('f');
    ov_kelvo_owned_ords[3].vout = 1;
    ov_kelvo_spent_set.insert(ov_kelvo_outpoint_key(txid_of('f'), 1));  // spent by this wallet
    ov_kelvo_owned_ords[4].txid = "F" + txid_of('f').substr(1);  // txid case does not matter
    ov_kelvo_last_broadcast_txid = txid_of('f');
    OvKelvoOrdRow listed;
    listed.origin = op('E', 0);
    struct Case { bool usable; std::vector<std::string> origins; };
    const std::vector<Case> cases = {{true, {op('E', 0), op('a', 0)}}, {false, {op('E', 0)}}};
    for (const Case& c : cases) {
        std::vector<OvKelvoOrdRow> rows = {listed};
        ov_kelvo_lots_add_broadcast_tokens(rows, c.usable);
        std::vector<std::string> got;
        for (const OvKelvoOrdRow& r : rows) got.push_back(r.origin);
        EXPECT_EQ(got, c.origins) << c.usable;
    }
}

}  // namespace
