// The gone check's bookkeeping: which index token set decides, which token rows are asked
// about, and which leave the list.
#include "inventory/lots_gone.h"

#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "inventory_fixture.h"

namespace {

std::string txid_of(char c) { return std::string(64, c); }
std::string op(char c, int vout) { return txid_of(c) + "_" + std::to_string(vout); }

// A row with an amount and no type. These tests treat it as a token row, unlike the image/png row.
OvKelvoOrdRow token(const std::string& origin)
{
    OvKelvoOrdRow r;
    r.origin = origin;
    r.amt = "1";
    return r;
}

// The stored index set and its key, and the spent set, are process-wide, and InvDataTest does not
// empty them, so they are cleared around each test.
class LotsGoneTest : public InvDataTest {
protected:
    void SetUp() override
    {
        InvDataTest::SetUp();
        ov_kelvo_index_token_set.clear();
        ov_kelvo_index_token_set_key.clear();
    }
    void TearDown() override
    {
        ov_kelvo_index_token_set.clear();
        ov_kelvo_index_token_set_key.clear();
        ov_kelvo_spent_set.clear();
        InvDataTest::TearDown();
    }
    std::lock_guard<std::recursive_mutex> hold{ov_kelvo_state_lock};
};

// The cases run in order against one stored state. Only the first stores its set, and the result
// tells whether the stored set may serve the given wallet key.
TEST_F(LotsGoneTest, StoredSetServesOnlyItsOwnWallet)
{
    struct Case { std::set<std::string> run; bool answered; std::string key; bool usable; };
    const std::vector<Case> cases = {
        {{op('a', 0)}, true, "w1", true},   // stored
        {{}, true, "w1", true},             // empty answer keeps the earlier set
        {{op('b', 0)}, false, "w1", true},  // unanswered: not stored, the earlier set stays
        {{}, true, "w2", false},            // another wallet
    };
    for (const Case& c : cases) EXPECT_EQ(ov_kelvo_lots_remember_index_tokens(c.run, c.answered, c.key), c.usable);
    EXPECT_EQ(ov_kelvo_index_token_set, std::set<std::string>{op('a', 0)});
    EXPECT_EQ(ov_kelvo_index_token_set_key, "w1");
}

// The r_0 row is known from this run's set and never asked about. The a_0 row repeats A_0
// case-insensitively and is not asked again. s_0 is excluded only while the stored set is usable.
TEST_F(LotsGoneTest, CandidatesAreTokenRowsNoSetKnows)
{
    ov_kelvo_index_token_set = {op('s', 0)};
    OvKelvoOrdRow picture;
    picture.origin = op('p', 0);
    picture.type = "image/png";
    const std::vector<OvKelvoOrdRow> rows = {token(op('A', 0)), token(op('a', 0)), token(op('s', 0)),
                                             token(op('r', 0)), picture};
    struct Case { bool usable; std::vector<std::string> candidates; };
    const std::vector<Case> cases = {
        {true, {op('A', 0)}},
        {false, {op('A', 0), op('s', 0)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ov_kelvo_lots_gone_candidates(rows, {op('r', 0)}, c.usable), c.candidates) << c.usable;
}

// The hidden owned token row, the spent e_1 row, and G_0, which matches the gone set's g_0
// case-insensitively, all leave. k_0 remains.
TEST_F(LotsGoneTest, HiddenSpentAndGoneTokenRowsLeave)
{
    LocalOrd hidden;
    hidden.origin = op('h', 0);
    hidden.hidden = true;
    ov_kelvo_owned_ords.push_back(hidden);
    OvKelvoOrdRow spent = token(op('e', 1));
    spent.txid = txid_of('e');
    spent.vout = 1;
    ov_kelvo_spent_set.insert(ov_kelvo_outpoint_key(txid_of('e'), 1));
    OvKelvoOrdRow hidden_picture;
    hidden_picture.origin = op('h', 0);
    hidden_picture.type = "image/png";
    std::vector<OvKelvoOrdRow> rows = {token(op('h', 0)), spent, token(op('G', 0)), token(op('k', 0)),
                                       hidden_picture};
    ov_kelvo_lots_drop_gone(rows, {op('g', 0)});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].origin, op('k', 0));
    EXPECT_EQ(rows[1].origin, op('h', 0));  // not a token row: the gone check leaves it alone
}

}  // namespace
