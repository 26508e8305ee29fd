// A payment chosen and signed by our gathering, change address and selection, taken by the
// sandbox chain, whose network checks every script with @bsv/sdk and the fee against its own
// rate: judged by where the satoshis end up in its state dump, not by our texts.
#include "base/settings.h"
#include "base/test_seams.h"
#include "chain/address.h"
#include "chain/hex.h"
#include "chain/keys.h"
#include "chain/sighash.h"
#include "coins/change_address.h"
#include "coins/coin_gather.h"
#include "coins/coin_select.h"
#include "coins_fixture.h"
#include "net/http.h"
#include "net/woc.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"
#include "wallet/identity.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using nlohmann::json;

namespace {

using CoinSet = std::set<std::tuple<std::string, int32_t, int64_t>>;

// Each test starts from a freshly reset "seeded_wallet" sandbox, with settings pointing the
// program's services at it. info_ keeps the reset reply, whose "wallets" list gives each scenario
// wallet's name, mnemonic and coins.
class SelectOnSandbox : public CoinsTest {
protected:
    void SetUp() override
    {
        CoinsTest::SetUp();
        std::string error;
        ASSERT_TRUE(ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox_, error)) << error;
        ASSERT_TRUE(ov_settings_set_for_test(ov_sandbox_settings(sandbox_)));
        ASSERT_TRUE(ov_sandbox_post(sandbox_, "reset", {{"scenario", "seeded_wallet"}}, info_, error)) << error;
    }
    void TearDown() override
    {
        ov_settings_reset();
        CoinsTest::TearDown();
    }
    // A missing name is reported as a test failure and returns an empty object instead of ending
    // the test.
    json wallet(const std::string& name) const
    {
        for (const json& w : info_["wallets"])
            if (w["name"] == name) return w;
        ADD_FAILURE() << "no wallet " << name;
        return json::object();
    }
    // Holds the scenario wallet as the load would: main key = funds key 0, counter 0.
    void hold_wallet(const std::string& name)
    {
        // The wallet globals are written under the state lock, and the receive state starts empty.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wallet_id = name;
        ov_kelvo_hd = true;
        ov_kelvo_mnemonic = wallet(name)["mnemonic"].get<std::string>();
        ov_kelvo_recv = {};
        ASSERT_TRUE(ov_kelvo_derive_account(1, 0, ov_kelvo_main_priv, ov_kelvo_main_pub, ov_kelvo_main_address));
        std::string priv;
        ASSERT_TRUE(ov_kelvo_derive(OV_KELVO_IDENTITY_PATH, priv, ov_kelvo_identity_pub, ov_kelvo_identity_address));
        // Only the identity public key and address are kept, so the private key derived alongside
        // them is wiped here.
        ov_kelvo_secure_clear(priv);
    }
    // Reads the sandbox's state dump and keeps it in last_state_ for checks on its "accepted"
    // list. Returns the address's coins as (txid, vout, satoshis); an address with no entry gives
    // an empty set.
    CoinSet coins_in_state(const std::string& address)
    {
        json state;
        std::string error;
        EXPECT_TRUE(ov_sandbox_get(sandbox_, "state", state, error)) << error;
        last_state_ = state;
        CoinSet set;
        for (const json& c : state["utxos"].value(address, json::array()))
            set.insert({c["txid"].get<std::string>(), c["vout"].get<int32_t>(), c["satoshis"].get<int64_t>()});
        return set;
    }

    OvSandbox sandbox_;
    json info_;
    json last_state_;
};

TEST_F(SelectOnSandbox, GatheredSelectedAndSignedPaymentIsTaken)
{
    hold_wallet("dana");
    const std::string payee = wallet("erin")["coins"][0]["address"];
    OvHash160 payee_hash{};
    ASSERT_TRUE(ov_kelvo_address_decode(payee, payee_hash));
    const std::string funds = ov_kelvo_main_address;
    // The derived main address must be dana's first scenario address, or the coins gathered below
    // would not be hers.
    ASSERT_EQ(funds, wallet("dana")["coins"][0]["address"]);
    const CoinSet before = coins_in_state(funds);
    // Seven coins before the payment, 109,300 sats in all, which matches the gathered total below.
    ASSERT_EQ(before.size(), 7u);

    // Held to the end of the test. The lock is recursive, so it can stay held across calls below
    // that lock it again on this thread.
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    std::vector<OvKelvoUtxo> listed;
    std::string error;
    bool complete = false;
    // The listing comes from the sandbox's address service and goes into the cache, with its
    // completeness flag, before gathering.
    ASSERT_TRUE(ov_kelvo_woc_address_utxos(funds, listed, error, true, &complete)) << error;
    ov_kelvo_utxo_cache_put(funds, listed, true, false, complete, -1);

    std::vector<TxInput> inputs;
    OvTxInputsWipe wipe{inputs};
    int64_t total = 0;
    ASSERT_TRUE(ov_kelvo_gather_inputs(inputs, total, error, nullptr, false)) << error;
    EXPECT_EQ(total, 60000 + 25000 + 12000 + 7000 + 3000 + 1500 + 800);
    OvHash160 change_hash{};
    ASSERT_TRUE(choose_change_address(change_hash, error)) << error;
    std::vector<TxOutput> outputs;
    int64_t fee = 0;
    const int64_t amount = 70000;
    // 70,000 plus the fee needs more than the 60,000 coin alone, and 85,000 covers it with change
    // left over, so two inputs are spent.
    ASSERT_TRUE(ov_kelvo_build_tx(inputs, outputs, change_hash, {{amount, ov_kelvo_p2pkh_script(payee_hash)}}, fee,
                                  error, 0))
        << error;
    ASSERT_EQ(inputs.size(), 2u);  // 60,000 and 25,000
    ASSERT_EQ(outputs.size(), 2u);
    const int64_t change = outputs[1].satoshis;
    // The fee is checked against the coins actually spent rather than a recomputed rate, because
    // the sandbox judges the fee against its own rate.
    EXPECT_EQ(fee, 60000 + 25000 - amount - change);

    OvSighashHashes hashes;
    // The hashes are built from the final inputs and outputs, and each input is then signed with
    // the key gathered with it.
    ASSERT_TRUE(ov_kelvo_sighash_hashes(inputs, outputs, hashes));
    for (TxInput& in : inputs)
        ASSERT_TRUE(ov_kelvo_sign_input_hashed(in, hashes, in.key_hash, in.priv_hex, in.pub_hex));
    const OvBytes raw = ov_kelvo_serialize_tx(inputs, outputs, false);
    EXPECT_LE(raw.size(), ov_kelvo_serialize_tx(inputs, outputs, true).size());  // the estimate never falls short
    std::string response;
    const std::string body = json{{"rawTx", ov_kelvo_hex_encode(raw)}}.dump();
    // Broadcast as hex in a JSON body to the ARC endpoint from settings. The reply must carry a
    // 64-character txid.
    ASSERT_TRUE(ov_kelvo_http_post_json(ov_settings()->arc_base + "/v1/tx", body, response, error, 30, 1))
        << error << " " << response;
    const std::string txid = json::parse(response, nullptr, false).value("txid", "");
    ASSERT_EQ(txid.size(), 64u) << response;

    const CoinSet at_payee = coins_in_state(payee);
    // The sandbox must record this txid as its latest accepted transaction, taken through "arc".
    EXPECT_EQ(last_state_["accepted"].back()["txid"], txid);
    EXPECT_EQ(last_state_["accepted"].back()["service"], "arc");
    EXPECT_TRUE(at_payee.count({txid, 0, amount}));
    // The funds address must end up holding the old coins minus each spent input, each erased
    // exactly once, plus the change at output 1. The payment sits at output 0 of the payee.
    CoinSet expected = before;
    for (const TxInput& in : inputs) EXPECT_EQ(expected.erase({in.txid, in.vout, in.satoshis}), 1u) << in.txid;
    expected.insert({txid, 1, change});
    EXPECT_EQ(coins_in_state(funds), expected);
}

} // namespace
