// The parallel-for, the explorer transaction cache (kept across runs only when confirmed and
// its raw bytes match) and the spent-status codes with their caching, judged by the fake's
// request log.
#include "inventory/explorer.h"
#include "inventory/parallel_for.h"

#include "inventory/test_seams.h"
#include "inventory_fixture.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using nlohmann::json;

// g_starts counts threads the gate let start; g_allowed caps them.
std::atomic<int> g_starts{0};
std::atomic<int> g_allowed{1000};
// Thread-start hook: refuses once g_allowed starts have been granted, otherwise counts one and
// allows it.
bool gate(size_t)
{
    if (g_starts.load() >= g_allowed.load()) return false;
    ++g_starts;
    return true;
}

// Resets both counters and installs gate for one case, removing it in the destructor so later code
// starts threads without it.
struct GateScope {
    explicit GateScope(int allowed)
    {
        g_starts = 0;
        g_allowed = allowed;
        ov_kelvo_parallel_for_set_thread_start_for_test(gate);
    }
    ~GateScope() { ov_kelvo_parallel_for_set_thread_start_for_test(nullptr); }
};

// An n of 0 or 1, or a k of 0 or 1, runs every index in order on the caller and never asks the
// gate for a thread.
TEST(ParallelFor, SmallRangesRunInOrderOnTheCallingThread)
{
    struct Case { uint64_t n; uint32_t k; };
    for (const Case& c : std::vector<Case>{{0, 6}, {1, 6}, {5, 1}, {5, 0}}) {
        GateScope scope(1000);
        std::vector<uint64_t> seen;
        std::set<std::thread::id> threads;
        ov_kelvo_parallel_for(c.n, c.k, [&](uint64_t i) {
            seen.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
        std::vector<uint64_t> want(c.n);
        for (uint64_t i = 0; i < c.n; ++i) want[i] = i;
        EXPECT_EQ(seen, want) << "n " << c.n << " k " << c.k;
        // For n 0 the set is empty; otherwise the only thread seen is the caller.
        EXPECT_TRUE(threads.empty() || (threads.size() == 1 && *threads.begin() == std::this_thread::get_id()));
        EXPECT_EQ(g_starts.load(), 0);
    }
}

TEST(ParallelFor, StartsMinOfNAndKThreadsAndRunsEachIndexOnce)
{
    struct Case { uint64_t n; uint32_t k; int allowed; int starts; };
    // Starts are min(n, k) when allowed (3 for n 3 and k 6, 6 for n 1000), 2 when refusals cap
    // them, and 0 when none are allowed. Each case still runs every index exactly once.
    const std::vector<Case> cases = {{3, 6, 1000, 3}, {1000, 6, 1000, 6}, {1000, 6, 2, 2}, {50, 4, 0, 0}};
    for (const Case& c : cases) {
        GateScope scope(c.allowed);
        // Atomics, since the callback runs on several threads at once.
        std::vector<std::atomic<int>> calls(c.n);
        ov_kelvo_parallel_for(c.n, c.k, [&](uint64_t i) {
            ++calls[i];
            // Indexes 3, 10, 17 and so on throw; the count check below shows an escaping error
            // neither stops the other indexes nor repeats one.
            if (i % 7 == 3) throw std::runtime_error("a callback that lets an error out");
        });
        EXPECT_EQ(g_starts.load(), c.starts) << "n " << c.n;
        for (uint64_t i = 0; i < c.n; ++i) EXPECT_EQ(calls[i].load(), 1) << "index " << i << " n " << c.n;
    }
}

// One vout entry as the explorer writes it, with the value in coins (satoshis / 1e8).
json out_json(const TxOutput& o, int n)
{
    return json{{"value", static_cast<double>(o.satoshis) / 1e8}, {"n", n},
                {"scriptPubKey", {{"hex", ov_kelvo_hex_encode(o.locking_script)}}}};
}

class ExplorerTest : public InvFakeTest {
protected:
    // The explorer's JSON of a raw transaction, with confirmations when given.
    json tx_json(const InvRawTx& tx, int confirmations)
    {
        // vout is built from the parsed raw bytes, so an unedited doc agrees with tx.hex;
        // confirmations appear only when positive.
        std::vector<TxInput> ins;
        std::vector<TxOutput> outs;
        EXPECT_TRUE(ov_kelvo_parse_tx(tx.raw, ins, outs));
        json vout = json::array();
        for (size_t i = 0; i < outs.size(); ++i) vout.push_back(out_json(outs[i], static_cast<int>(i)));
        json doc = {{"txid", tx.txid}, {"vout", vout}};
        if (confirmations > 0) doc["confirmations"] = confirmations;
        return doc;
    }
    void serve(const InvRawTx& tx, const json& doc, const std::string& hex)
    {
        fake.set_default(ov_fake_route("GET", woc("/tx/" + tx.txid)), ov_fake_json(doc));
        fake.set_default(ov_fake_route("GET", woc("/tx/" + tx.txid + "/hex")), ov_fake_text(200, hex));
    }
    // Requests made by two fetches with a new lots run between them.
    size_t requests_over_two_runs(const std::string& txid)
    {
        // Two fetches in one run, then one after clearing the chain caches. The count of base-path
        // requests is 1 when the transaction was kept across runs and 2 when it was fetched again.
        fake.clear_log();
        json out;
        EXPECT_TRUE(ov_kelvo_fetch_tx_json(txid, out));
        EXPECT_TRUE(ov_kelvo_fetch_tx_json(txid, out));
        ov_kelvo_clear_chain_caches();
        EXPECT_TRUE(ov_kelvo_fetch_tx_json(txid, out));
        EXPECT_EQ(out["txid"], txid);
        const std::vector<OvFakeRequest> log = fake.requests();
        const std::string path = woc("/tx/" + txid);
        return std::count_if(log.begin(), log.end(), [&](const OvFakeRequest& r) { return r.path == path; });
    }
};

TEST_F(ExplorerTest, KeepsOnlyConfirmedTransactionsWhoseBytesMatch)
{
    const InvRawTx a = inv_raw_tx({inv_p2pkh(inv_hash(1))}, 1), b = inv_raw_tx({inv_p2pkh(inv_hash(2))}, 2);
    struct Case { const char* what; InvRawTx tx; json doc; std::string hex; size_t fetches; };
    json wrong_outputs = tx_json(a, 2);
    wrong_outputs["vout"][0]["value"] = 0.5;
    const InvRawTx c = inv_raw_tx({inv_p2pkh(inv_hash(3))}, 3);
    json c_wrong = tx_json(c, 2);
    c_wrong["vout"][0]["value"] = 0.5;
    const InvRawTx d = inv_raw_tx({inv_p2pkh(inv_hash(4))}, 4), e = inv_raw_tx({inv_p2pkh(inv_hash(5))}, 5);
    // Only a has confirmations and matching hex (the trailing newline is tolerated), so only a is
    // kept. b has no confirmations, c's JSON value 0.5 differs from its raw output, and d is
    // served e's hex.
    const std::vector<Case> cases = {
        {"confirmed and matching", a, tx_json(a, 2), a.hex + "\n", 1},
        {"unconfirmed", b, tx_json(b, 0), b.hex, 2},
        {"outputs differ from the JSON", c, c_wrong, c.hex, 2},
        {"raw bytes of another transaction", d, tx_json(d, 5), e.hex, 2},
    };
    for (const Case& k : cases) {
        serve(k.tx, k.doc, k.hex);
        EXPECT_EQ(requests_over_two_runs(k.tx.txid), k.fetches) << k.what;
    }
}

TEST_F(ExplorerTest, AnswerThatIsNoObjectIsAskedAgainAndBadTxidNeverAsked)
{
    const std::string txid = std::string(64, 'd');
    // The first answer is a JSON array: the fetch fails, out stays unchanged and nothing is
    // cached. The queued object is fetched next, and the third call is served from memory, two
    // requests in all.
    fake.queue(ov_fake_route("GET", woc("/tx/" + txid)), ov_fake_text(200, "[1,2]"));
    fake.queue(ov_fake_route("GET", woc("/tx/" + txid)), ov_fake_json(json{{"txid", txid}, {"vout", json::array()}}));
    json out = "untouched";
    EXPECT_FALSE(ov_kelvo_fetch_tx_json(txid, out));
    EXPECT_EQ(out, "untouched");
    EXPECT_TRUE(ov_kelvo_fetch_tx_json(txid, out));
    EXPECT_TRUE(ov_kelvo_fetch_tx_json(txid, out));
    EXPECT_EQ(fake.requests().size(), 2u);
    // A 63-character txid, a path suffix and a relative path are refused with no request.
    for (const std::string& bad : {txid.substr(1), txid + "/hex", std::string("../") + txid.substr(3)})
        EXPECT_FALSE(ov_kelvo_fetch_tx_json(bad, out));
    EXPECT_EQ(fake.requests().size(), 2u);
}

TEST_F(ExplorerTest, SpentStatusCodesAndWhatIsCached)
{
    const InvRawTx known = inv_raw_tx({inv_p2pkh(inv_hash(6))}, 6);
    const std::string txid = known.txid, spender = std::string(64, 'b');
    struct Case {
        const char* what;
        OvFakeAnswer spent;
        OvFakeAnswer hex;  // the known-transaction probe after a refusal
        int code;
        bool cached;
    };
    // A named spender is spent. A 404, a spender equal to the asked txid, a 63-character or
    // non-hex spender, or non-JSON mean no spender. A 400 is settled by the hex probe: unknown on
    // 404, undecided when known. A dropped connection is undecided, and only OV_SPENT and
    // OV_TX_UNKNOWN are cached.
    const std::vector<Case> cases = {
        {"spender named", ov_fake_json(json{{"txid", spender}, {"vin", 0}}), {}, OV_SPENT, true},
        {"404 without txid", ov_fake_text(404, "not spent"), {}, OV_NO_SPENDER, false},
        {"spender is the asked txid", ov_fake_json(json{{"txid", txid}}), {}, OV_NO_SPENDER, false},
        {"63 characters", ov_fake_json(json{{"txid", spender.substr(1)}}), {}, OV_NO_SPENDER, false},
        {"not hex", ov_fake_json(json{{"txid", spender.substr(1) + "g"}}), {}, OV_NO_SPENDER, false},
        {"not json", ov_fake_text(200, "<html>"), {}, OV_NO_SPENDER, false},
        {"400, transaction unknown", ov_fake_text(400, "bad"), ov_fake_text(404, "unknown"), OV_TX_UNKNOWN, true},
        {"400, transaction known", ov_fake_text(400, "bad"), ov_fake_text(200, known.hex), OV_UNDECIDED,
         false},
        {"dropped connection", [] { OvFakeAnswer a; a.drop = true; return a; }(), {}, OV_UNDECIDED, false},
    };
    for (const Case& c : cases) {
        fake.clear_routes();
        ov_kelvo_clear_chain_caches();
        fake.set_default(ov_fake_route("GET", woc("/tx/" + txid + "/0/spent")), c.spent);
        fake.set_default(ov_fake_route("GET", woc("/tx/" + txid + "/hex")), c.hex);
        fake.set_default(ov_fake_route("GET", woc("/tx/" + txid)), ov_fake_text(404, "unknown"));
        // Preset so the check below proves who is cleared unless the output is spent.
        std::string who = "stale";
        EXPECT_EQ(ov_kelvo_spent_status(txid, 0, who), c.code) << c.what;
        EXPECT_EQ(who, c.code == OV_SPENT ? spender : "") << c.what;
        fake.clear_log();
        EXPECT_EQ(ov_kelvo_spent_status(txid, 0, who), c.code) << c.what;
        // A cached result is answered without any request.
        EXPECT_EQ(fake.requests().empty(), c.cached) << c.what;
        if (c.code == OV_SPENT) {
            EXPECT_EQ(who, spender);
        }
        // After clearing the chain caches, every case asks again, cached or not.
        ov_kelvo_clear_chain_caches();
        fake.clear_log();
        ov_kelvo_spent_status(txid, 0, who);
        EXPECT_FALSE(fake.requests().empty()) << c.what << ": cleared caches ask again";
    }
    fake.clear_log();
    std::string who;
    // A malformed txid or a negative output index is undecided without a request.
    EXPECT_EQ(ov_kelvo_spent_status("../x", 0, who), OV_UNDECIDED);
    EXPECT_EQ(ov_kelvo_spent_status(txid, -1, who), OV_UNDECIDED);
    EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
