// The spend verdict of every lot: what leaves or stays without a request, what is asked about,
// how the answers are applied, and the two services deciding on the sandbox chain.
#include "base/settings.h"
#include "base/test_seams.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "inventory/lots_verdict.h"
#include "inventory_fixture.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Tests the spend verdict of lots in three stages. First, ov_kelvo_verdict_split settles some lots
// at once: lots found in the listed sets stay, lots found in the spent set or the gone list are
// dropped, and the remaining lots are queued as checks. Second, ov_kelvo_verdict_apply merges the
// answered checks back into the rows. Third, the sandbox test runs ov_kelvo_verdict_checks_run
// against real services. The helpers build rows whose origin is a 64-character txid of one
// repeated letter, an underscore and the vout, and the fixture clears the shared spent set on
// teardown.
std::string txid_of(char c) { return std::string(64, c); }

// The origin is txid + "_" + vout, so lot('a', 0) gives 64 'a' characters followed by "_0"; the
// type defaults to image/png.
OvKelvoOrdRow lot(char c, int vout, const std::string& type = "image/png")
{
    OvKelvoOrdRow r;
    r.txid = txid_of(c);
    r.vout = vout;
    r.origin = r.txid + "_" + std::to_string(vout);
    r.type = type;
    return r;
}

// Keeps row order, so comparing the result checks which lots stayed and also their order.
std::vector<std::string> origins(const std::vector<OvKelvoOrdRow>& rows)
{
    std::vector<std::string> out;
    for (const OvKelvoOrdRow& r : rows) out.push_back(r.origin);
    return out;
}

class LotsVerdictTest : public InvDataTest {
protected:
    // The spent set is global state guarded by ov_kelvo_state_lock, so it is emptied under that
    // lock; otherwise a spent mark added here would still be present in later tests.
    void TearDown() override
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_spent_set.clear();
        InvDataTest::TearDown();
    }
};

TEST_F(LotsVerdictTest, WhatIsSettledWithoutARequest)
{
    // Each lot is built to reach one path: listed by txo key, listed as a token outpoint, already
    // in the spent set, named in the gone list, owned-only, a certificate typed application/json,
    // and an origin that is not an outpoint.
    OvKelvoOrdRow listed_txo = lot('a', 0), listed_token = lot('b', 1, "application/bsv-20"),
                  spent_here = lot('c', 0), gone = lot('d', 2, "text/plain"), local = lot('e', 0, "local"),
                  cert = lot('f', 0, "application/json"), no_outpoint;
    no_outpoint.origin = "not an outpoint";
    no_outpoint.type = "local";
    local.txid.clear();  // an owned-only lot known by its origin alone is still asked about
    OvKelvoListed listed;
    // The txo lot is matched through its outpoint key, while the token lot is matched through its
    // plain origin string.
    listed.txo_keys = {ov_kelvo_outpoint_key(listed_txo.txid, 0)};
    listed.token_outpoints = {listed_token.origin};
    std::vector<OvKelvoOrdRow> rows = {listed_txo, listed_token, spent_here, gone, local, cert, no_outpoint};
    std::vector<OvKelvoLotCheck> queued;
    OvKelvoLotsSeen seen;
    std::set<std::string> spent;
    {
        // The split reads ov_kelvo_spent_set, so the spent mark is inserted and the split is
        // called under the same lock.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_spent_set.insert(ov_kelvo_outpoint_key(spent_here.txid, 0));
        // The gone list is passed in upper case, so dropping `gone` shows that the gone match
        // ignores case.
        std::string upper = gone.origin;
        for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        ov_kelvo_verdict_split(rows, queued, listed, {upper}, seen, spent);
    }
    // The two listed lots and the unparseable origin remain, in their original order; the spent
    // and gone lots are removed, and the local and certificate lots leave rows for the queue.
    EXPECT_EQ(origins(rows), (std::vector<std::string>{listed_txo.origin, listed_token.origin, "not an outpoint"}));
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].row.origin, local.origin);
    // Because its txid was cleared, the queued check takes its txid from the first 64 characters
    // of the origin.
    EXPECT_EQ(queued[0].txid, local.origin.substr(0, 64));
    EXPECT_EQ(queued[1].row.origin, cert.origin);
    // Both a spent-set hit and a gone-list hit are reported by origin, both in `spent` and in
    // seen.dropped.
    EXPECT_EQ(spent, (std::set<std::string>{spent_here.origin, gone.origin}));
    EXPECT_TRUE(seen.dropped.count(spent_here.origin) && seen.dropped.count(gone.origin));
}

TEST_F(LotsVerdictTest, AnswersDecideWhatStays)
{
    // Three checks: lot('a', 0) is spent, lot('b', 1) is unspent and lot('c', 2) is undecided.
    std::vector<OvKelvoLotCheck> queued(3);
    const int verdicts[] = {OV_VERDICT_SPENT, OV_VERDICT_UNSPENT, OV_VERDICT_UNDECIDED};
    for (int i = 0; i < 3; ++i) {
        queued[i].row = lot(static_cast<char>('a' + i), i);
        queued[i].txid = queued[i].row.txid;
        queued[i].vout = i;
        queued[i].verdict = verdicts[i];
    }
    // rows already holds lot('z', 0), which shows that the answers are appended after existing
    // rows instead of replacing them.
    std::vector<OvKelvoOrdRow> rows = {lot('z', 0)};
    OvKelvoLotsSeen seen;
    std::set<std::string> spent;
    ov_kelvo_verdict_apply(rows, queued, seen, spent);
    // The spent lot 'a' is left out, and 'b' and 'c' follow 'z' in queue order; an undecided lot
    // stays in rows.
    EXPECT_EQ(origins(rows), (std::vector<std::string>{lot('z', 0).origin, lot('b', 1).origin, lot('c', 2).origin}));
    EXPECT_EQ(spent, std::set<std::string>{lot('a', 0).origin});
    EXPECT_EQ(seen.dropped, std::set<std::string>{lot('a', 0).origin});
    // The undecided lot is kept but is also recorded as unresolved, and only the spent one is
    // recorded as dropped.
    EXPECT_EQ(seen.unresolved, std::set<std::string>{lot('c', 2).origin});
}

class LotsVerdictSandboxTest : public InvSandboxTest {
protected:
    // If the outpoint fails to parse, the test is marked failed with the outpoint in the message,
    // but the check is still returned.
    OvKelvoLotCheck check_of(const std::string& outpoint)
    {
        OvKelvoLotCheck c;
        c.row.origin = outpoint;
        EXPECT_TRUE(ov_kelvo_parse_outpoint(outpoint, c.txid, c.vout)) << outpoint;
        return c;
    }
};

TEST_F(LotsVerdictSandboxTest, TheIndexFirstTheExplorerWhenItCannotTell)
{
    // `picture` is the first origin of the first wallet's first picture, and `spent_deploy` is the
    // first token's id; the cases expect the first to be unspent and the second to be spent.
    const std::string picture = info["wallets"][0]["pictures"][0]["origins"][0];
    const std::string spent_deploy = info["tokens"][0]["id"];
    // Each fault makes one service answer 500, up to 1000 times, which is enough for every request
    // in a case; the index fault is limited to paths under /api/txos/.
    const json index_down = {{"service", "onesat"}, {"prefix", "/api/txos/"}, {"status", 500}, {"count", 1000}};
    const json explorer_down = {{"service", "woc"}, {"status", 500}, {"count", 1000}};
    struct Case { std::string what; std::string outpoint; std::vector<json> faults; int verdict; };
    // With the index up, it alone decides; with only the index down, the explorer decides; with
    // both down, the verdict stays undecided.
    const std::vector<Case> cases = {
        {"index: unspent", picture, {}, OV_VERDICT_UNSPENT},
        {"index: spent", spent_deploy, {}, OV_VERDICT_SPENT},
        {"explorer: unspent", picture, {index_down}, OV_VERDICT_UNSPENT},
        {"explorer: spent", spent_deploy, {index_down}, OV_VERDICT_SPENT},
        {"neither can tell", picture, {index_down, explorer_down}, OV_VERDICT_UNDECIDED},
    };
    for (const Case& c : cases) {
        json out;
        std::string error;
        ASSERT_TRUE(ov_sandbox_post(sandbox, "reset", json{{"scenario", "inventory"}}, out, error)) << error;
        // Chain caches are cleared after each scenario reset, so an answer cached in an earlier
        // case cannot decide this one.
        ov_kelvo_chain_caches_reset_for_test();
        for (const json& f : c.faults) fault(f);
        std::vector<OvKelvoLotCheck> queued = {check_of(c.outpoint)};
        ov_kelvo_verdict_checks_run(queued);
        EXPECT_EQ(queued[0].verdict, c.verdict) << c.what;
    }
}

}  // namespace
