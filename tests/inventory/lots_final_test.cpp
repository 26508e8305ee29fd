// The end of a lots run: stubs dropped and hidden, one row per output, the snapshot the next
// run starts from, and the per-token balance rows.
#include "inventory/lots_final.h"

#include "inventory_fixture.h"

namespace {

std::string txid_of(char c) { return std::string(64, c); }
std::string op(char c, int vout) { return txid_of(c) + "_" + std::to_string(vout); }

// Upper-case copy, used to check that keys are matched case-insensitively.
std::string upper_copy(std::string s)
{
    for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// A BSV-20 row at height 100. An empty token id and amount makes it a stub candidate.
OvKelvoOrdRow token_row(const std::string& origin, const std::string& token_id, const std::string& amt)
{
    OvKelvoOrdRow r;
    r.origin = origin;
    r.token_id = token_id;
    r.amt = amt;
    r.type = "application/bsv-20";
    r.height = 100;
    return r;
}

// A picture row whose txid and vout agree with its origin, so it has an output key.
OvKelvoOrdRow picture_row(char c, int vout)
{
    OvKelvoOrdRow r;
    r.origin = op(c, vout);
    r.txid = txid_of(c);
    r.vout = vout;
    r.type = "image/png";
    return r;
}

std::vector<std::string> origins(const std::vector<OvKelvoOrdRow>& rows)
{
    std::vector<std::string> out;
    for (const OvKelvoOrdRow& r : rows) out.push_back(r.origin);
    return out;
}

std::set<std::string> as_set(const std::vector<std::string>& v) { return {v.begin(), v.end()}; }

class LotsFinalTest : public InvDataTest {
protected:
    // Returns the stored entry so a test can set flags on it directly. The reference is invalid
    // after the next push_back.
    LocalOrd& own(const std::string& origin)
    {
        LocalOrd r;
        r.origin = origin;
        ov_kelvo_owned_ords.push_back(r);
        return ov_kelvo_owned_ords.back();
    }
    std::lock_guard<std::recursive_mutex> hold{ov_kelvo_state_lock};
};

// Per the table, empty, all-capital and lower-case alphanumeric names mark a ticker stub. Such a
// stub is dropped and its owned entry hidden, and the call returns true. A name with a space, or
// "TOOLONG7", keeps the row and leaves the entry visible.
TEST_F(LotsFinalTest, TickerStubIsDroppedAndHiddenNamedStubStays)
{
    struct Case { std::string name; bool kept; bool hidden; };
    const std::vector<Case> cases = {
        {"", false, true},
        {"PEPE", false, true},
        {"abc123", false, true},
        {"Pepe Frog", true, false},
        {"TOOLONG7", true, false},
    };
    for (const Case& c : cases) {
        ov_kelvo_owned_ords.clear();
        own(op('a', 0));
        OvKelvoOrdRow stub = token_row(op('a', 0), "", "");
        stub.name = c.name;
        std::vector<OvKelvoOrdRow> rows = {stub, picture_row('b', 1)};
        EXPECT_EQ(ov_kelvo_lots_drop_stubs(rows), c.hidden) << c.name;
        EXPECT_EQ(rows.size(), c.kept ? 2u : 1u) << c.name;
        EXPECT_EQ(ov_kelvo_owned_ords[0].hidden, c.hidden) << c.name;
    }
}

// Both stubs are removed, but neither newly hides an owned entry: a_0 was already hidden and c_0
// is not owned. So the result is false.
TEST_F(LotsFinalTest, StubOfAlreadyHiddenOrUnownedEntryReportsNoChange)
{
    own(op('a', 0)).hidden = true;
    std::vector<OvKelvoOrdRow> rows = {token_row(op('a', 0), "", ""), token_row(op('c', 0), "", "")};
    EXPECT_FALSE(ov_kelvo_lots_drop_stubs(rows));
    EXPECT_TRUE(rows.empty());
}

// The A_2 row shares the a_2 row's txid and vout case-insensitively, so it is dropped despite its
// different origin, and the first row's name survives. Nothing is hidden, so the result is false.
TEST_F(LotsFinalTest, SecondRowOfOneOutputIsDropped)
{
    OvKelvoOrdRow first = picture_row('a', 2);
    first.name = "first";
    OvKelvoOrdRow second = picture_row('A', 2);  // upper-case txid, same output
    second.origin = "another origin";
    OvKelvoOrdRow keyless;
    OvKelvoOrdRow keyless2;
    std::vector<OvKelvoOrdRow> rows = {first, second, keyless, keyless2, picture_row('a', 3)};
    EXPECT_FALSE(ov_kelvo_lots_drop_stubs(rows));
    ASSERT_EQ(rows.size(), 4u);  // rows without a key are never reduced
    EXPECT_EQ(rows[0].name, "first");
    EXPECT_EQ(rows[3].origin, op('a', 3));
}

// Unresolved b_0 and unknown-status c_0 stay out of the lots, and b's txid is not recorded. The
// repeated a_0 gives one lot. Token ids are the passed 6_0 followed by 7_0 from the rows. Txids
// are the loaded 9 plus a, 8 and e from rows that carry a txid; tok has none.
TEST(LotsFinal, SnapshotKeepsDecidedLotsAndOldTxids)
{
    OrdSnapshot loaded;
    loaded.txids = {txid_of('9')};
    loaded.gone = {upper_copy(op('d', 0)), op('e', 0), "short_0"};
    OvKelvoLotsSeen seen;
    seen.unresolved = {op('b', 0)};
    seen.unknown_status = {op('c', 0)};
    seen.dropped = {op('f', 1)};

    OvKelvoOrdRow tok = token_row(op('c', 0), op('7', 0), "5");
    OvKelvoOrdRow tok2 = token_row(op('8', 0), op('7', 0), "5");
    tok2.txid = txid_of('8');
    OvKelvoOrdRow moved = picture_row('e', 1);
    moved.origin = op('e', 0);  // inscribed at e_0, now held at e_1
    const std::vector<OvKelvoOrdRow> rows = {picture_row('a', 0), picture_row('a', 0), picture_row('b', 0), tok, tok2,
                                             moved};
    // The second argument supplies token ids that join those read from the rows.
    const OrdSnapshot snap = ov_kelvo_lots_build_snapshot(rows, {op('6', 0)}, loaded, seen);

    EXPECT_EQ(snap.token_ids, (std::vector<std::string>{op('6', 0), op('7', 0)}));
    EXPECT_EQ(as_set(snap.txids), (std::set<std::string>{txid_of('9'), txid_of('a'), txid_of('8'), txid_of('e')}));
    std::vector<std::string> lot_origins;
    for (const LocalOrd& l : snap.lots) lot_origins.push_back(l.origin);
    EXPECT_EQ(lot_origins, (std::vector<std::string>{op('a', 0), op('8', 0), op('e', 0)}));
    EXPECT_TRUE(snap.lots[0].amt.empty());
    EXPECT_EQ(snap.lots[0].type, "image/png");
    // d_0 from the loaded list (lower-cased), f_1 dropped by this run; e_0 is still held.
    EXPECT_EQ(as_set(snap.gone), (std::set<std::string>{op('d', 0), op('f', 1)}));
}

// A loaded gone entry for a row that is still unresolved carries over unchanged, and the row gives
// no lot.
TEST(LotsFinal, UnresolvedRowKeepsItsGoneEntry)
{
    OrdSnapshot loaded;
    loaded.gone = {op('b', 0)};
    OvKelvoLotsSeen seen;
    seen.unresolved = {op('b', 0)};
    const OrdSnapshot snap = ov_kelvo_lots_build_snapshot({picture_row('b', 0)}, {}, loaded, seen);
    EXPECT_TRUE(snap.lots.empty());
    EXPECT_EQ(snap.gone, std::vector<std::string>{op('b', 0)});
}

// A "local" row gives no snapshot lot, yet its txid still joins the txids.
TEST(LotsFinal, OwnedOnlyLotStaysOutOfTheSnapshotLotsButKeepsItsTxid)
{
    OvKelvoOrdRow local = picture_row('b', 2);
    local.type = "local";
    const OrdSnapshot snap = ov_kelvo_lots_build_snapshot({picture_row('a', 0), local}, {}, OrdSnapshot{}, {});
    ASSERT_EQ(snap.lots.size(), 1u);
    EXPECT_EQ(snap.lots[0].origin, op('a', 0));
    EXPECT_EQ(as_set(snap.txids), (std::set<std::string>{txid_of('a'), txid_of('b')}));
}

// The b_0 row has no amount, and its token id, compared case-insensitively, also has the a_0 row
// with amount 5, so b_0 goes. The two bare rows of token 6_0 both lack amounts and both stay. The
// picture row is untouched.
TEST(LotsFinal, AmountlessRowGoesOnlyWhenItsTokenHasAnAmount)
{
    const std::string held = op('7', 0);
    const std::string bare = op('6', 0);
    std::vector<OvKelvoOrdRow> rows = {token_row(op('a', 0), held, "5"), token_row(op('b', 0), upper_copy(held), ""),
                                       token_row(op('c', 0), bare, ""), token_row(op('d', 0), bare, ""),
                                       picture_row('e', 0)};
    ov_kelvo_lots_drop_amountless(rows);
    EXPECT_EQ(origins(rows), (std::vector<std::string>{op('a', 0), op('c', 0), op('d', 0), op('e', 0)}));
}

// With an empty index set no member is excluded. The a, b and d rows of token 7_0 merge into the
// first row's position: 10+5+5 gives 20, and the upper-case repeat of a_0 counts once. Origin and
// txid come from the first member, while name, named and height 0 come from the named member. The
// other token gets its own one-member row, and the picture row keeps empty outpoint lists.
TEST(LotsFinal, MergeSumsOneTokenIntoOneRow)
{
    const std::string id = op('7', 0);
    OvKelvoOrdRow a = token_row(op('a', 0), id, "10");
    a.txid = txid_of('a');
    OvKelvoOrdRow b = token_row(op('b', 1), id, "5");
    b.name = "Seven";
    b.height = 0;
    b.named = true;
    OvKelvoOrdRow other = token_row(op('c', 0), op('8', 0), "3");
    OvKelvoOrdRow c = token_row(op('d', 2), id, "5");
    OvKelvoOrdRow dup = token_row(upper_copy(op('a', 0)), id, "10");  // same member again
    std::vector<OvKelvoOrdRow> rows = {a, b, other, picture_row('e', 0), c, dup};
    ov_kelvo_lots_merge_tokens(rows, {});

    ASSERT_EQ(rows.size(), 3u);
    const OvKelvoOrdRow& m = rows[0];
    EXPECT_EQ(m.amt, "20");
    EXPECT_EQ(m.outpoints, (std::vector<std::string>{op('a', 0), op('b', 1), op('d', 2)}));
    EXPECT_EQ(m.outpoint_amts, (std::vector<std::string>{"10", "5", "5"}));
    EXPECT_EQ(m.origin, op('a', 0));
    EXPECT_EQ(m.txid, txid_of('a'));
    EXPECT_EQ(m.name, "Seven");
    EXPECT_TRUE(m.named);
    EXPECT_EQ(m.height, 0);
    EXPECT_EQ(rows[1].amt, "3");
    EXPECT_EQ(rows[1].outpoints, std::vector<std::string>{op('c', 0)});
    EXPECT_EQ(rows[2].origin, op('e', 0));
    EXPECT_TRUE(rows[2].outpoints.empty());
    EXPECT_TRUE(rows[2].outpoint_amts.empty());
}

// The deploy outpoint 7_0 is missing from a non-empty index set, so it is skipped. The balance is
// 5+2=7, and origin, txid and vout pass to a_3, the next member.
TEST(LotsFinal, ASkippedDeployOutpointHandsTheBalanceItsNameToTheNextMember)
{
    const std::string id = op('7', 0);
    OvKelvoOrdRow deploy = token_row(id, id, "100");
    deploy.txid = txid_of('7');
    OvKelvoOrdRow next = token_row(op('a', 3), id, "5");
    next.txid = txid_of('a');
    next.vout = 3;
    OvKelvoOrdRow last = token_row(op('b', 1), id, "2");
    last.txid = txid_of('b');
    last.vout = 1;
    std::vector<OvKelvoOrdRow> rows = {deploy, next, last};
    ov_kelvo_lots_merge_tokens(rows, {op('a', 3), op('b', 1)});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].amt, "7");
    EXPECT_EQ(rows[0].outpoints, (std::vector<std::string>{op('a', 3), op('b', 1)}));
    EXPECT_EQ(rows[0].outpoint_amts, (std::vector<std::string>{"5", "2"}));
    EXPECT_EQ(rows[0].origin, op('a', 3));
    EXPECT_EQ(rows[0].txid, txid_of('a'));
    EXPECT_EQ(rows[0].vout, 3);
}

// Case by case: an index set without 7_0 drops the deploy and leaves 5 with one member. An index
// set with 7_0 keeps it, giving 100+5=105. An empty set drops nothing, giving 105. A deploy that
// is the only member stays at 100 despite the index set. Origin always equals the first outpoint.
TEST(LotsFinal, SpentDeployOutpointLeavesTheBalance)
{
    const std::string id = op('7', 0);
    struct Case { std::vector<OvKelvoOrdRow> rows; std::set<std::string> index; std::string amt; size_t members; };
    const std::vector<Case> cases = {
        {{token_row(id, id, "100"), token_row(op('a', 0), id, "5")}, {op('a', 0)}, "5", 1},
        {{token_row(id, id, "100"), token_row(op('a', 0), id, "5")}, {op('a', 0), id}, "105", 2},
        {{token_row(id, id, "100"), token_row(op('a', 0), id, "5")}, {}, "105", 2},
        {{token_row(upper_copy(id), id, "100")}, {op('a', 0)}, "100", 1},
    };
    // Copied by value because the merge rewrites the rows.
    for (Case c : cases) {
        ov_kelvo_lots_merge_tokens(c.rows, c.index);
        ASSERT_EQ(c.rows.size(), 1u);
        EXPECT_EQ(c.rows[0].amt, c.amt);
        EXPECT_EQ(c.rows[0].outpoints.size(), c.members);
        EXPECT_EQ(c.rows[0].origin, c.rows[0].outpoints.front());
    }
}

}  // namespace
