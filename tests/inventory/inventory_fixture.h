// Shared pieces of the inventory tests: a fresh data folder per test with the inventory's
// process-wide caches emptied, a held wallet reset, the files under the data folder, and the
// 1Sat output scripts in both orders wrapped in raw transactions.
#pragma once

#include "base/held.h"
#include "base/secure.h"
#include "chain/hash.h"
#include "chain/hex.h"
#include "chain/inscription.h"
#include "chain/tx.h"
#include "inventory/explorer.h"
#include "inventory/test_seams.h"
#include "inventory/token_outputs.h"
#include "support/scoped_appdata.h"
#include "support/scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// Empties the held wallet fields the inventory reads. Takes ov_kelvo_state_lock.
inline void inv_clear_held()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_wallet_id.clear();
    ov_kelvo_hd = false;
    ov_kelvo_mnemonic.clear();
    ov_kelvo_main_priv.clear();
    ov_kelvo_main_pub.clear();
    ov_kelvo_main_address.clear();
    ov_kelvo_identity_pub.clear();
    ov_kelvo_identity_address.clear();
    ov_kelvo_recv = {0, 0, 0, 0, 0, 0};
    ov_kelvo_owned_ords.clear();
}

class InvDataTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        inv_clear_held();
        ov_kelvo_chain_caches_reset_for_test();
        ov_kelvo_clear_token_caches();
    }
    void TearDown() override { inv_clear_held(); }

    // Every file below the data folder's root, as paths relative to it.
    std::vector<std::string> all_files() const
    {
        std::vector<std::string> out;
        const std::filesystem::path root = appdata.root.path;
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            if (e.is_regular_file()) out.push_back(std::filesystem::relative(e.path(), root).generic_string());
        return out;
    }

    ScopedAppData appdata;
};

inline OvBytes inv_bytes(const std::string& s) { return OvBytes(s.begin(), s.end()); }

inline OvHash160 inv_hash(uint8_t fill)
{
    OvHash160 h{};
    h.fill(fill);
    return h;
}

// The envelope alone (content type, optional text field, body).
inline OvBytes inv_envelope(const std::string& type, const OvBytes& body, const std::string& text = "")
{
    OvBytes s = {0x00, 0x63};
    ov_kelvo_put_pushdata(s, inv_bytes("ord"));
    s.push_back(0x51);
    ov_kelvo_put_pushdata(s, inv_bytes(type));
    if (!text.empty()) {
        s.push_back(0x55);
        ov_kelvo_put_pushdata(s, inv_bytes(text));
    }
    s.push_back(0x00);
    ov_kelvo_put_pushdata(s, body);
    s.push_back(0x68);
    return s;
}

inline OvBytes inv_p2pkh(const OvHash160& h)
{
    // Sized up front: growing a three-byte vector here trips a false -Warray-bounds in mingw's GCC 12.
    OvBytes s;
    s.reserve(25);
    s.insert(s.end(), {0x76, 0xa9, 0x14});
    s.insert(s.end(), h.begin(), h.end());
    s.push_back(0x88);
    s.push_back(0xac);
    return s;
}

// A 1Sat output script: the P2PKH part first, or the envelope first.
inline OvBytes inv_ord_script(const OvHash160& owner, const std::string& type, const OvBytes& body, bool p2pkh_first,
                              const std::string& text = "")
{
    OvBytes env = inv_envelope(type, body, text), pk = inv_p2pkh(owner);
    OvBytes s = p2pkh_first ? pk : env;
    const OvBytes& tail = p2pkh_first ? env : pk;
    s.insert(s.end(), tail.begin(), tail.end());
    return s;
}

// A raw transaction (one made-up input) with the scripts as 1-sat outputs, and its txid.
struct InvRawTx {
    OvBytes raw;
    std::string hex;
    std::string txid;
};
inline InvRawTx inv_raw_tx(const std::vector<OvBytes>& scripts, int salt = 0)
{
    TxInput in;
    in.txid = std::string(62, 'a') + (salt < 10 ? "0" : "") + std::to_string(salt % 100);
    std::vector<TxOutput> outs;
    for (const OvBytes& s : scripts) outs.push_back(TxOutput{1, s});
    InvRawTx tx;
    tx.raw = ov_kelvo_serialize_tx({in}, outs, false);
    tx.hex = ov_kelvo_hex_encode(tx.raw);
    OvHash256 h = ov_sha256d(tx.raw);
    std::reverse(h.begin(), h.end());
    tx.txid = ov_kelvo_hex_encode(h.data(), h.size());
    return tx;
}

#include "support/fake_fixture.h"

// A fake service standing in for every endpoint, with a fresh data folder and empty caches.
class InvFakeTest : public OvFakeTest {
protected:
    void SetUp() override
    {
        OvFakeTest::SetUp();
        inv_clear_held();
        ov_kelvo_chain_caches_reset_for_test();
        ov_kelvo_clear_token_caches();
    }
    void TearDown() override
    {
        inv_clear_held();
        OvFakeTest::TearDown();
    }
    // Paths of the logged requests, in order.
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const OvFakeRequest& r : fake.requests()) out.push_back(r.path + (r.query.empty() ? "" : "?" + r.query));
        return out;
    }
    static std::string woc(const std::string& path) { return "/v1/bsv/main" + path; }

    ScopedAppData appdata;
};

#include "chain/address.h"

// A key of nobody in particular, from a fixed private key: its address and hash160.
struct InvKey {
    std::string address;
    OvHash160 hash{};
};
inline InvKey inv_key(int n)
{
    const std::string priv = std::string(63, '0') + "0123456789abcdef"[n % 16];
    std::string pub;
    EXPECT_TRUE(ov_kelvo_pub_from_priv(priv, pub));
    InvKey k;
    k.address = ov_kelvo_address_from_pub(pub);
    EXPECT_TRUE(ov_kelvo_address_decode(k.address, k.hash));
    return k;
}

#include "base/settings.h"
#include "base/test_seams.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"

#include <nlohmann/json.hpp>

// The sandbox chain reset to the "inventory" scenario, with the settings pointing at it and
// empty chain caches; info holds the scenario's description.
class InvSandboxTest : public InvDataTest {
protected:
    void SetUp() override
    {
        InvDataTest::SetUp();
        std::string error;
        ASSERT_TRUE(ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox, error)) << error;
        ASSERT_TRUE(ov_settings_set_for_test(ov_sandbox_settings(sandbox)));
        ASSERT_TRUE(ov_sandbox_post(sandbox, "reset", nlohmann::json{{"scenario", "inventory"}}, info, error))
            << error;
        ov_kelvo_chain_caches_reset_for_test();
    }
    void TearDown() override
    {
        ov_settings_reset();
        InvDataTest::TearDown();
    }
    // Scripts one of the sandbox's faults.
    void fault(const nlohmann::json& body)
    {
        nlohmann::json out;
        std::string error;
        ASSERT_TRUE(ov_sandbox_post(sandbox, "fault", body, out, error)) << error;
    }

    OvSandbox sandbox;
    nlohmann::json info;
};
