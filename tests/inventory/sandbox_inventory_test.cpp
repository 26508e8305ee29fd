// The inventory against the sandbox chain, judged by the sandbox's request log: inscriptions
// read in both script orders, token outputs read off real transactions, the token trace along
// transfer hops, and the identity certificate scan over the oracle's two txid lists.
#include "base/settings.h"
#include "base/test_seams.h"
#include "chain/address.h"
#include "inventory/bsv20_trace.h"
#include "inventory/content_cache.h"
#include "inventory/content_loader.h"
#include "inventory/explorer.h"
#include "inventory/identity_certs.h"
#include "inventory/watch.h"
#include "inventory_fixture.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// Tests the inventory code against the sandbox chain, checking its results through the sandbox's
// request log. SetUp reads the sandbox endpoints, installs settings with kOracle as the identity
// oracle address, and resets to the "inventory" scenario. reset stores the scenario reply in
// `info`, which the wallet and token helpers search. requests and count then look only at the
// entries logged since the last clear_log, so each test can assert exactly which calls its own
// code made.
const char* const kOracle = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";

class SandboxInventoryTest : public InvDataTest {
protected:
    // Settings are replaced for the duration of the test; TearDown restores them with
    // ov_settings_reset before the base teardown.
    void SetUp() override
    {
        InvDataTest::SetUp();
        std::string error;
        ASSERT_TRUE(ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox, error)) << error;
        OvSettings s = ov_sandbox_settings(sandbox);
        s.identity_oracle_address = kOracle;
        ASSERT_TRUE(ov_settings_set_for_test(s));
        reset(json("inventory"));
    }
    void TearDown() override
    {
        ov_settings_reset();
        InvDataTest::TearDown();
    }
    void reset(const json& scenario)
    {
        std::string error;
        ASSERT_TRUE(ov_sandbox_post(sandbox, "reset", json{{"scenario", scenario}}, info, error)) << error;
        // The order matters: first the scenario is reset, then cached chain answers are dropped,
        // then the log base is marked, so the next requests() sees only what the test itself
        // triggers.
        ov_kelvo_chain_caches_reset_for_test();
        clear_log();
    }
    void clear_log()
    {
        std::string error;
        json out;
        ASSERT_TRUE(ov_sandbox_get(sandbox, "log", out, error)) << error;
        // log_base is the number of requests logged so far, and later reads skip everything before
        // it; a reply with no "requests" field counts as zero.
        log_base = out.value("requests", json::array()).size();
    }
    // Requests since the last clear_log (service, path), in order.
    std::vector<std::pair<std::string, std::string>> requests()
    {
        std::string error;
        json out;
        EXPECT_TRUE(ov_sandbox_get(sandbox, "log", out, error)) << error;
        std::vector<std::pair<std::string, std::string>> list;
        const json& all = out["requests"];
        for (size_t i = log_base; i < all.size(); ++i)
            if (all[i]["service"] != "control") list.emplace_back(all[i]["service"], all[i]["path"]);
        return list;
    }
    size_t count(const std::string& path_part)
    {
        size_t n = 0;
        // Each logged path that contains path_part adds one, since the comparison converts to 0 or
        // 1.
        for (const auto& r : requests()) n += r.second.find(path_part) != std::string::npos;
        return n;
    }
    const json& wallet(const std::string& name) const
    {
        for (const json& w : info["wallets"])
            if (w["name"] == name) return w;
        // An unknown name returns a shared null json instead of failing here.
        static const json none;
        return none;
    }
    // Alice's ordinals receive address, where her pictures, tokens and certificates are.
    std::string alice_ords() const { return info["certificates"][0]["address"]; }
    const json& token(const std::string& sym) const
    {
        for (const json& t : info["tokens"])
            if (t["sym"] == sym) return t;
        static const json none;
        return none;
    }

    OvSandbox sandbox;
    json info;
    size_t log_base = 0;
};

TEST_F(SandboxInventoryTest, LoadsPicturesAndTokenBodiesInBothScriptOrders)
{
    struct Case { std::string origin; std::string type; };
    // Two of alice's pictures and two token deploy bodies, covering both script orders named in
    // the test.
    const std::vector<Case> cases = {
        {wallet("alice")["pictures"][0]["origins"][0], "image/png"},
        {wallet("alice")["pictures"][1]["origins"][0], "image/png"},
        {token("AAA")["id"], "application/bsv-20"},
        {token("BBB")["id"], "application/bsv-20"},
    };
    for (const Case& c : cases) {
        clear_log();
        std::string type;
        OvBytes content;
        // The first load must cost exactly one request, to the "woc" service; the repeated load
        // below must cost none.
        ASSERT_TRUE(ov_kelvo_load_content(c.origin, type, content, true)) << c.origin;
        EXPECT_EQ(type, c.type);
        if (c.type == "image/png") {
            EXPECT_EQ(ov_kelvo_sniff_content_type(content), "image/png");
        }
        Bsv20Fields f;
        // Token deploy bodies parse with op "deploy+mint".
        if (c.type != "image/png") {
            ov_kelvo_parse_bsv20(content, f);
            EXPECT_EQ(f.op, "deploy+mint");
        }
        const auto log = requests();
        ASSERT_EQ(log.size(), 1u) << c.origin;
        EXPECT_EQ(log[0].first, "woc");
        clear_log();
        ASSERT_TRUE(ov_kelvo_load_content(c.origin, type, content, true));
        EXPECT_TRUE(requests().empty()) << "a cached inscription costs no request";
    }
}

TEST_F(SandboxInventoryTest, ReadsTokenOutputsOffRealTransactionsInBothOrders)
{
    OvHash160 alice{};
    ASSERT_TRUE(ov_kelvo_address_decode(alice_ords(), alice));
    struct Case { std::string outpoint; std::string sym; };
    const std::string picture = wallet("alice")["pictures"][1]["origins"][0];
    // Lot outpoints of AAA and BBB, BBB's hop 59, and a picture; the picture is not a token, so
    // parsing returns false and nothing is cached for it.
    const std::vector<Case> cases = {{token("AAA")["lots"][0]["outpoint"], "AAA"},
                                     {token("BBB")["lots"][0]["outpoint"], "BBB"},
                                     {token("BBB")["hops"][59], "BBB"},
                                     {picture, ""}};
    for (const Case& c : cases) {
        // An outpoint is a 64-character txid, an underscore at index 64, and the vout starting at
        // index 65.
        const std::string txid = c.outpoint.substr(0, 64);
        const int vout = std::stoi(c.outpoint.substr(65));
        json tx;
        ASSERT_TRUE(ov_kelvo_fetch_tx_json(txid, tx));
        OvHash160 hash{};
        Bsv20Fields f;
        std::string origin;
        const bool is_token = !c.sym.empty();
        EXPECT_EQ(ov_kelvo_parse_vout_inscription(tx["vout"][vout], txid, vout, hash, f, origin), is_token)
            << c.outpoint;
        std::string type;
        OvBytes cached;
        // Parsing a token output also stores its content in the cache under its outpoint.
        EXPECT_EQ(ov_kelvo_cache_get_content(c.outpoint, type, cached), is_token) << c.outpoint;
        if (!is_token) continue;
        EXPECT_EQ(hash, alice);
        EXPECT_EQ(f.op, "transfer");
        EXPECT_EQ(f.id, token(c.sym)["id"]);
    }
    // A funding coin is a bare P2PKH output.
    const std::string funds_tx = std::string(token("AAA")["id"]).substr(0, 64);
    json deploy;
    ASSERT_TRUE(ov_kelvo_fetch_tx_json(funds_tx, deploy));
    json coin = deploy["vout"][0];
    // The script is replaced with a bare P2PKH output: 76a914, a 20-byte hash written as 40 hex
    // digits, then 88ac; the parser must reject it as not an inscription.
    coin["scriptPubKey"]["hex"] = "76a914" + std::string(40, '1') + "88ac";
    OvHash160 hash{};
    Bsv20Fields f;
    std::string origin;
    EXPECT_FALSE(ov_kelvo_parse_vout_inscription(coin, funds_tx, 9, hash, f, origin));
}

TEST_F(SandboxInventoryTest, TraceFollowsHopsStopsAtFortyEightAndSkipsForeignTokens)
{
    // The trace may only follow outputs paid to bob's coin address or alice's ordinals address.
    const std::vector<std::string> wallet_addresses = {wallet("bob")["coins"][0]["address"], alice_ords()};
    std::vector<LocalOrd> out;
    // AAA's lot is followed along its hops and ends at hops[1], at alice's address; amount and
    // token id are left empty.
    ov_kelvo_trace_bsv20(token("AAA")["lots"][0]["outpoint"], wallet_addresses, out, false, 0);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].origin, token("AAA")["hops"][1]);
    EXPECT_EQ(out[0].address, alice_ords());
    EXPECT_EQ(out[0].type, "application/bsv-20");
    EXPECT_TRUE(out[0].amt.empty() && out[0].token_id.empty());
    // The network's own view: that outpoint is unspent at alice's address, which holds the lot
    // of 100 and the 900 its deploy kept there.
    json state;
    std::string error;
    ASSERT_TRUE(ov_sandbox_get(sandbox, "state", state, error)) << error;
    bool unspent = false;
    for (const json& u : state["utxos"][alice_ords()])
        unspent = unspent || std::string(u["txid"]) + "_" + std::to_string(int(u["vout"])) == out[0].origin;
    EXPECT_TRUE(unspent);
    EXPECT_EQ(state["tokens"][alice_ords()][std::string(token("AAA")["id"])], "1000");

    clear_log();
    out.clear();
    // BBB's chain of hops is longer than the trace allows, so the trace gives up with no result
    // after exactly OV_KELVO_TRACE_MAX spent lookups.
    ov_kelvo_trace_bsv20(token("BBB")["lots"][0]["outpoint"], wallet_addresses, out, false, 0);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(count("/spent"), static_cast<size_t>(OV_KELVO_TRACE_MAX));

    out.clear();
    ov_kelvo_trace_bsv20(token("CCC")["lots"][0]["outpoint"], wallet_addresses, out, false, 0);
    ASSERT_EQ(out.size(), 1u) << "the foreign token's output at the same address is not followed";
    EXPECT_EQ(out[0].origin, token("CCC")["hops"][0]);
    // Nor does the network count the foreign output as a balance of alice's.
    for (const auto& balance : state["tokens"][alice_ords()].items()) {
        const std::string& id = balance.key();
        EXPECT_TRUE(id == token("AAA")["id"] || id == token("BBB")["id"] || id == token("CCC")["id"]) << id;
    }

    clear_log();
    out.clear();
    // Three calls that must each return nothing without any request: an outpoint cut right after
    // its underscore, an empty address list, and a wallet generation one ahead of the current one.
    const std::string cut = std::string(token("AAA")["lots"][0]["outpoint"]).substr(0, 65);
    ov_kelvo_trace_bsv20(cut, wallet_addresses, out, false, 0);
    ov_kelvo_trace_bsv20(token("AAA")["lots"][0]["outpoint"], {}, out, false, 0);
    ov_kelvo_trace_bsv20(token("AAA")["lots"][0]["outpoint"], wallet_addresses, out, false,
                         ov_kelvo_wallet_generation.load() + 1);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(requests().empty());
}

TEST_F(SandboxInventoryTest, CertificatesFromTheHomeListWhenTheMempoolHasFew)
{
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // The identity pubkey is set under the state lock before the scan.
        ov_kelvo_identity_pub = wallet("alice")["identity"]["pubkey"];
    }
    std::vector<OvKelvoOrdRow> rows;
    // inv_key(9).address holds no certificates, so all three rows come from alice's ordinals
    // address.
    ov_kelvo_scan_identity_certs({inv_key(9).address, alice_ords()}, rows);
    ASSERT_EQ(rows.size(), 3u);
    const json& certs = info["certificates"];
    const std::vector<std::string> titles = {"Club card", "ID-bank", "ID-bank (carol)"};  // sorted
    std::vector<std::string> got;
    for (const OvKelvoOrdRow& r : rows) {
        got.push_back(r.name);
        EXPECT_TRUE(r.identity);
        EXPECT_EQ(r.sats, 1);
        EXPECT_EQ(r.address, alice_ords());
        EXPECT_EQ(r.type, "application/json");
        EXPECT_EQ(r.origin, r.txid + "_0");
        std::string type;
        OvBytes body;
        EXPECT_TRUE(ov_kelvo_cache_get_content(r.origin, type, body));
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, titles);
    // The scan makes one mempool history request and one oracle txid list request, and fetches
    // each certificate transaction exactly twice.
    EXPECT_EQ(count("/unconfirmed/history"), 1u);
    EXPECT_EQ(count("/qx/oracle/ident/txids"), 1u);
    for (const json& c : certs) EXPECT_EQ(count("/tx/" + std::string(c["txid"])), 2u) << "JSON and raw check, once";

    clear_log();
    ov_kelvo_clear_chain_caches();
    // rows is not cleared before the rescan, yet it still holds three, so the scan does not add to
    // rows left from the earlier call.
    ov_kelvo_scan_identity_certs({alice_ords()}, rows);
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(count("/tx/"), 0u) << "confirmed certificates are kept across runs";
}

TEST_F(SandboxInventoryTest, TwelveFromTheMempoolLeaveTheHomeListUnasked)
{
    // A scenario with twelve certificates in the mempool.
    reset(json("inventory_mempool_certs"));
    std::vector<OvKelvoOrdRow> rows;
    ov_kelvo_scan_identity_certs({alice_ords()}, rows);
    EXPECT_EQ(rows.size(), 12u);
    for (const OvKelvoOrdRow& r : rows) EXPECT_EQ(r.name, "ID-age");
    EXPECT_EQ(count("/unconfirmed/history"), 1u);
    // Twelve mempool certificates are enough that the oracle's list is never requested.
    EXPECT_EQ(count("/qx/oracle/ident/txids"), 0u);
    EXPECT_EQ(count("/tx/"), 12u);
}

TEST_F(SandboxInventoryTest, ATxidInBothListsIsReadOnce)
{
    const json alice = {{"name", "alice"},
                        {"mnemonic", "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                     "abandon about"},
                        {"handle", "alice"}};
    // Five unmined certificates for alice; five /tx/ requests show that each txid is fetched once
    // even though it is listed in both places.
    const json scenario = {{"name", "few"}, {"identity_oracle_address", kOracle}, {"wallets", {alice}},
                           {"certificates", {{{"wallet", "alice"}, {"path", "m/44'/236'/5'/0/0"}, {"kind", "id_age"},
                                              {"count", 5}, {"mined", false}}}}};
    reset(scenario);
    std::vector<OvKelvoOrdRow> rows;
    ov_kelvo_scan_identity_certs({alice_ords()}, rows);
    EXPECT_EQ(rows.size(), 5u);
    EXPECT_EQ(count("/qx/oracle/ident/txids"), 1u);
    EXPECT_EQ(count("/tx/"), 5u);
}

}  // namespace
