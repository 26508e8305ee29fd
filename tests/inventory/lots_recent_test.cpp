// Where a lots run's token trace starts (token keys from the cache alone, the lot list's
// outpoints per token, hidden tokens), the receive-answered test, and the recent explorer
// history and the trace against the sandbox chain.
#include "base/settings.h"
#include "base/test_seams.h"
#include "inventory/content_cache.h"
#include "inventory/lots_recent.h"
#include "inventory_fixture.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// A 64-character hex txid; its vouts 0 to 9 give this file's distinct outpoints.
const std::string kTx = std::string(64, 'c');

// Only origin and hidden are set, which is all the token-start pass reads from these lots.
LocalOrd lot_at(const std::string& origin, bool hidden = false)
{
    LocalOrd l;
    l.origin = origin;
    l.hidden = hidden;
    return l;
}

class LotsRecentTest : public InvDataTest {};

TEST_F(LotsRecentTest, TokenKeysFromTheCacheAlone)
{
    // Nine outpoints on one txid, each a different cache situation: an image, one never cached, a
    // bsv-20 body typed as plain text, a transfer naming snap_id, plain text, a bsv-20 type with a
    // non-JSON body, a hidden lot, the snapshot's token id and a plain coin.
    const std::string image = kTx + "_0", never = kTx + "_1", op_only = kTx + "_2", with_id = kTx + "_3",
                      text = kTx + "_4", typed = kTx + "_5", hidden = kTx + "_6", snap_id = kTx + "_7",
                      plain = kTx + "_8";
    // plain is also listed among the snapshot's token ids, yet the keys below leave it out, as
    // they leave out "short_0".
    ov_kelvo_cache_put_no_inscription(plain);
    ov_kelvo_cache_put_content(image, "image/png", inv_bytes("\x89PNG"));
    ov_kelvo_cache_put_content(op_only, "text/plain", inv_bytes(R"({"p":"bsv-20","op":"transfer","amt":"1"})"));
    ov_kelvo_cache_put_content(with_id, "application/bsv-20",
                               inv_bytes(R"({"p":"bsv-20","op":"transfer","amt":"2","id":")" + snap_id + "\"}"));
    ov_kelvo_cache_put_content(text, "text/plain", inv_bytes("hello"));
    ov_kelvo_cache_put_content(typed, "application/bsv-20", inv_bytes("not json"));
    OrdSnapshot snap;
    snap.token_ids = {snap_id, "short_0", plain};
    // The lot list repeats the hidden origin, which the owned list marks hidden.
    std::vector<LocalOrd> lots = {lot_at(never), lot_at(with_id), lot_at(text), lot_at(hidden)};
    OvKelvoTokenStarts starts;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // The owned list is replaced outright and read by the pass, so both happen under the state
        // lock.
        ov_kelvo_owned_ords = {lot_at(image), lot_at(op_only), lot_at(plain), lot_at(typed), lot_at(hidden, true)};
        ov_kelvo_lots_token_starts(lots, snap, starts);
    }
    // Owned first (image, plain text and a coin known to carry nothing give nothing), then the
    // lot list, then the snapshot.
    EXPECT_EQ(starts.keys, (std::vector<std::string>{op_only, typed, hidden, never, snap_id}));
    EXPECT_EQ(starts.hidden, std::set<std::string>{hidden});
    // Each lot-list outpoint is filed under the token id its cached body names (with_id under
    // snap_id), otherwise under itself; the hidden one is not filed at all.
    const std::map<std::string, std::vector<std::string>> outpoints = {
        {never, {never}}, {snap_id, {with_id}}, {text, {text}}};
    EXPECT_EQ(starts.outpoints, outpoints) << "the hidden lot's outpoint is not traced";
}

TEST_F(LotsRecentTest, ReceiveAnsweredTable)
{
    // One address's index answer: whether its txo listing and its token listing came back.
    auto fetch = [](const std::string& address, bool txos, bool tokens) {
        OvKelvoIndexFetch f;
        f.address = address;
        f.txos_ok = txos;
        f.tokens_ok = tokens;
        return f;
    };
    struct Case { std::string what; std::vector<OvKelvoIndexFetch> fetches; std::set<std::string> receive; bool want; };
    // With no receive addresses, any ok flag on any address counts; with receive addresses, a
    // receive address that answered its txo listing counts, while answers from other addresses,
    // even both listings, do not.
    const std::vector<Case> cases = {
        {"no HD keys, any answer", {fetch("1a", false, false), fetch("1b", false, true)}, {}, true},
        {"no HD keys, no answer", {fetch("1a", false, false)}, {}, false},
        {"receive address answered txos", {fetch("1a", false, true), fetch("1r", true, false)}, {"1r"}, true},
        {"only another address answered", {fetch("1a", true, true), fetch("1r", false, false)}, {"1r"}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(ov_kelvo_lots_receive_answered(c.fetches, c.receive), c.want) << c.what;
}

class LotsRecentSandboxTest : public InvDataTest {
protected:
    void SetUp() override
    {
        InvDataTest::SetUp();
        std::string error;
        ASSERT_TRUE(ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox, error)) << error;
        ASSERT_TRUE(ov_settings_set_for_test(ov_sandbox_settings(sandbox)));
        ASSERT_TRUE(ov_sandbox_post(sandbox, "reset", json{{"scenario", "inventory"}}, info, error)) << error;
        // Chain caches are cleared after the reset, so answers cached before it cannot stand in
        // for the fresh scenario's.
        ov_kelvo_chain_caches_reset_for_test();
    }
    void TearDown() override
    {
        ov_settings_reset();
        InvDataTest::TearDown();
    }
    // The certificate's address in the scenario serves as the wallet's watched address for these
    // tests.
    std::string alice_ords() const { return info["certificates"][0]["address"]; }
    const json& token(const std::string& sym) const
    {
        for (const json& t : info["tokens"])
            if (t["sym"] == sym) return t;
        static const json none;
        return none;
    }
    // A set of origins, so checks ignore order and repeats.
    std::set<std::string> origins(const std::vector<LocalOrd>& lots) const
    {
        std::set<std::string> out;
        for (const LocalOrd& l : lots) out.insert(l.origin);
        return out;
    }

    OvSandbox sandbox;
    json info;
};

TEST_F(LotsRecentSandboxTest, RecentHistoryFindsTokenOutputsPayingAWatchAddress)
{
    // An empty entry sits beside the real address; every lot found must still pay the real one.
    const std::vector<std::string> watch = {"", alice_ords()};
    std::vector<LocalOrd> lots;
    ov_kelvo_ingest_woc_recent_ords(watch, lots, ov_kelvo_wallet_generation.load());
    ASSERT_FALSE(lots.empty());
    for (const LocalOrd& l : lots) {
        EXPECT_EQ(l.address, alice_ords()) << l.origin;
        EXPECT_EQ(l.type, "application/bsv-20");
        // Each lot's origin is its txid and vout joined by "_".
        EXPECT_EQ(l.txid + "_" + std::to_string(l.vout), l.origin);
        EXPECT_FALSE(l.amt.empty()) << l.origin;
        EXPECT_FALSE(l.token_id.empty()) << l.origin;
    }
    std::set<std::string> ids;
    for (const json& t : info["tokens"]) ids.insert(t["id"].get<std::string>());
    // The scenario's tokens, and the foreign token its CCC hop leaves at the same address.
    size_t scenario_lots = 0;
    for (const LocalOrd& l : lots) {
        if (ids.count(l.token_id)) ++scenario_lots;
        else EXPECT_EQ(l.amt, "7") << l.origin << " " << l.token_id;
    }
    EXPECT_GT(scenario_lots, 0u);

    // Outputs of an address the call does not watch are ignored; a moved generation finds nothing.
    std::vector<LocalOrd> none;
    // Another wallet's coin address is watched alone here, so nothing the scenario's history holds
    // pays it.
    ov_kelvo_ingest_woc_recent_ords({info["wallets"][1]["coins"][0]["address"]}, none,
                                    ov_kelvo_wallet_generation.load());
    EXPECT_TRUE(none.empty());
    // A generation one past the current one yields no lots even with the right watch list.
    ov_kelvo_ingest_woc_recent_ords(watch, none, ov_kelvo_wallet_generation.load() + 1);
    EXPECT_TRUE(none.empty());
}

TEST_F(LotsRecentSandboxTest, TraceStartsFromTheLotListElseFromTheTokenItself)
{
    OvKelvoTokenStarts starts;
    const std::string aaa = token("AAA")["id"], ccc = token("CCC")["id"];
    // Three keys: AAA, CCC (marked hidden) and kTx_9, which the sandbox chain does not know; AAA's
    // start outpoint is given twice.
    starts.keys = {aaa, ccc, kTx + "_9"};
    starts.outpoints[aaa] = {token("AAA")["lots"][0]["outpoint"], token("AAA")["lots"][0]["outpoint"]};
    starts.hidden = {ccc};
    std::vector<LocalOrd> lots;
    ov_kelvo_lots_trace_tokens(starts, {alice_ords()}, ov_kelvo_wallet_generation.load(), lots);
    // Only AAA's second hop remains, found by tracing from the lot-list outpoint; CCC is skipped
    // and kTx_9 adds nothing.
    EXPECT_EQ(origins(lots), std::set<std::string>{token("AAA")["hops"][1]}) << "the hidden token is not traced";
    EXPECT_EQ(lots.size(), 1u) << "a repeated start outpoint is traced once";
}

}  // namespace
