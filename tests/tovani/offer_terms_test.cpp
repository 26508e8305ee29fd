// The seller's judgement of an offer without a chain: buyer signatures checked over the digest
// of the coin they spend (value and script as loaded), in their one strict form, and the
// output promises of a picture and a token offer.
#include "chain/address.h"
#include "chain/ec.h"
#include "chain/hex.h"
#include "chain/inscription.h"
#include "chain/sighash.h"
#include "chain/tx.h"
#include "tovani/offer_terms.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace {

struct Key {
    std::string priv, pub;
    OvHash160 hash{};
};

Key key_of(uint8_t fill)
{
    Key k;
    std::vector<uint8_t> priv(32, fill);
    uint8_t pub[33] = {};
    // The same private key comes from a 32-byte run of one fill value, so each role's key is
    // fixed. The function-local statics below derive each key only once.
    EXPECT_TRUE(ov_ec_pub_from_priv(priv.data(), pub));
    k.priv = ov_kelvo_hex_encode(priv);
    k.pub = ov_kelvo_hex_encode(pub, sizeof pub);
    k.hash = ov_hash160(pub, sizeof pub);
    return k;
}

const Key& buyer() { static const Key k = key_of(0x21); return k; }
const Key& buyer_ord() { static const Key k = key_of(0x22); return k; }
const Key& seller() { static const Key k = key_of(0x31); return k; }
const Key& seller_ord() { static const Key k = key_of(0x32); return k; }
const std::string kTokenId = std::string(64, 'd') + "_0";

// The predicate counts both the seller's payment key and ord key as the seller's own outputs.
bool seller_owns(const OvHash160& h)
{
    return h == seller().hash || h == seller_ord().hash;
}

TxOutput token_out(const OvHash160& to, const std::string& id, const std::string& amt)
{
    // nlohmann::json keeps object keys sorted, so the body is written as amt, id, op, p.
    const std::string body = nlohmann::json{{"amt", amt}, {"id", id}, {"op", "transfer"}, {"p", "bsv-20"}}.dump();
    return {1, ov_kelvo_inscription_script(to, "application/bsv-20", OvBytes(body.begin(), body.end()), "", "")};
}

struct Offer {
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    TovaniFillAsk ask;
};

// A signed offer of `coins` buyer coins for a picture (token false) or 250 of 1000 tokens.
Offer make_offer(bool token, size_t coins, const std::function<void(std::vector<TxOutput>&)>& bend = nullptr)
{
    // Input 0 is the unsigned 1-sat lot, and each buyer coin is worth 10000 sats with its own
    // vout. The outputs are the buyer's lot at 0, 5000 to the seller at 1, the seller's 750 token
    // remainder at 2 for a token offer, then 1000 sats of change to the buyer.
    Offer o;
    TxInput lot;
    lot.txid = std::string(64, 'a');
    lot.satoshis = 1;
    o.inputs.push_back(lot);
    for (size_t i = 0; i < coins; ++i) {
        TxInput in;
        in.txid = std::string(64, 'b');
        in.vout = static_cast<int32_t>(i);
        in.satoshis = 10000;
        in.key_hash = buyer().hash;
        o.inputs.push_back(in);
    }
    o.outputs.push_back(token ? token_out(buyer_ord().hash, kTokenId, "250")
                              : TxOutput{1, ov_kelvo_p2pkh_script(buyer_ord().hash)});
    o.outputs.push_back({5000, ov_kelvo_p2pkh_script(seller().hash)});
    if (token) o.outputs.push_back(token_out(seller_ord().hash, kTokenId, "750"));
    o.outputs.push_back({1000, ov_kelvo_p2pkh_script(buyer().hash)});
    // `bend` runs before signing, so the signatures cover the bent outputs and only the output
    // promises can fail.
    if (bend) bend(o.outputs);
    for (size_t i = 1; i < o.inputs.size(); ++i)
        EXPECT_TRUE(ov_kelvo_sign_input(o.inputs[i], o.inputs, o.outputs, buyer().hash, buyer().priv, buyer().pub));
    // The locking scripts are filled in after signing; the checks read them as the coin each input
    // spends.
    for (size_t i = 1; i < o.inputs.size(); ++i) o.inputs[i].locking_script = ov_kelvo_p2pkh_script(buyer().hash);
    o.ask.buyer_ord = buyer_ord().hash;
    o.ask.pay = 5000;
    o.ask.sold = token ? "250" : "1";
    o.ask.lot_sats = 1;
    if (token) {
        const std::string body =
            nlohmann::json{{"amt", "1000"}, {"id", kTokenId}, {"op", "transfer"}, {"p", "bsv-20"}}.dump();
        o.ask.lot_content = OvBytes(body.begin(), body.end());
    }
    return o;
}

std::string judged(const Offer& o)
{
    std::string error;
    // The checks run in order (input shape, buyer signatures, output promises), and the first
    // error found is returned.
    if (!tovani_offer_input_shape(o.inputs, error)) return error;
    if (!tovani_check_buyer_inputs(o.inputs, o.outputs, error)) return error;
    if (!tovani_check_fill_outputs(o.outputs, o.ask, seller_owns, error)) return error;
    return "ok";
}

TEST(OfferTerms, TrueOffersPass)
{
    EXPECT_EQ(judged(make_offer(false, 1)), "ok");
    EXPECT_EQ(judged(make_offer(true, 3)), "ok");
    // 49 coins plus the lot make exactly 50 inputs, which passes; 50 coins make 51, which fails.
    EXPECT_EQ(judged(make_offer(true, 49)), "ok") << "50 inputs, the lot included";
    EXPECT_NE(judged(make_offer(true, 50)).find("more than 50 inputs"), std::string::npos);
}

TEST(OfferTerms, BuyerInputsAreCheckedAgainstTheCoinTheySpend)
{
    struct Case {
        const char* name;
        std::function<void(Offer&)> bend;
        const char* says;
    };
    // A changed value alters the digest, which commits to the spent coin's value under FORKID, so
    // verification fails. A script of another key fails ownership rather than verification.
    const std::vector<Case> cases = {
        {"value other than the coin's", [](Offer& o) { o.inputs[1].satoshis += 1; }, "does not verify"},
        {"script other than the coin's",
         [](Offer& o) {
             o.inputs[1].locking_script = ov_kelvo_p2pkh_script(seller().hash);
             o.inputs[1].key_hash = seller().hash;
         },
         "does not own that coin"},
        {"coin carrying an inscription",
         [](Offer& o) { o.inputs[1].locking_script = token_out(buyer().hash, kTokenId, "1").locking_script; },
         "not a plain P2PKH"},
        {"extra push after the key",
         [](Offer& o) { o.inputs[1].unlocking_script.insert(o.inputs[1].unlocking_script.end(), {0x01, 0x00}); },
         "one signature and one key"},
        {"padded DER",
         [](Offer& o) {
             // s[0] is the signature push length, so inserting at that index puts a zero just
             // before the sighash byte. The push length is raised to match while the DER lengths
             // are left as they were, and strict DER refuses it.
             OvBytes& s = o.inputs[1].unlocking_script;
             s.insert(s.begin() + s[0], 0x00);  // a byte before the sighash byte, lengths left as they were
             s[0] = static_cast<uint8_t>(s[0] + 1);
         },
         "does not verify"},
        {"sighash ALL without FORKID",
         [](Offer& o) { o.inputs[1].unlocking_script[o.inputs[1].unlocking_script[0]] = 0x01; }, "SIGHASH_ALL|FORKID"},
        {"an unsigned second input", [](Offer& o) { o.inputs[1].unlocking_script.clear(); }, "besides the lot"},
        {"the lot signed", [](Offer& o) { o.inputs[0].unlocking_script = {0x00}; }, "input 0 is not the unsigned lot"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case bends a two-coin picture offer after it has been signed.
        Offer o = make_offer(false, 2);
        c.bend(o);
        EXPECT_NE(judged(o).find(c.says), std::string::npos) << judged(o);
    }
}

TEST(OfferTerms, OutputPromisesOfPictureAndTokenOffers)
{
    struct Case {
        const char* name;
        bool token;
        std::function<void(std::vector<TxOutput>&)> bend;
        std::function<void(TovaniFillAsk&)> ask;
        const char* says;
    };
    // The ask is edited after the offer is built, so these cases test the seller's terms against
    // unchanged outputs. A remainder must be exactly 750 tokens on 1 sat to the seller's own key.
    const std::vector<Case> cases = {
        {"buyer output of 2 sats", false, [](std::vector<TxOutput>& o) { o[0].satoshis = 2; }, nullptr, "output 0"},
        {"payment to a foreign key", false,
         [](std::vector<TxOutput>& o) { o[1].locking_script = ov_kelvo_p2pkh_script(buyer().hash); }, nullptr,
         "does not pay"},
        {"lot of 2 sats", false, nullptr, [](TovaniFillAsk& a) { a.lot_sats = 2; }, "single satoshi"},
        {"picture sold as 2", false, nullptr, [](TovaniFillAsk& a) { a.sold = "2"; }, "whole inscription"},
        {"token sold above the lot", true, nullptr, [](TovaniFillAsk& a) { a.sold = "1001"; }, "does not fit"},
        {"token output 0 of 249", true,
         [](std::vector<TxOutput>& o) { o[0] = token_out(buyer_ord().hash, kTokenId, "249"); }, nullptr,
         "output 0 does not carry"},
        {"remainder to the buyer", true,
         [](std::vector<TxOutput>& o) { o[2] = token_out(buyer().hash, kTokenId, "750"); }, nullptr, "remaining 750"},
        {"remainder of 2 sats", true, [](std::vector<TxOutput>& o) { o[2].satoshis = 2; }, nullptr, "remaining 750"},
        {"listing names another token", true, nullptr,
         [](TovaniFillAsk& a) { a.origin = std::string(64, 'e') + "_0"; }, "token id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Offer o = make_offer(c.token, 1, c.bend);
        if (c.ask) c.ask(o.ask);
        EXPECT_NE(judged(o).find(c.says), std::string::npos) << judged(o);
    }
}

TEST(OfferTerms, RemainderIsTheFirstOwnTokenOutput)
{
    const Offer o = make_offer(true, 1);
    std::string amount;
    // The remainder is the seller's first own token output, at index 2 with 750. A picture offer
    // has none, giving -1 and an empty amount.
    EXPECT_EQ(tovani_token_remainder(o.outputs, seller_owns, amount), 2);
    EXPECT_EQ(amount, "750");
    const Offer whole = make_offer(false, 1);
    EXPECT_EQ(tovani_token_remainder(whole.outputs, seller_owns, amount), -1);
    EXPECT_EQ(amount, "");
}

}  // namespace
