// Paying marketplace posts on the sandbox chain: a listing post lands as one transaction with
// the house fee, the oracle sat and the payload carried byte for byte, then change; a buy
// post keeps its offer's coin out of its own funding and locks it.
#include "coins/broadcast_sandbox.h"
#include "base/secure.h"
#include "chain/keys.h"
#include "chain/outpoint.h"
#include "coins/offer_locks.h"
#include "tovani/post_digest.h"
#include "tovani/post_send.h"
#include "wallet/identity.h"
#include "wallet/test_seams.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Runs the pay_wallets scenario, with pia paying and quinn as payee.
class PostSendOnSandbox : public SandboxCoinsTest {
protected:
    std::string scenario() const override { return "pay_wallets"; }
    std::string payer_name() const override { return "pia"; }
    std::string payee_name() const override { return "quinn"; }

    // The transaction as the sandbox's explorer serves it.
    bool load_tx(const std::string& txid, std::vector<TxInput>& ins, std::vector<TxOutput>& outs)
    {
        std::string body, error;
        // Reads the raw transaction hex from the sandbox's explorer.
        if (!ov_kelvo_http_get(sandbox_.woc + "/tx/" + txid + "/hex", body, error, 10, false)) return false;
        while (!body.empty() && (body.back() == '\n' || body.back() == '"')) body.pop_back();
        // The body may arrive as a quoted JSON string. A trailing newline and quotes are stripped,
        // then a leading quote is removed, before hex decoding.
        if (!body.empty() && body.front() == '"') body.erase(0, 1);
        return ov_kelvo_parse_tx(ov_kelvo_hex_decode(body), ins, outs);
    }
    // Sums the satoshis of the address's coins that came from txid in the state dump. An address
    // with no entry reads as an empty array and gives 0.
    static int64_t sats_at(const json& st, const std::string& address, const std::string& txid)
    {
        int64_t sum = 0;
        for (const json& c : st["utxos"].value(address, json::array()))
            if (c["txid"] == txid) sum += c["satoshis"].get<int64_t>();
        return sum;
    }
    static std::string txid_of(const std::string& text)
    {
        // Everything after the 9-character "success: " prefix, with no length cap; any other text
        // gives "".
        return text.rfind("success: ", 0) == 0 ? text.substr(9) : std::string();
    }
    // Skips OP_FALSE OP_RETURN and the push prefix: 3 bytes for a direct push, 4 for OP_PUSHDATA1,
    // 5 for OP_PUSHDATA2. The length byte is not checked against the rest.
    static std::string data_of(const TxOutput& out)
    {
        const OvBytes& s = out.locking_script;
        if (s.size() < 4 || s[0] != 0x00 || s[1] != 0x6a) return {};
        size_t pos = 3;
        if (s[2] == 0x4c) pos = 4;
        else if (s[2] == 0x4d) pos = 5;
        return std::string(s.begin() + static_cast<std::ptrdiff_t>(pos), s.end());
    }
};

TEST_F(PostSendOnSandbox, ListingPostPaysFeeOracleAndCarriesThePayload)
{
    // The two addresses are read so the payments can be found in the state dump.
    const std::string house = ov_settings()->house_address;
    const std::string oracle = ov_settings()->book_oracle_address;
    const json before = state();
    // The 75-byte post uses a direct push and the 256-byte post uses OP_PUSHDATA2.
    for (size_t size : {75u, 256u}) {
        // The {"type":"tv_list","x":""} wrapper is 25 characters, so size 75 gets 50 q's.
        const std::string payload = "{\"type\":\"tv_list\",\"x\":\"" + std::string(size - 25, 'q') + "\"}";
        ASSERT_EQ(payload.size(), size);
        const std::string text = ov_kelvo_post_tovani(payload, true);
        const std::string txid = txid_of(text);
        ASSERT_FALSE(txid.empty()) << text;
        std::vector<TxInput> ins;
        std::vector<TxOutput> outs;
        ASSERT_TRUE(load_tx(txid, ins, outs));
        ASSERT_EQ(outs.size(), 4u) << "fee, oracle, data, change";
        EXPECT_EQ(outs[0].satoshis, 1000000);
        EXPECT_EQ(outs[1].satoshis, 1);
        EXPECT_EQ(outs[2].satoshis, 0);
        EXPECT_EQ(data_of(outs[2]), payload);
        // Change returns to the payer's main P2PKH script.
        EXPECT_EQ(outs[3].locking_script, ov_kelvo_p2pkh_script(payer_.hash));
        const json after = state();
        // The chain's state dump must agree with the parsed outputs: fee to the house, one sat to
        // the oracle, and the change to the payer.
        EXPECT_EQ(sats_at(after, house, txid), 1000000);
        EXPECT_EQ(sats_at(after, oracle, txid), 1);
        EXPECT_EQ(sats_at(after, payer_.address, txid), outs[3].satoshis);
        EXPECT_TRUE(in_mempool(txid));
    }
    const json after = state();
    // Exactly two new mempool transactions across both posts, so nothing else was broadcast.
    EXPECT_EQ(after["mempool"].size(), before["mempool"].size() + 2);
}

TEST_F(PostSendOnSandbox, BuyPostKeepsItsOfferCoinOutAndLocksIt)
{
    // A half-signed offer funded by the payer's largest coin (1,500,000 sats), never broadcast.
    const SandboxPayment offer = payment(0, 1000, 50);
    // The offer's first input is the buyer's coin, taken as outpoint text.
    const std::string offer_coin = ov_kelvo_outpoint_text(offer.inputs[0].txid, offer.inputs[0].vout);
    const std::string payload = json{{"type", "tv_buy"}, {"offer", offer.hex}}.dump();
    const std::string text = ov_kelvo_post_tovani(payload, false);
    const std::string txid = txid_of(text);
    ASSERT_FALSE(txid.empty()) << text;
    std::vector<TxInput> ins;
    std::vector<TxOutput> outs;
    ASSERT_TRUE(load_tx(txid, ins, outs));
    // No funding input of the post may spend the offer's coin.
    for (const TxInput& in : ins) EXPECT_NE(ov_kelvo_outpoint_text(in.txid, in.vout), offer_coin);
    // Without a house fee, the oracle sat is at index 0 and the data at index 1.
    EXPECT_EQ(outs[0].satoshis, 1);
    EXPECT_EQ(data_of(outs[1]), payload);
    std::vector<std::string> locks;
    {
        // The offer locks are read under ov_kelvo_state_lock, as every read and write of them is
        // in these tests.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        load_offer_locks(locks);
    }
    // The offer's coin, and only it, is locked.
    EXPECT_EQ(locks, std::vector<std::string>{offer_coin});
    bool coin_left = false;
    for (const json& c : payer_coins())
        coin_left |= ov_kelvo_outpoint_text(c["txid"], c["vout"]) == offer_coin;
    EXPECT_TRUE(coin_left) << "the offer's coin must stay unspent for the fill";
}

TEST_F(PostSendOnSandbox, ShortOfferHexLocksNothing)
{
    // A 78-character offer is too short to read as an offer. The post is still paid, but no coin
    // is locked.
    const std::string payload = json{{"type", "tv_buy"}, {"offer", std::string(78, 'a')}}.dump();
    ASSERT_EQ(ov_kelvo_post_tovani(payload, false).rfind("success: ", 0), 0u);
    std::vector<std::string> locks;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    load_offer_locks(locks);
    EXPECT_TRUE(locks.empty());
}

}  // namespace

namespace {

TEST_F(PostSendOnSandbox, SignedPostCarriesItsDigestAndSignatureByteForByte)
{
    {
        // Binds pia's identity: the identity key is derived, its private half is wiped at once,
        // and the public key must match the scenario's wallet.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_paymail_alias = "pia";
        std::string priv;
        ASSERT_TRUE(ov_kelvo_derive(OV_KELVO_IDENTITY_PATH, priv, ov_kelvo_identity_pub, ov_kelvo_identity_address));
        ov_kelvo_secure_clear(priv);
        ASSERT_EQ(ov_kelvo_identity_pub, wallet("pia")["identity"]["pubkey"]);
    }
    // Cleared so that no earlier test's identity is used to sign.
    ov_identity_cache_clear_for_test();
    // A wrong protocol and a non-numeric ts are given so the send can be seen overwriting them.
    json post = {{"type", "tv_cancel"}, {"handle", "pia"}, {"listing", std::string(64, 'a')}, {"protocol", "x"},
                 {"ts", "soon"}};
    const std::string text = tovani_post_send(post, false);
    const std::string txid = txid_of(text);
    ASSERT_FALSE(txid.empty()) << text;
    EXPECT_EQ(post["protocol"], "OV-Tovani");
    EXPECT_EQ(post["location"], "tovani");
    EXPECT_EQ(post["actor"], "pia");
    EXPECT_TRUE(post["ts"].is_number());
    // The digest is recomputed from the post after sending and must equal its stored enc_pub.
    EXPECT_EQ(post["enc_pub"], tovani_post_digest(post));
    std::vector<TxInput> ins;
    std::vector<TxOutput> outs;
    ASSERT_TRUE(load_tx(txid, ins, outs));
    // The outputs are oracle, data and change, with no house fee.
    ASSERT_EQ(outs.size(), 3u);
    // Parsing without exceptions makes a bad payload fail the checks below instead of throwing.
    const json carried = json::parse(data_of(outs[1]), nullptr, false);
    // The carried bytes equal the dump of the post exactly as it was changed by the send.
    EXPECT_EQ(data_of(outs[1]), post.dump());
    EXPECT_EQ(tovani_post_digest_check(carried), TovaniDigest::match);
    EXPECT_EQ(carried["sig"], post["sig"]);
}

}  // namespace

namespace {

// A buyer whose only coin funds the offer: the post has nothing else to pay with.
class FailedBuyPostOnSandbox : public PostSendOnSandbox {
protected:
    // The payer and payee are swapped, so quinn pays and pia is payee.
    std::string payer_name() const override { return "quinn"; }
    std::string payee_name() const override { return "pia"; }
};

TEST_F(FailedBuyPostOnSandbox, FailedBuyPostLocksNothingAndSendsNothing)
{
    const SandboxPayment offer = payment(0, 100, 50);
    const size_t mempool_before = state()["mempool"].size();
    const std::string payload = json{{"type", "tv_buy"}, {"offer", offer.hex}}.dump();
    const std::string text = ov_kelvo_post_tovani(payload, false);
    // The post must fail before anything is paid.
    EXPECT_EQ(text.rfind("error: ", 0), 0u) << text;
    std::vector<std::string> locks;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        load_offer_locks(locks);
    }
    // A failed post leaves no coin locked.
    EXPECT_TRUE(locks.empty());
    // The mempool count is unchanged, so nothing was broadcast.
    EXPECT_EQ(state()["mempool"].size(), mempool_before);
    EXPECT_EQ(payer_coins().size(), 1u) << "the offer's coin stays unspent";
}

}  // namespace
