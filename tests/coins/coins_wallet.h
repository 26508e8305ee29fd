// Keys and transactions for the change-coin and offer tests: the fixed mnemonic of
// tests/data/derive_fixture.json with its independently computed keys, an HD wallet held from
// it, foreign keys, and transactions serialised and signed by the project's transaction writer.
#pragma once

#include "base/held.h"
#include "chain/address.h"
#include "chain/hash.h"
#include "chain/hex.h"
#include "chain/keys.h"
#include "chain/sighash.h"
#include "chain/tx.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

struct CoinsKey {
    std::string priv, pub, address;
    OvHash160 hash{};
};

inline const nlohmann::json& coins_derive_fixture()
{
    static const nlohmann::json doc = [] {
        std::ifstream in(ov_test_data_path("derive_fixture.json"));
        return nlohmann::json::parse(in);
    }();
    return doc;
}

inline CoinsKey coins_key_from(const std::string& priv, const std::string& pub, const std::string& address)
{
    CoinsKey k{priv, pub, address, {}};
    EXPECT_TRUE(ov_kelvo_address_decode(address, k.hash)) << address;
    return k;
}

// The fixture's key at m/44'/236'/account'/chain/index.
inline CoinsKey coins_fixture_key(uint32_t account, uint32_t chain, uint32_t index)
{
    const std::vector<uint32_t> path = {OV_KELVO_HARDENED + 44, OV_KELVO_HARDENED + 236, OV_KELVO_HARDENED + account,
                                        chain, index};
    for (const nlohmann::json& row : coins_derive_fixture().at("keys")) {
        if (row.at("path").get<std::vector<uint32_t>>() != path) continue;
        return coins_key_from(row.at("priv").get<std::string>(), row.at("pub").get<std::string>(),
                              row.at("address").get<std::string>());
    }
    ADD_FAILURE() << "derive_fixture.json lacks m/44'/236'/" << account << "'/" << chain << "/" << index;
    return {};
}

inline CoinsKey coins_funds_key(uint32_t index) { return coins_fixture_key(1, 0, index); }
inline CoinsKey coins_identity_key() { return coins_fixture_key(100, 0, 0); }

// A key of nobody in the wallet, from a fixed private key.
inline CoinsKey coins_foreign_key(const std::string& priv)
{
    std::string pub;
    EXPECT_TRUE(ov_kelvo_pub_from_priv(priv, pub));
    return coins_key_from(priv, pub, ov_kelvo_address_from_pub(pub));
}

// Holds the fixture's HD wallet with funds keys 0..funds_counter; the main key is funds key 0.
inline void coins_hold_hd_wallet(const std::string& wallet_id, uint32_t funds_counter)
{
    const CoinsKey main = coins_funds_key(0), identity = coins_identity_key();
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_wallet_id = wallet_id;
    ov_kelvo_hd = true;
    ov_kelvo_mnemonic = coins_derive_fixture().at("mnemonic").get<std::string>();
    ov_kelvo_recv = {0, funds_counter, 0, 0, 0, 0};
    ov_kelvo_main_priv = main.priv;
    ov_kelvo_main_pub = main.pub;
    ov_kelvo_main_address = main.address;
    ov_kelvo_identity_pub = identity.pub;
    ov_kelvo_identity_address = identity.address;
}

inline TxInput coins_input(const std::string& txid, int32_t vout, int64_t sats, const CoinsKey& key)
{
    TxInput in;
    in.txid = txid;
    in.vout = vout;
    in.satoshis = sats;
    in.priv_hex = key.priv;
    in.pub_hex = key.pub;
    in.key_hash = key.hash;
    return in;
}

inline TxOutput coins_pay(const OvHash160& hash, int64_t sats)
{
    return {sats, ov_kelvo_p2pkh_script(hash)};
}

// A 23-byte P2SH output and a 0-sat OP_FALSE OP_RETURN data output.
inline TxOutput coins_p2sh(int64_t sats)
{
    OvBytes script = {0xa9, 0x14};
    script.resize(22, 0x5c);
    script.push_back(0x87);
    return {sats, script};
}

inline TxOutput coins_data_output()
{
    return {0, {0x00, 0x6a, 0x04, 't', 'e', 's', 't'}};
}

struct CoinsTx {
    std::string hex;
    std::string txid;  // double SHA-256 of the bytes, reversed, lower-case hex
};

// Serialises the transaction after signing its first signed_count inputs (the others keep
// empty unlocking scripts, as the seller's input of a half-signed offer does).
inline CoinsTx coins_signed_tx(std::vector<TxInput> inputs, const std::vector<TxOutput>& outputs,
                               size_t signed_count)
{
    for (size_t i = 0; i < signed_count && i < inputs.size(); ++i) {
        TxInput& in = inputs[i];
        EXPECT_TRUE(ov_kelvo_sign_input(in, inputs, outputs, in.key_hash, in.priv_hex, in.pub_hex)) << i;
    }
    const OvBytes raw = ov_kelvo_serialize_tx(inputs, outputs, false);
    EXPECT_FALSE(raw.empty());
    OvHash256 id = ov_sha256d(raw);
    std::reverse(id.begin(), id.end());
    return {ov_kelvo_hex_encode(raw), ov_kelvo_hex_encode(id.data(), id.size())};
}
