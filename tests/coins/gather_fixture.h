// Set-up shared by the gathering tests: the fixture's HD wallet held (funds keys 0 and 1, the
// identity key), loopback settings on a closed port unless a test starts a chain stand-in,
// coin-cache entries stored directly, and the gathering run with the state lock held.
#pragma once

#include "base/test_seams.h"
#include "chain/outpoint.h"
#include "coins/coin_gather.h"
#include "coins/coin_select.h"
#include "coins_fixture.h"
#include "coins_wallet.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

// A 64-digit txid that names n: "aaa...n".
inline std::string gather_txid(int n)
{
    const std::string id = std::to_string(n);
    return std::string(64 - id.size(), 'a') + id;
}

inline OvKelvoUtxo gather_coin(int n, int64_t sats, int32_t height)
{
    return {gather_txid(n), n % 3, sats, height};
}

// The ledger key of gather_coin(n, ...).
inline std::string gather_key(int n)
{
    return ov_kelvo_outpoint_text(gather_txid(n), n % 3);
}

// Built-in settings with every endpoint on a closed loopback port and the given oracle rows.
inline OvSettings gather_settings(const std::vector<std::array<std::string, 3>>& rows = {})
{
    OvSettings s = ov_settings_builtin();
    s.home_base = s.woc_base = s.onesat_host = s.onesat_base = s.arc_base = s.product_page = "http://127.0.0.1:9";
    for (size_t i = 0; i < s.house_games.size(); ++i)
        s.house_games[i].oracles = i < rows.size() ? rows[i] : std::array<std::string, 3>{};
    return s;
}

struct Gathered {
    bool ok = false;
    std::vector<TxInput> inputs;
    int64_t total = -1;
    std::string error;
};

class GatherTest : public CoinsTest {
protected:
    void SetUp() override
    {
        CoinsTest::SetUp();
        ASSERT_TRUE(ov_settings_set_for_test(gather_settings()));
        coins_hold_hd_wallet("w1", 1);
    }
    void TearDown() override
    {
        ov_settings_reset();
        CoinsTest::TearDown();
    }
    static void cache(const std::string& address, const std::vector<OvKelvoUtxo>& coins)
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_utxo_cache_put(address, coins, true, false, true, -1);
    }
    static Gathered gather(const std::vector<std::string>* excluded = nullptr)
    {
        Gathered g;
        g.error = "left over";
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        g.ok = ov_kelvo_gather_inputs(g.inputs, g.total, g.error, excluded, false);
        return g;
    }
    static std::vector<std::string> txids(const std::vector<TxInput>& inputs)
    {
        std::vector<std::string> out;
        for (const TxInput& in : inputs) out.push_back(in.txid);
        return out;
    }

    const CoinsKey funds0_ = coins_funds_key(0), funds1_ = coins_funds_key(1), identity_ = coins_identity_key();
};
