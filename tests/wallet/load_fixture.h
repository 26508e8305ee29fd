// Shared set-up for the wallet load, key, identity and paymail tests: the store fixture (fresh
// data folder, held state at program start) with wallet id "w1" bound, the seed cache, spent
// set, cached balance and last claim reset, the fixed mnemonic of tests/data/derive_fixture.json
// with its independently computed keys, and helpers that write the wallet file.
#pragma once

#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

#include "chain/keys.h"
#include "chain/spent_set.h"
#include "store_fixture.h"
#include "support/test_data.h"
#include "wallet/paymail.h"
#include "wallet/wallet_envelope.h"
#include "wallet/wallet_load.h"

// One key of the fixture: private key, compressed public key and address.
struct FixtureKey {
    std::string priv, pub, address;
};

inline nlohmann::json zt_load_json(const std::string& name)
{
    std::ifstream in(ov_test_data_path(name));
    return nlohmann::json::parse(in);
}

// The fixture document, read once.
inline const nlohmann::json& zt_derive_fixture()
{
    static const nlohmann::json doc = zt_load_json("derive_fixture.json");
    return doc;
}

inline const std::string& zt_fixture_mnemonic()
{
    static const std::string words = zt_derive_fixture().at("mnemonic").get<std::string>();
    return words;
}

inline OvKelvoPath zt_bip44(uint32_t account, uint32_t chain, uint32_t index)
{
    return {OV_KELVO_HARDENED + 44, OV_KELVO_HARDENED + 236, OV_KELVO_HARDENED + account, chain, index};
}

// The fixture's key at the path; the test fails when the fixture lacks it.
inline FixtureKey zt_fixture_key(const OvKelvoPath& path)
{
    for (const nlohmann::json& row : zt_derive_fixture().at("keys")) {
        if (row.at("path").get<std::vector<uint32_t>>() != std::vector<uint32_t>(path.begin(), path.end())) continue;
        return {row.at("priv").get<std::string>(), row.at("pub").get<std::string>(),
                row.at("address").get<std::string>()};
    }
    ADD_FAILURE() << "derive_fixture.json has no key at m/44'/236'/" << (path[2] - OV_KELVO_HARDENED) << "'/"
                  << path[3] << "/" << path[4];
    return {};
}

// A plain HD wallet object with the fixture mnemonic.
inline nlohmann::json zt_hd_wallet(const nlohmann::json& recv = nlohmann::json::array({0, 0, 0, 0, 0, 0}))
{
    return {{"mnemonic", zt_fixture_mnemonic()}, {"version", 2}, {"recv", recv}};
}

class LoadTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        reset_load_state();
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wallet_id = "w1";
    }
    void TearDown() override
    {
        reset_load_state();
        StoreTest::TearDown();
    }
    static void reset_load_state()
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_seed_cache_clear();
        ov_kelvo_cached_balance = -1;
        ov_kelvo_spent_set.clear();
        ov_kelvo_spent_stamps.clear();
        std::lock_guard<std::mutex> guard(ov_kelvo_paymail_claim_mutex);
        ov_kelvo_last_paymail_claim.clear();
    }
    std::string wallet_path() const { return path("wallets/w1/wallet.json"); }
    void write_wallet_text(const std::string& text) const { zt_write(wallet_path(), text); }
    void write_wallet(const nlohmann::json& wallet) const { write_wallet_text(wallet.dump(2)); }
    // The wallet sealed as "OV-REST1", as this program leaves it after a first load.
    void write_wallet_rest1(const nlohmann::json& wallet) const
    {
        zt_write(wallet_path(), "");
        ASSERT_TRUE(ov_kelvo_rest1_save(wallet_path(), wallet.dump(2)));
    }
    static bool load()
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        return ov_kelvo_wallet_load();
    }
    // Forgets the held keys so that the next load reads the file again.
    static void drop_keys()
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_main_priv.clear();
        ov_kelvo_main_address.clear();
    }
};
