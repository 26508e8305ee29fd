// The broadcast and pay tests' meeting with the sandbox chain: its settings in force, a reset
// to a scenario, the payer's keys derived here (independently of the sandbox), payments
// from the payer's coins signed by our signer, scripted faults and lags, the request log read after a
// mark, and every pause of the poll and back-off recorded instead of slept. The payer and payee
// are dana and erin of the seeded wallets unless a fixture names others.
#pragma once

#include "coins/coins_fixture.h"

#include "coins/broadcast.h"

#include "base/settings.h"
#include "base/test_seams.h"
#include "chain/address.h"
#include "chain/hex.h"
#include "chain/keys.h"
#include "chain/sighash.h"
#include "chain/tx.h"
#include "net/http.h"
#include "net/test_seams.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

inline std::mutex sandbox_pause_mutex;
inline std::vector<int> sandbox_pauses;  // guarded by sandbox_pause_mutex

inline void sandbox_record_pause(int ms)
{
    std::lock_guard<std::mutex> guard(sandbox_pause_mutex);
    sandbox_pauses.push_back(ms);
}

struct SandboxKey {
    std::string priv, pub, address;
    OvHash160 hash{};
};

// The key at m/44'/236'/account'/0/index of the mnemonic.
inline SandboxKey sandbox_key(const std::string& mnemonic, uint32_t account, uint32_t index)
{
    SandboxKey key;
    std::array<uint8_t, 64> seed{};
    OvKelvoNode master;
    const OvKelvoPath path = {OV_KELVO_HARDENED + 44, OV_KELVO_HARDENED + 236, OV_KELVO_HARDENED + account, 0, index};
    if (!ov_kelvo_bip39_seed(mnemonic, "", seed) || !ov_kelvo_bip32_master(seed.data(), seed.size(), master) ||
        !ov_kelvo_derive_from(master, path, key.priv, key.pub, key.address) ||
        !ov_kelvo_address_decode(key.address, key.hash))
        ADD_FAILURE() << "cannot derive key " << account << "/" << index;
    return key;
}

inline SandboxKey sandbox_funds_key(const std::string& mnemonic, uint32_t index)
{
    return sandbox_key(mnemonic, 1, index);
}

// One payment from a coin of the payer's: its signed inputs, outputs (payee paid, change back), txid.
struct SandboxPayment {
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    std::string txid;
    std::string hex;
};

class SandboxCoinsTest : public CoinsTest {
protected:
    void SetUp() override
    {
        CoinsTest::SetUp();
        std::string error;
        ASSERT_TRUE(ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox_, error)) << error;
        ASSERT_TRUE(ov_settings_set_for_test(ov_sandbox_settings(sandbox_)));
        ASSERT_TRUE(ov_sandbox_post(sandbox_, "reset", {{"scenario", scenario()}}, info_, error)) << error;
        payer_ = sandbox_funds_key(wallet(payer_name())["mnemonic"], 0);
        payee_ = sandbox_funds_key(wallet(payee_name())["mnemonic"], 0);
        ASSERT_EQ(payer_.address, wallet(payer_name())["coins"][0]["address"]);
        hold_payer();
        ov_kelvo_last_sent_txid.clear();
        ov_kelvo_http_set_sleep_for_test(sandbox_record_pause);
        std::lock_guard<std::mutex> guard(sandbox_pause_mutex);
        sandbox_pauses.clear();
    }
    // Back to the seeded chain and a freshly held wallet, for the next case of a table.
    void reset_case()
    {
        std::string error;
        ASSERT_TRUE(ov_sandbox_post(sandbox_, "reset", {{"scenario", scenario()}}, info_, error)) << error;
        coins_reset_held_state();
        hold_payer();
        ov_kelvo_last_sent_txid.clear();
        std::lock_guard<std::mutex> guard(sandbox_pause_mutex);
        sandbox_pauses.clear();
    }
    void TearDown() override
    {
        ov_kelvo_http_set_sleep_for_test(nullptr);
        ov_settings_reset();
        CoinsTest::TearDown();
    }

    nlohmann::json wallet(const std::string& name) const
    {
        for (const nlohmann::json& w : info_["wallets"])
            if (w["name"] == name) return w;
        ADD_FAILURE() << "no wallet " << name;
        return nlohmann::json::object();
    }
    // The scenario and its paying and paid wallets.
    virtual std::string scenario() const { return "seeded_wallet"; }
    virtual std::string payer_name() const { return "dana"; }
    virtual std::string payee_name() const { return "erin"; }
    // The payer's wallet held as the bound one; its main key is funds key 0.
    void hold_payer()
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wallet_id = payer_name();
        ov_kelvo_hd = true;
        ov_kelvo_mnemonic = wallet(payer_name())["mnemonic"];
        ov_kelvo_recv = {0, 0, 0, 0, 0, 0};
        ov_kelvo_main_priv = payer_.priv;
        ov_kelvo_main_pub = payer_.pub;
        ov_kelvo_main_address = payer_.address;
        const SandboxKey identity = sandbox_key(ov_kelvo_mnemonic, 100, 0);
        ov_kelvo_identity_pub = identity.pub;
        ov_kelvo_identity_address = identity.address;
    }
    nlohmann::json control_get(const std::string& route)
    {
        nlohmann::json out;
        std::string error;
        EXPECT_TRUE(ov_sandbox_get(sandbox_, route, out, error)) << error;
        return out;
    }
    void control(const std::string& route, const nlohmann::json& body)
    {
        nlohmann::json out;
        std::string error;
        ASSERT_TRUE(ov_sandbox_post(sandbox_, route, body, out, error)) << route << ": " << error;
        ASSERT_EQ(out.value("ok", false), true) << route << ": " << out.dump();
    }
    nlohmann::json state() { return control_get("state"); }
    // The payer's unspent coins in the state dump, largest first.
    std::vector<nlohmann::json> payer_coins()
    {
        std::vector<nlohmann::json> coins;
        for (const nlohmann::json& c : state()["utxos"].value(payer_.address, nlohmann::json::array()))
            coins.push_back(c);
        std::sort(coins.begin(), coins.end(),
                  [](const nlohmann::json& a, const nlohmann::json& b) { return a["satoshis"] > b["satoshis"]; });
        return coins;
    }
    // Pays the payee `amount` from the payer's coin of rank `rank` (0 the largest), change back to the payer.
    SandboxPayment payment(size_t rank, int64_t amount = 1000, int64_t fee = 50)
    {
        const std::vector<nlohmann::json> coins = payer_coins();
        SandboxPayment p;
        if (rank >= coins.size()) {
            ADD_FAILURE() << "the payer has no coin of rank " << rank;
            return p;
        }
        TxInput in;
        in.txid = coins[rank]["txid"];
        in.vout = coins[rank]["vout"];
        in.satoshis = coins[rank]["satoshis"];
        in.priv_hex = payer_.priv;
        in.pub_hex = payer_.pub;
        in.key_hash = payer_.hash;
        p.inputs = {in};
        p.outputs = {{amount, ov_kelvo_p2pkh_script(payee_.hash)},
                     {in.satoshis - amount - fee, ov_kelvo_p2pkh_script(payer_.hash)}};
        EXPECT_TRUE(ov_kelvo_sign_input(p.inputs[0], p.inputs, p.outputs, in.key_hash, in.priv_hex, in.pub_hex));
        const OvBytes raw = ov_kelvo_serialize_tx(p.inputs, p.outputs, false);
        OvHash256 id = ov_sha256d(raw);
        std::reverse(id.begin(), id.end());
        p.txid = ov_kelvo_hex_encode(id.data(), id.size());
        p.hex = ov_kelvo_hex_encode(raw);
        return p;
    }
    // The request log's entries after the mark (a log length taken earlier).
    std::vector<nlohmann::json> log_since(size_t mark)
    {
        const nlohmann::json log = control_get("log");
        std::vector<nlohmann::json> out;
        for (size_t i = mark; i < log["requests"].size(); ++i) out.push_back(log["requests"][i]);
        return out;
    }
    size_t log_mark() { return control_get("log")["requests"].size(); }
    static size_t count(const std::vector<nlohmann::json>& log, const std::string& service, const std::string& method,
                        const std::string& path_end)
    {
        return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const nlohmann::json& r) {
            const std::string path = r["path"];
            return r["service"] == service && r["method"] == method && path.size() >= path_end.size() &&
                   path.compare(path.size() - path_end.size(), path_end.size(), path_end) == 0;
        }));
    }
    bool in_mempool(const std::string& txid)
    {
        const nlohmann::json mempool = state()["mempool"];
        return std::find(mempool.begin(), mempool.end(), txid) != mempool.end();
    }
    // Sends the payment's hex straight to the sandbox's ARC, as if another copy had reached it.
    void publish_at_arc(const SandboxPayment& p)
    {
        std::string response, error;
        ASSERT_TRUE(ov_kelvo_http_post_json(sandbox_.arc + "/v1/tx", nlohmann::json{{"rawTx", p.hex}}.dump(),
                                            response, error, 10, 1))
            << error;
    }
    static std::vector<int> pauses()
    {
        std::lock_guard<std::mutex> guard(sandbox_pause_mutex);
        return sandbox_pauses;
    }

    OvSandbox sandbox_;
    nlohmann::json info_;
    SandboxKey payer_, payee_;
};
