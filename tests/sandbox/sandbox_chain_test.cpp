// Our chain clients and signer against the sandbox chain, whose network judges transactions with
// @bsv/sdk's interpreter: a payment signed by ov_kelvo_sign_input is taken and the same payment
// signed over an amount 1 sat off is refused; the listings read a seeded wallet completely,
// across their pages.
#include "base/settings.h"
#include "chain/address.h"
#include "chain/hash.h"
#include "chain/hex.h"
#include "chain/keys.h"
#include "chain/outpoint.h"
#include "chain/sighash.h"
#include "chain/tx.h"
#include "net/http.h"
#include "net/onesat.h"
#include "net/woc.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

using nlohmann::json;

namespace {

// The path of the seeded funding coins; both dana's and erin's keys are derived at it.
const char* const kFundsPath = "m/44'/236'/1'/0/0";

// Keys and address at one path. hash is decoded from the address and goes into the 20-byte push of
// p2pkh.
struct Key {
    std::string priv_hex;
    std::string pub_hex;
    std::string address;
    OvHash160 hash{};
};

// "m/44'/236'/1'/0/0" as five indices.
bool parse_path(const std::string& text, OvKelvoPath& path)
{
    if (text.rfind("m/", 0) != 0) return false;
    size_t pos = 2;
    // Reads exactly path.size() segments, each taken up to the next slash or the end of the text.
    for (size_t i = 0; i < path.size(); ++i) {
        size_t end = text.find('/', pos);
        std::string part = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // A trailing apostrophe marks a hardened index. For example, 44' becomes 44 +
        // OV_KELVO_HARDENED.
        bool hardened = !part.empty() && part.back() == '\'';
        if (hardened) part.pop_back();
        // Only digits may remain once the apostrophe is stripped, so empty or signed segments are
        // refused.
        if (part.empty() || part.find_first_not_of("0123456789") != std::string::npos) return false;
        path[i] = static_cast<uint32_t>(std::strtoul(part.c_str(), nullptr, 10)) + (hardened ? OV_KELVO_HARDENED : 0);
        // Only the last slot may end the text, so a path with fewer or more segments than
        // path.size() is refused.
        if ((end == std::string::npos) != (i + 1 == path.size())) return false;
        // When end is npos, end + 1 wraps to 0. This happens only on the last segment, after which
        // the loop stops.
        pos = end + 1;
    }
    return true;
}

// The key at the path of the mnemonic, derived here, independently of the sandbox.
Key derive(const std::string& mnemonic, const std::string& path_text)
{
    Key key;
    OvKelvoPath path{};
    std::array<uint8_t, 64> seed{};
    OvKelvoNode master;
    // Any failing step records a failure but still returns key, possibly partly filled, so callers
    // then see mismatched fields.
    if (!parse_path(path_text, path) || !ov_kelvo_bip39_seed(mnemonic, "", seed) ||
        !ov_kelvo_bip32_master(seed.data(), seed.size(), master) ||
        !ov_kelvo_derive_from(master, path, key.priv_hex, key.pub_hex, key.address) ||
        !ov_kelvo_address_decode(key.address, key.hash))
        ADD_FAILURE() << "cannot derive " << path_text;
    return key;
}

// Builds the standard pay-to-key-hash locking script around the 20-byte hash.
OvBytes p2pkh(const OvHash160& hash)
{
    OvBytes s = {0x76, 0xa9, 0x14};
    s.insert(s.end(), hash.begin(), hash.end());
    s.insert(s.end(), {0x88, 0xac});
    return s;
}

// The transaction id is the double SHA-256 of the raw bytes in reversed byte order.
std::string txid_of(const OvBytes& raw)
{
    OvHash256 h = ov_sha256d(raw);
    std::reverse(h.begin(), h.end());
    return ov_kelvo_hex_encode(h.data(), h.size());
}

using CoinSet = std::set<std::tuple<std::string, int32_t, int64_t>>;

class SandboxChainTest : public ::testing::Test {
protected:
    // Points settings at the sandbox and resets it to the seeded_wallet scenario, so each test
    // starts from the same coins. info keeps the reset's answer.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox, error)) << error;
        ASSERT_TRUE(ov_settings_set_for_test(ov_sandbox_settings(sandbox)));
        ASSERT_TRUE(ov_sandbox_post(sandbox, "reset", {{"scenario", "seeded_wallet"}}, info, error)) << error;
        ASSERT_EQ(info.value("name", ""), "seeded_wallet") << info.dump();
    }
    // Undoes the settings replaced in SetUp.
    void TearDown() override { ov_settings_reset(); }

    // Finds a seeded wallet by name. An unknown name records a failure and returns an empty
    // object.
    json wallet(const std::string& name) const
    {
        for (const json& w : info["wallets"])
            if (w["name"] == name) return w;
        ADD_FAILURE() << "no wallet " << name;
        return json::object();
    }
    json state()
    {
        json out;
        std::string error;
        EXPECT_TRUE(ov_sandbox_get(sandbox, "state", out, error)) << error;
        return out;
    }
    CoinSet coins_in_state(const std::string& address)
    {
        CoinSet set;
        // Coins of one address in the sandbox's current state. An address absent from utxos gives
        // an empty set.
        for (const json& c : state()["utxos"].value(address, json::array()))
            set.insert({c["txid"].get<std::string>(), c["vout"].get<int32_t>(), c["satoshis"].get<int64_t>()});
        return set;
    }
    // Logged requests of the service whose path ends with the suffix.
    size_t logged(const std::string& service, const std::string& suffix)
    {
        json log;
        std::string error;
        EXPECT_TRUE(ov_sandbox_get(sandbox, "log?service=" + service, log, error)) << error;
        size_t n = 0;
        for (const json& r : log["requests"]) {
            std::string path = r["path"];
            // A suffix match, so the query part of a request path is not expected after the
            // suffix.
            if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
                ++n;
        }
        return n;
    }

    OvSandbox sandbox;
    json info;
};

TEST_F(SandboxChainTest, WocListingsReadTheSeededCoinsCompletelyAcrossPages)
{
    json answer;
    std::string error;
    // Shrinks the woc page size to 3, so seven coins take three pages.
    ASSERT_TRUE(ov_sandbox_post(sandbox, "woc-page-size", {{"size", 3}}, answer, error)) << error;
    json dana = wallet("dana");
    const std::string funds = dana["coins"][0]["address"];
    EXPECT_EQ(derive(dana["mnemonic"], kFundsPath).address, funds);

    std::vector<OvKelvoUtxo> coins;
    bool complete = false;
    // complete reports whether every page was read.
    ASSERT_TRUE(ov_kelvo_woc_address_utxos(funds, coins, error, true, &complete)) << error;
    EXPECT_TRUE(complete);
    CoinSet got;
    for (const OvKelvoUtxo& c : coins) got.insert({c.txid, c.vout, c.satoshis});
    CoinSet want = coins_in_state(funds);
    EXPECT_EQ(want.size(), 7u);
    EXPECT_EQ(got, want);
    EXPECT_EQ(logged("woc", "/unspent/all"), 3u);  // 7 coins, 3 a page
}

TEST_F(SandboxChainTest, OrdinalsListingReadsEveryInscriptionAndTokenAcrossPages)
{
    const std::string ords = wallet("dana")["pictures"][0]["address"];
    std::unordered_set<std::string> outpoints;
    ASSERT_TRUE(ov_kelvo_ord_outpoints(ords, outpoints));

    std::set<std::string> want;
    const json now = state();
    for (const json& o : now["origins"]) {
        // The expected outpoints are the origins that the address owns and that are neither spent
        // nor burned.
        if (o["owner"] != ords || o["spent"].get<bool>() || o["burned"].get<bool>()) continue;
        std::string outpoint = o["outpoint"];
        // The outpoint text is a 64-character txid, one separator, then the output index, so the
        // index starts at offset 65.
        want.insert(ov_kelvo_outpoint_key(outpoint.substr(0, 64), std::atoi(outpoint.c_str() + 65)));
    }
    // Every token lot at the address must already be among those origins.
    for (const json& lot : info["tokens"][0]["lots"]) {
        if (lot["address"] != ords) continue;
        std::string outpoint = lot["outpoint"];
        EXPECT_TRUE(want.count(ov_kelvo_outpoint_key(outpoint.substr(0, 64), std::atoi(outpoint.c_str() + 65))));
    }
    EXPECT_EQ(want.size(), 108u);  // 105 pictures and 3 token lots
    EXPECT_EQ(std::set<std::string>(outpoints.begin(), outpoints.end()), want);
    // 108 items at 100 a page need two pages.
    EXPECT_EQ(logged("onesat", "/api/txos/address/" + ords + "/unspent"), 2u);  // 100 a page
    EXPECT_EQ(logged("onesat", "/api/bsv20/" + ords + "/unspent"), 1u);
}

TEST_F(SandboxChainTest, PaymentSignedByOurSignerIsTakenAndOneSatOffIsRefused)
{
    json dana = wallet("dana");
    Key payer = derive(dana["mnemonic"], kFundsPath);
    Key payee = derive(wallet("erin")["mnemonic"], kFundsPath);
    ASSERT_EQ(payer.address, dana["coins"][0]["address"]);
    CoinSet before = coins_in_state(payer.address);
    ASSERT_FALSE(before.empty());
    // Picks the largest coin, so it can cover the amount plus the fee.
    const auto& [coin_txid, coin_vout, coin_sats] = *std::max_element(
        before.begin(), before.end(), [](const auto& a, const auto& b) { return std::get<2>(a) < std::get<2>(b); });
    const int64_t amount = 10000, fee = 300;
    // The second output sends the change back to the payer: coin_sats - 10000 - 300.
    std::vector<TxOutput> outputs = {{amount, p2pkh(payee.hash)}, {coin_sats - amount - fee, p2pkh(payer.hash)}};

    // The signature commits to the spent amount; the raw transaction does not carry it.
    auto signed_over = [&](int64_t sats) {
        TxInput in;
        in.txid = coin_txid;
        in.vout = coin_vout;
        in.satoshis = sats;
        in.priv_hex = payer.priv_hex;
        in.pub_hex = payer.pub_hex;
        in.key_hash = payer.hash;
        std::vector<TxInput> inputs = {in};
        EXPECT_TRUE(ov_kelvo_sign_input(inputs[0], inputs, outputs, payer.hash, payer.priv_hex, payer.pub_hex));
        OvBytes raw = ov_kelvo_serialize_tx(inputs, outputs, false);
        ov_kelvo_tx_inputs_wipe_keys(inputs);
        return raw;
    };
    auto submit = [&](const OvBytes& raw, std::string& response, std::string& error) {
        json body = {{"txhex", ov_kelvo_hex_encode(raw)}};
        return ov_kelvo_http_post_json(ov_settings().woc_base + "/tx/raw", body.dump(), response, error, 30, 1);
    };

    // Signed over one satoshi more than the coin holds. The raw bytes look valid, but the
    // signature must fail verification.
    OvBytes off = signed_over(coin_sats + 1);
    std::string response, error;
    EXPECT_FALSE(submit(off, response, error));
    EXPECT_NE(error.find("mandatory-script-verify-flag-failed"), std::string::npos) << error;
    json after_refusal = state();
    // The refused payment leaves the payer's coins as they were and is recorded as refused under
    // its own txid.
    EXPECT_EQ(coins_in_state(payer.address), before);
    EXPECT_EQ(after_refusal["refused"].back()["txid"], txid_of(off));
    EXPECT_EQ(ov_kelvo_woc_tx_status(txid_of(off)), 1);

    OvBytes good = signed_over(coin_sats);
    const std::string txid = txid_of(good);
    ASSERT_TRUE(submit(good, response, error)) << error;
    // The reply must be the txid as a JSON string. Parsing with exceptions off turns a non-JSON
    // reply into a discarded value, which fails the comparison.
    EXPECT_EQ(json::parse(response, nullptr, false), json(txid)) << response;
    EXPECT_EQ(ov_kelvo_woc_tx_status(txid), 0);
    EXPECT_TRUE(coins_in_state(payee.address).count({txid, 0, amount}));
    EXPECT_FALSE(coins_in_state(payer.address).count({coin_txid, coin_vout, coin_sats}));
    EXPECT_EQ(state()["accepted"].back()["service"], "woc");

    // The payer's listing now holds the unconfirmed change and, once the mempool filter has read
    // the unconfirmed history, no longer the spent coin.
    std::vector<OvKelvoUtxo> coins;
    ASSERT_TRUE(ov_kelvo_woc_address_utxos(payer.address, coins, error, true)) << error;
    CoinSet listed;
    for (const OvKelvoUtxo& c : coins) listed.insert({c.txid, c.vout, c.satoshis});
    // The change is output 1 of the new transaction, and it must be listed while still
    // unconfirmed.
    EXPECT_TRUE(listed.count({txid, 1, coin_sats - amount - fee}));
    EXPECT_FALSE(listed.count({coin_txid, coin_vout, coin_sats}));
    EXPECT_EQ(listed, coins_in_state(payer.address));
}

} // namespace
