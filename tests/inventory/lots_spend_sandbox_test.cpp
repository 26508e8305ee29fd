// The spend check worker against the sandbox chain: the index's txo lookup and the explorer's
// spent state decide, a failed lookup falls back to the explorer, and a row that does not
// qualify costs no request.
#include "base/settings.h"
#include "base/test_seams.h"
#include "chain/outpoint.h"
#include "inventory/lots_fetch.h"
#include "inventory/lots_gone.h"
#include "inventory/lots_spend.h"
#include "inventory/lots_token_rows.h"
#include "inventory_fixture.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Fixture helpers turn the sandbox's info document into outpoints and addresses, build spend
// checks from them, and count the requests the sandbox logged for the "onesat" service.
class LotsSpendSandboxTest : public InvSandboxTest {
protected:
    // Reads the sandbox "log" and counts the entries whose service is "onesat". A log without
    // "requests" counts as zero. Tests only compare a count taken before a call with one taken
    // after, so earlier traffic does not matter.
    size_t onesat_requests()
    {
        json out;
        std::string error;
        EXPECT_TRUE(ov_sandbox_get(sandbox, "log", out, error)) << error;
        size_t n = 0;
        for (const json& r : out.value("requests", json::array())) n += r.value("service", "") == "onesat";
        return n;
    }
    // Builds a queued check whose row has the outpoint as its origin plus the parsed txid and
    // vout. A parse failure fails the test, but the check is still returned.
    OvKelvoSpendCheck check_of(const std::string& outpoint, bool check, bool explorer)
    {
        OvKelvoSpendCheck c;
        c.row.origin = outpoint;
        EXPECT_TRUE(ov_kelvo_parse_outpoint(outpoint, c.row.txid, c.row.vout)) << outpoint;
        c.check = check;
        c.explorer = explorer;
        return c;
    }
    // These read fixed positions in the sandbox info; the json conversion throws if a path is
    // absent.
    std::string picture() const { return info["wallets"][0]["pictures"][0]["origins"][0]; }
    std::string owner() const { return info["certificates"][0]["address"]; }
    std::string spent_deploy() const { return info["tokens"][0]["id"]; }
};

TEST_F(LotsSpendSandboxTest, ServicesDecideTheOutcome)
{
    // After the worker runs, `check` tells whether the row is kept and `explorer` whether it is
    // still unresolved. For example, "index, owner not a receive address" passes "1NotOurs" as the
    // only receive address, so the unspent picture is dropped.
    struct Case { std::string name; std::string outpoint; bool check, explorer; std::string receive;
                  bool kept, unresolved; };
    const std::vector<Case> cases = {
        {"explorer, unspent", picture(), true, true, "", true, false},
        {"explorer, spent", spent_deploy(), true, true, "", false, false},
        {"index, unspent at a receive address", picture(), true, false, owner(), true, false},
        {"index, owner not a receive address", picture(), true, false, "1NotOurs", false, false},
        {"index, spent", spent_deploy(), true, false, owner(), false, false},
    };
    for (const Case& c : cases) {
        OvKelvoSpendCheck check = check_of(c.outpoint, c.check, c.explorer);
        // The receive list always has one element; in the explorer cases that element is an empty
        // string.
        ov_kelvo_spend_check_worker(check, {c.receive});
        EXPECT_EQ(check.check, c.kept) << c.name;
        EXPECT_EQ(check.explorer, c.unresolved) << c.name;
    }
}

TEST_F(LotsSpendSandboxTest, FanOutsAskEveryRowOnce)
{
    // The upper-cased copy names the same unspent outpoint, so it must not show up as gone. "not
    // an outpoint" must be skipped rather than reported.
    const std::string picture_upper = [&] {
        std::string s = picture();
        for (char& ch : s) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
        return s;
    }();
    EXPECT_EQ(ov_kelvo_lots_gone_check({picture(), picture_upper, spent_deploy(), "not an outpoint"}),
              std::set<std::string>{spent_deploy()});

    // Two rows go to the explorer and two to the index, one unspent and one spent on each path.
    // After the run, every row must have a verdict, so `explorer` is false on all four.
    std::vector<OvKelvoSpendCheck> queued = {check_of(picture(), true, true), check_of(spent_deploy(), true, true),
                                             check_of(picture(), true, false), check_of(spent_deploy(), true, false)};
    ov_kelvo_spend_checks_run(queued, {owner()});
    const std::vector<bool> kept = {true, false, true, false};
    for (size_t i = 0; i < queued.size(); ++i) {
        EXPECT_EQ(queued[i].check, kept[i]) << i;
        EXPECT_FALSE(queued[i].explorer) << i;
    }
}

TEST_F(LotsSpendSandboxTest, UnspentChecksSortKeysBySpentState)
{
    // Makes up to ten requests for the txid of 64 'e' characters return 500 with an empty body, so
    // that outpoint cannot be decided.
    fault({{"service", "woc"}, {"prefix", "/v1/bsv/main/tx/" + std::string(64, 'e')}, {"status", 500}, {"body", ""},
           {"count", 10}});
    std::set<std::string> spent;
    std::set<std::string> unknown;
    const std::string undecided = std::string(64, 'e') + "_0";
    // The spent deploy must land in `spent` and the faulted outpoint in `unknown`. The unspent
    // picture and the malformed string must land in neither set.
    ov_kelvo_lots_unspent_checks({picture(), spent_deploy(), "not an outpoint", undecided}, spent, unknown);
    EXPECT_EQ(spent, std::set<std::string>{spent_deploy()});
    EXPECT_EQ(unknown, std::set<std::string>{undecided});
}

TEST_F(LotsSpendSandboxTest, IndexFetchAsksBothListsOfEveryAddress)
{
    // Only the first address is a receive address. Both must still come back with the txo and
    // token lists answered, and the txo body must be a JSON array.
    std::vector<OvKelvoIndexFetch> records(2);
    records[0].address = owner();
    records[1].address = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";
    ov_kelvo_lots_index_fetch(records, {owner()});
    for (const OvKelvoIndexFetch& r : records) {
        EXPECT_TRUE(r.txos_ok) << r.address;
        EXPECT_TRUE(r.tokens_ok) << r.address;
        EXPECT_TRUE(json::parse(r.txos_body, nullptr, false).is_array()) << r.address;
    }
    EXPECT_FALSE(records[0].tokens.empty());
    std::set<std::string> tokens;
    // The tokens gathered from the fetched records must not include the spent deploy.
    EXPECT_TRUE(ov_kelvo_lots_index_tokens(records, tokens));
    EXPECT_FALSE(tokens.empty());
    EXPECT_EQ(tokens.count(spent_deploy()), 0u);
}

// One address is a path-like string and the other has an extra character appended. Both must fail
// before any "onesat" request is made, and both ok flags must stay false.
TEST_F(LotsSpendSandboxTest, AnAddressThatDoesNotDecodeIsNeverPutIntoAPath)
{
    const size_t before = onesat_requests();
    std::vector<OvKelvoIndexFetch> records(2);
    records[0].address = "../../bsv20/x";
    records[1].address = owner() + "x";
    ov_kelvo_lots_index_fetch(records, {});
    for (const OvKelvoIndexFetch& r : records) {
        EXPECT_FALSE(r.txos_ok) << r.address;
        EXPECT_FALSE(r.tokens_ok) << r.address;
    }
    EXPECT_EQ(onesat_requests(), before);
}

// The index row is not marked for checking. The explorer row has an unusable txid. Neither may
// send a request: the explorer row stays unresolved and not kept.
TEST_F(LotsSpendSandboxTest, UnqualifiedRowsCostNoRequest)
{
    const size_t before = onesat_requests();
    OvKelvoSpendCheck index = check_of(picture(), false, false);
    ov_kelvo_spend_check_worker(index, {owner()});
    OvKelvoSpendCheck explorer = check_of(picture(), false, true);
    explorer.row.txid = "short";
    ov_kelvo_spend_check_worker(explorer, {});
    EXPECT_FALSE(index.check);
    EXPECT_TRUE(explorer.explorer);
    EXPECT_FALSE(explorer.check);
    EXPECT_EQ(onesat_requests(), before);
}

TEST_F(LotsSpendSandboxTest, FailedLookupFallsBackToTheExplorerAndABadBodyDrops)
{
    // The fault fires once, so only the first txos lookup fails with 500. The worker then falls
    // back to the explorer, which finds the picture unspent and keeps it.
    fault({{"service", "onesat"}, {"prefix", "/api/txos/"}, {"status", 500}, {"body", ""}, {"count", 1}});
    OvKelvoSpendCheck failed = check_of(picture(), true, false);
    ov_kelvo_spend_check_worker(failed, {owner()});
    EXPECT_TRUE(failed.check);

    // A 200 answer whose body does not parse drops the row instead of falling back.
    fault({{"service", "onesat"}, {"prefix", "/api/txos/"}, {"status", 200}, {"body", "{not json"}, {"count", 1}});
    OvKelvoSpendCheck bad = check_of(picture(), true, false);
    ov_kelvo_spend_check_worker(bad, {owner()});
    EXPECT_FALSE(bad.check);

    // A parsable array whose element is not an object leaves the row kept.
    fault({{"service", "onesat"}, {"prefix", "/api/txos/"}, {"status", 200}, {"body", "[1]"}, {"count", 1}});
    OvKelvoSpendCheck odd = check_of(picture(), true, false);
    ov_kelvo_spend_check_worker(odd, {owner()});
    EXPECT_TRUE(odd.check);
}

}  // namespace
