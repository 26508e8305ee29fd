// The spend filter's sorting of picture rows before any request, and what the check outcomes
// leave in the rows and the run's dropped and unresolved sets.
#include "inventory/lots_spend.h"

#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "inventory_fixture.h"

namespace {

// An outpoint string "txid_vout" whose txid is 64 copies of one character.
std::string txid_of(char c) { return std::string(64, c); }
std::string op(char c, int vout) { return txid_of(c) + "_" + std::to_string(vout); }

// An image/png picture row at vout 0 of its txid, held at the given address.
OvKelvoOrdRow picture(char c, const std::string& address)
{
    OvKelvoOrdRow r;
    r.origin = op(c, 0);
    r.txid = txid_of(c);
    r.type = "image/png";
    r.address = address;
    return r;
}

// A fetch with only `txos_ok` set, which is enough for the filter to treat the address as
// answered.
OvKelvoIndexFetch answered(const std::string& address)
{
    OvKelvoIndexFetch f;
    f.address = address;
    f.txos_ok = true;
    return f;
}

std::vector<std::string> origins(const std::vector<OvKelvoOrdRow>& rows)
{
    std::vector<std::string> out;
    for (const OvKelvoOrdRow& r : rows) out.push_back(r.origin);
    return out;
}

// `hold` takes the recursive state lock when the fixture is built and releases it after TearDown,
// so every test runs under it. TearDown empties the global spent set so marks do not leak between
// tests. `own` appends an owned ordinal at vout 0 with the given created flag and address.
class LotsSpendTest : public InvDataTest {
protected:
    void TearDown() override
    {
        ov_kelvo_spent_set.clear();
        InvDataTest::TearDown();
    }
    void own(char c, bool created, const std::string& address)
    {
        LocalOrd o;
        o.origin = op(c, 0);
        o.created = created;
        o.address = address;
        ov_kelvo_owned_ords.push_back(o);
    }
    std::lock_guard<std::recursive_mutex> hold{ov_kelvo_state_lock};
};

// Image types, bare application/json, and text/plain with an Artwork or Certificate class count as
// pictures. Identity rows, bsv-20 tokens, and types with a prefix or parameter do not.
TEST(LotsSpend, PictureRows)
{
    struct Case { std::string type, art_class; bool identity, picture; };
    const std::vector<Case> cases = {
        {"image/png", "", false, true},      {"application/json", "", false, true},
        {"text/plain", "Artwork", false, true}, {"text/plain", "Certificate", false, true},
        {"image/png", "", true, false},      {"application/bsv-20", "", false, false},
        {"text/image/png", "", false, false}, {"application/json; x", "", false, false},
    };
    for (const Case& c : cases) {
        OvKelvoOrdRow r;
        r.type = c.type;
        r.art_class = c.art_class;
        r.identity = c.identity;
        EXPECT_EQ(ov_kelvo_is_picture_row(r), c.picture) << c.type << " " << c.art_class;
    }
}

// Only "1Change" was answered, and the listed keys hold just a's outpoint. So a stays (listed),
// the token stays, and b is dropped (unlisted at an answered address). The row without an address
// and the row with a short txid are queued for the explorer. Only the first of those two is marked
// for checking.
TEST_F(LotsSpendTest, NoReceiveAnswerDropsUnlistedAtAnsweredAddressAndAsksExplorerForTheRest)
{
    OvKelvoOrdRow listed = picture('a', "1Change");
    OvKelvoOrdRow token;
    token.origin = op('t', 0);
    token.amt = "5";
    OvKelvoOrdRow no_address = picture('c', "");
    OvKelvoOrdRow bad_txid = picture('d', "1Silent");
    bad_txid.txid = "short";
    std::vector<OvKelvoOrdRow> rows = {listed, picture('b', "1Change"), token, no_address, bad_txid};
    std::vector<OvKelvoSpendCheck> queued;
    OvKelvoLotsSeen seen;
    ov_kelvo_spend_filter_split(rows, queued, {answered("1Change")}, {"1Recv"},
                                {ov_kelvo_outpoint_key(txid_of('a'), 0)}, seen);
    EXPECT_EQ(origins(rows), (std::vector<std::string>{op('a', 0), op('t', 0)}));
    EXPECT_EQ(seen.dropped, std::set<std::string>{op('b', 0)});
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_TRUE(queued[0].explorer && queued[0].check);
    EXPECT_TRUE(queued[1].explorer);
    EXPECT_FALSE(queued[1].check);
}

// With the receive address answered, all five rows leave `rows` and go to the index queue. Only a
// is marked: b was not created, c is not owned, d is owned at another address, and e is in the
// spent set.
TEST_F(LotsSpendTest, ReceiveAnswerQueuesOnlyOwnUnspentInscriptionsForTheIndex)
{
    own('a', true, "1Recv");
    own('b', false, "1Recv");
    own('d', true, "1Elsewhere");
    own('e', true, "1Recv");
    ov_kelvo_spent_set.insert(ov_kelvo_outpoint_key(txid_of('e'), 0));
    std::vector<OvKelvoOrdRow> rows = {picture('a', "1Recv"), picture('b', "1Recv"), picture('c', "1Recv"),
                                       picture('d', "1Recv"), picture('e', "1Recv")};
    std::vector<OvKelvoSpendCheck> queued;
    OvKelvoLotsSeen seen;
    ov_kelvo_spend_filter_split(rows, queued, {answered("1Recv")}, {"1Recv"}, {}, seen);
    EXPECT_TRUE(rows.empty());
    ASSERT_EQ(queued.size(), 5u);
    const std::vector<bool> check = {true, false, false, false, false};
    for (size_t i = 0; i < queued.size(); ++i) {
        EXPECT_EQ(queued[i].check, check[i]) << i;
        EXPECT_FALSE(queued[i].explorer) << i;
    }
}

// Each initializer fills row, check and explorer in that order. Kept and unresolved rows are
// appended after the existing row in queue order, with their origins unchanged. The dropped and
// unresolved sets hold lower-cased origins, as 'B', 'C' and "ORIGIN_X" show. A row left to the
// explorer stays in the rows even when its check is false.
TEST_F(LotsSpendTest, OutcomesKeepDropOrLeaveUnresolved)
{
    OvKelvoOrdRow no_txid = picture('d', "");
    no_txid.txid.clear();
    no_txid.origin = "ORIGIN_X";
    std::vector<OvKelvoSpendCheck> queued = {
        {picture('a', ""), true, false},
        {picture('B', ""), false, false},
        {picture('C', ""), true, true},
        {no_txid, false, true},
    };
    std::vector<OvKelvoOrdRow> rows = {picture('z', "")};
    OvKelvoLotsSeen seen;
    ov_kelvo_spend_filter_apply(rows, queued, seen);
    EXPECT_EQ(origins(rows), (std::vector<std::string>{op('z', 0), op('a', 0), op('C', 0), "ORIGIN_X"}));
    EXPECT_EQ(seen.dropped, std::set<std::string>{op('b', 0)});
    EXPECT_EQ(seen.unresolved, (std::set<std::string>{op('c', 0), "origin_x"}));
}

}  // namespace
