// Whole lots runs on the sandbox chain deciding which of the wallet's own lots are still its
// own: a lot sent away leaves also while the index is down (the explorer tells), an unspent
// one stays, and once a run has recorded a lot as gone the next run asks nobody about it.
#include "base/data_dir.h"
#include "base/settings.h"
#include "base/test_seams.h"
#include "chain/outpoint.h"
#include "inventory/lots_load.h"
#include "inventory/snapshot.h"
#include "inventory_fixture.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"
#include "wallet/wallet_load.h"
#include "wallet/wallet_wipe.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

class LotsLoadVerdictTest : public InvDataTest {
protected:
    void SetUp() override
    {
        InvDataTest::SetUp();
        std::string error;
        ASSERT_TRUE(ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox, error)) << error;
        ASSERT_TRUE(ov_settings_set_for_test(ov_sandbox_settings(sandbox)));
        ASSERT_TRUE(ov_sandbox_post(sandbox, "reset", json{{"scenario", "inventory"}}, info, error)) << error;
        ov_kelvo_chain_caches_reset_for_test();
        bind_alice();
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
            ov_kelvo_wipe_held_wallet();
        }
        ov_settings_reset();
        InvDataTest::TearDown();
    }
    void bind_alice()
    {
        const json file = {{"mnemonic", info["wallets"][0]["mnemonic"]}, {"version", 2},
                           {"recv", {0, 0, 0, 0, 0, 0}}, {"show", 0}};
        ASSERT_TRUE(ov_test_write_file(ov_base_dir() + "/wallets/alice/wallet.json", file.dump(2)));
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wipe_held_wallet();
        ov_kelvo_wallet_id = "alice";
        ASSERT_TRUE(ov_kelvo_wallet_load());
    }
    // An owned lot of the wallet's own records, at the outpoint.
    void own(const std::string& outpoint, const std::string& type, const std::string& name)
    {
        LocalOrd lot;
        lot.origin = outpoint;
        ASSERT_TRUE(ov_kelvo_parse_outpoint(outpoint, lot.txid, lot.vout));
        lot.type = type;
        lot.name = name;
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_owned_ords.push_back(lot);
    }
    void post(const std::string& route, const json& body)
    {
        json out;
        std::string error;
        ASSERT_TRUE(ov_sandbox_post(sandbox, route, body, out, error)) << route << ": " << error;
    }
    std::vector<std::string> request_paths()
    {
        json out;
        std::string error;
        EXPECT_TRUE(ov_sandbox_get(sandbox, "log", out, error)) << error;
        std::vector<std::string> paths;
        const json& all = out["requests"];
        for (size_t i = log_base; i < all.size(); ++i)
            if (all[i]["service"] != "control") paths.push_back(all[i]["path"]);
        return paths;
    }
    static bool has_origin(const std::vector<OvKelvoOrdRow>& rows, const std::string& origin)
    {
        for (const OvKelvoOrdRow& r : rows)
            if (r.origin == origin) return true;
        return false;
    }
    // The spent deploy output of token AAA, which the wallet's records still name.
    std::string sent_away() const { return info["tokens"][0]["id"]; }
    std::string picture() const { return info["wallets"][0]["pictures"][0]["origins"][0]; }

    void clear_log()
    {
        json out;
        std::string error;
        EXPECT_TRUE(ov_sandbox_get(sandbox, "log", out, error)) << error;
        log_base = out["requests"].size();
    }

    OvSandbox sandbox;
    json info;
    size_t log_base = 0;
};

TEST_F(LotsLoadVerdictTest, ALotSentAwayLeavesAlsoWhileTheIndexIsDown)
{
    own(sent_away(), "text/plain", "Sent away");
    own(picture(), "image/png", "Still here");
    post("fault", json{{"service", "onesat"}, {"status", 503}, {"count", 100000}});
    std::vector<OvKelvoOrdRow> rows;
    EXPECT_EQ(ov_kelvo_list_ordinals(rows, true, false), "");
    EXPECT_FALSE(has_origin(rows, sent_away()));
    EXPECT_TRUE(has_origin(rows, picture()));
    // The explorer decided both.
    size_t spent_asks = 0;
    for (const std::string& p : request_paths()) spent_asks += p.find("/spent") != std::string::npos;
    EXPECT_GE(spent_asks, 2u);
}

TEST_F(LotsLoadVerdictTest, AGoneLotCostsTheNextRunNoRequest)
{
    own(sent_away(), "text/plain", "Sent away");
    std::vector<OvKelvoOrdRow> rows;
    EXPECT_EQ(ov_kelvo_list_ordinals(rows, true, false), "");
    EXPECT_FALSE(has_origin(rows, sent_away()));
    OrdSnapshot snap;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_load_snapshot("alice", snap);
    }
    EXPECT_NE(std::find(snap.gone.begin(), snap.gone.end(), sent_away()), snap.gone.end());

    clear_log();
    EXPECT_EQ(ov_kelvo_list_ordinals(rows, true, false), "");
    EXPECT_FALSE(has_origin(rows, sent_away()));
    std::string txid;
    int32_t vout = 0;
    ASSERT_TRUE(ov_kelvo_parse_outpoint(sent_away(), txid, vout));
    const std::vector<std::string> paths = request_paths();
    EXPECT_FALSE(paths.empty());
    for (const std::string& p : paths) {
        EXPECT_EQ(p.find("/txos/" + sent_away()), std::string::npos) << p;
        EXPECT_EQ(p.find(txid + "/" + std::to_string(vout) + "/spent"), std::string::npos) << p;
    }
}

TEST_F(LotsLoadVerdictTest, ATickerNamedTokenStubIsLeftOutButNeverHidden)
{
    // A token lot the wallet knows only by its ticker and without an amount: no row this run,
    // and its owned entry stays visible for the run in which the index tells its amount.
    // No service knows the outpoint, so its spend stays undecided and the lot is kept till here.
    const std::string stub = std::string(64, 'e') + "_0";
    own(stub, "application/bsv-20", "ZED");
    std::vector<OvKelvoOrdRow> rows;
    EXPECT_EQ(ov_kelvo_list_ordinals(rows, true, false), "");
    EXPECT_FALSE(has_origin(rows, stub));
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    bool found = false;
    for (const LocalOrd& o : ov_kelvo_owned_ords) {
        if (o.origin != stub) continue;
        found = true;
        EXPECT_FALSE(o.hidden);
    }
    EXPECT_TRUE(found);
}

}  // namespace
