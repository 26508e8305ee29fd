// The lot rules, the transfer body and the offer's outputs without any service: what a lot may
// be, which quantities a buyer may ask for, and the exact outputs and bodies that follow.
#include "chain/address.h"
#include "chain/inscription.h"
#include "tovani/lot_rules.h"
#include "tovani/offer_build.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// kId has the shape of a 64-hex-digit txid, an underscore, and an output index.
const std::string kId = std::string(64, 'a') + "_0";

// A hash made of one repeated byte, so each party's scripts are easy to tell apart in comparisons.
OvHash160 hash_of(uint8_t fill)
{
    OvHash160 h{};
    h.fill(fill);
    return h;
}

OvBytes bytes(const std::string& text)
{
    return OvBytes(text.begin(), text.end());
}

// Only the txid and value are set; a lot's script and signing fields stay empty.
TxInput lot_of(int64_t sats)
{
    TxInput in;
    in.txid = std::string(64, 'c');
    in.satoshis = sats;
    return in;
}

// The transfer output written out by hand: P2PKH, OP_FALSE OP_IF "ord" OP_1 type OP_0 body OP_ENDIF.
OvBytes transfer_by_hand(const OvHash160& to, const std::string& body)
{
    OvBytes s = ov_kelvo_p2pkh_script(to);
    const std::string type = "application/bsv-20";
    // The bytes are OP_FALSE (0x00), OP_IF (0x63), a push of the three bytes "ord", and OP_1
    // (0x51). Then comes a one-byte push length for the 18-byte content type.
    const OvBytes head = {0x00, 0x63, 0x03, 'o', 'r', 'd', 0x51, static_cast<uint8_t>(type.size())};
    s.insert(s.end(), head.begin(), head.end());
    s.insert(s.end(), type.begin(), type.end());
    s.push_back(0x00);
    // Direct pushes cover 1 to 75 bytes, so longer bodies need OP_PUSHDATA1 (0x4c) before the
    // length byte. That form reaches 255 bytes, enough for the bodies built here.
    if (body.size() > 75) s.push_back(0x4c);
    s.push_back(static_cast<uint8_t>(body.size()));
    s.insert(s.end(), body.begin(), body.end());
    // OP_ENDIF closes the envelope.
    s.push_back(0x68);
    return s;
}

TEST(OfferTransferJson, KeysInByteOrderAndEmptyOnesLeftOut)
{
    Bsv20Fields full;
    full.dec = "8";
    full.icon = "icon_0";
    full.sym = "ZT";
    // The keys come out in byte order (amt, dec, icon, id, name, op, p, sym). Empty optional
    // fields such as dec, icon, name and sym are dropped, as the second and third calls show.
    EXPECT_EQ(ov_kelvo_transfer_json(kId, "Zed", full, "250"),
              "{\"amt\":\"250\",\"dec\":\"8\",\"icon\":\"icon_0\",\"id\":\"" + kId +
                  "\",\"name\":\"Zed\",\"op\":\"transfer\",\"p\":\"bsv-20\",\"sym\":\"ZT\"}");
    Bsv20Fields bare;
    bare.sym = "ZT";
    EXPECT_EQ(ov_kelvo_transfer_json(kId, "", bare, "7"),
              "{\"amt\":\"7\",\"id\":\"" + kId + "\",\"op\":\"transfer\",\"p\":\"bsv-20\",\"sym\":\"ZT\"}");
    EXPECT_EQ(ov_kelvo_transfer_json("", "", Bsv20Fields{}, ""), "{\"amt\":\"\",\"id\":\"\",\"op\":\"transfer\",\"p\":\"bsv-20\"}")
        << "amt and id stay even when empty";
}

struct LotCase {
    const char* name;
    int64_t sats;
    std::string body;
    std::string kind;
    // The kind is the listing's declared type; `token` is only compared when the lot is accepted.
    std::string error;  // "" when the lot is accepted
    bool token;
};

TEST(OfferLotRules, Table)
{
    const std::string transfer = "{\"p\":\"bsv-20\",\"op\":\"transfer\",\"id\":\"" + kId + "\",\"amt\":\"1000\"}";
    const std::string v1 = "{\"p\":\"bsv-20\",\"op\":\"transfer\",\"tick\":\"ordi\",\"amt\":\"5\"}";
    const std::string mint = "{\"p\":\"bsv-20\",\"op\":\"deploy+mint\",\"id\":\"" + kId + "\",\"amt\":\"9\"}";
    // An empty kind still reads a transfer body as a token. A lot must be exactly 1 sat, and any
    // bsv-20 body, even a deploy+mint, counts as tokens. A token lot needs an id and a
    // whole-number amount, so a v1 tick or "1.5" is refused.
    const LotCase cases[] = {
        {"picture", 1, "a picture", "picture", "", false},
        {"token", 1, transfer, "bsv21", "", true},
        {"token under an unknown kind", 1, transfer, "", "", true},
        {"two sats", 2, "a picture", "picture", "error: that listing UTXO is not a single-satoshi lot.", false},
        {"a plain coin", 5000, "", "picture", "error: that listing UTXO is not a single-satoshi lot.", false},
        {"token listed as picture", 1, transfer, "picture", "error: that listing UTXO holds tokens, not a picture.", true},
        {"mint listed as picture", 1, mint, "picture", "error: that listing UTXO holds tokens, not a picture.", true},
        {"picture listed as token", 1, "a picture", "bsv21", "error: that listing UTXO is not a BSV-21 transfer.", false},
        {"v1 tick", 1, v1, "bsv21", "error: that token has no id (BSV-20 v1 tokens are not traded here).", true},
        {"amount not digits", 1, "{\"p\":\"bsv-20\",\"id\":\"" + kId + "\",\"amt\":\"1.5\"}", "bsv21",
         "error: that listing UTXO's token amount is unreadable.", true},
    };
    for (const LotCase& c : cases) {
        TovaniLot lot;
        std::string error;
        // The return value must agree with the error being empty, and the error text must match
        // exactly.
        EXPECT_EQ(tovani_lot_read(lot_of(c.sats), bytes(c.body), "", c.kind, lot, error), c.error.empty()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        if (c.error.empty()) {
            EXPECT_EQ(lot.token, c.token) << c.name;
        }
    }
}

TEST(OfferLotRules, NameFromBodyElseMetadataAndOriginMatch)
{
    TovaniLot lot;
    std::string error;
    const std::string body = "{\"p\":\"bsv-20\",\"id\":\"" + kId + "\",\"amt\":\"0042\"}";
    ASSERT_TRUE(tovani_lot_read(lot_of(1), bytes(body), "{\"name\":\" Zed \"}", "bsv21", lot, error));
    // Leading zeros are dropped from the amount ("0042" becomes "42"). With no name in the body,
    // the metadata name " Zed " is taken and trimmed.
    EXPECT_EQ(lot.amount, "42");
    EXPECT_EQ(lot.name, "Zed");
    // For a token, the third argument is matched against the lot's own id, whatever the second
    // says. Upper-case hex and a colon separator still match kId.
    EXPECT_TRUE(tovani_lot_origin_matches(lot, "", std::string(64, 'A') + ":0")) << "a token is named by its id";
    EXPECT_FALSE(tovani_lot_origin_matches(lot, kId, std::string(64, 'b') + "_0"));
    EXPECT_FALSE(tovani_lot_origin_matches(lot, kId, ""));
    TovaniLot picture;
    ASSERT_TRUE(tovani_lot_read(lot_of(1), bytes("x"), "", "picture", picture, error));
    // For a picture, the second and third origins must agree and be non-empty; a different output
    // index fails.
    EXPECT_TRUE(tovani_lot_origin_matches(picture, kId, kId));
    EXPECT_FALSE(tovani_lot_origin_matches(picture, "", "")) << "an unknown origin never matches";
    EXPECT_FALSE(tovani_lot_origin_matches(picture, kId, std::string(64, 'a') + "_1"));
}

class OfferOutputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        parties.buyer_ord = hash_of(0xb0);
        parties.seller_pay = hash_of(0x5a);
        parties.seller_ord = hash_of(0x50);
        std::string error;
        const std::string body = "{\"p\":\"bsv-20\",\"op\":\"transfer\",\"id\":\"" + kId + "\",\"amt\":\"1000\"}";
        ASSERT_TRUE(tovani_lot_read(lot_of(1), bytes(body), "", "bsv21", token, error));
        ASSERT_TRUE(tovani_lot_read(lot_of(1), bytes("x"), "", "picture", picture, error));
    }
    std::string body(const std::string& amt) const
    {
        // The expected body uses the same sorted key order ov_kelvo_transfer_json produces with no
        // optional fields.
        return "{\"amt\":\"" + amt + "\",\"id\":\"" + kId + "\",\"op\":\"transfer\",\"p\":\"bsv-20\"}";
    }
    TovaniOfferParties parties;
    TovaniLot token, picture;
};

TEST_F(OfferOutputs, PictureBuyerSatFirstThenPayment)
{
    // Any of these quantities means the whole picture, while a picture quantity of "2" or "0" is
    // refused further down.
    for (const char* qty : {"1", "", "all", " 01"}) {
        std::vector<TxOutput> outs;
        std::string error;
        ASSERT_TRUE(tovani_offer_outputs(picture, qty, 5000, parties, outs, error)) << qty;
        ASSERT_EQ(outs.size(), 2u);
        EXPECT_EQ(outs[kTovaniOfferBuyerOutput].satoshis, 1);
        EXPECT_EQ(outs[kTovaniOfferBuyerOutput].locking_script, ov_kelvo_p2pkh_script(parties.buyer_ord));
        EXPECT_EQ(outs[kTovaniOfferPayOutput].satoshis, 5000);
        EXPECT_EQ(outs[kTovaniOfferPayOutput].locking_script, ov_kelvo_p2pkh_script(parties.seller_pay));
    }
}

TEST_F(OfferOutputs, TokenWholeAndPartExactScripts)
{
    std::vector<TxOutput> outs;
    std::string error;
    // The same `outs` vector is reused across calls; its size going 2, 3, then 2 shows each call
    // replaces the previous contents.
    ASSERT_TRUE(tovani_offer_outputs(token, "1000", 9000, parties, outs, error));
    ASSERT_EQ(outs.size(), 2u) << "no remainder for the whole lot";
    EXPECT_EQ(outs[0].locking_script, transfer_by_hand(parties.buyer_ord, body("1000")));
    // Buying 250 of 1000 yields the buyer's 1-sat transfer of 250, the 9000-sat payment, and a
    // 1-sat transfer of the remaining 750 back to the seller's ord key.
    ASSERT_TRUE(tovani_offer_outputs(token, "250", 9000, parties, outs, error));
    ASSERT_EQ(outs.size(), 3u);
    EXPECT_EQ(outs[0].satoshis, 1);
    EXPECT_EQ(outs[0].locking_script, transfer_by_hand(parties.buyer_ord, body("250")));
    EXPECT_EQ(outs[1].satoshis, 9000);
    EXPECT_EQ(outs[1].locking_script, ov_kelvo_p2pkh_script(parties.seller_pay));
    EXPECT_EQ(outs[2].satoshis, 1);
    EXPECT_EQ(outs[2].locking_script, transfer_by_hand(parties.seller_ord, body("750")));
    ASSERT_TRUE(tovani_offer_outputs(token, "01000", 9000, parties, outs, error));
    EXPECT_EQ(outs.size(), 2u) << "a padded qty is the whole lot";
}

TEST_F(OfferOutputs, RefusedQuantitiesAndPrices)
{
    struct Case {
        bool on_token;
        const char* qty;
        int64_t pay;
        const char* error;
    };
    // Token quantities must be whole numbers from 1 up to the 1000 in the lot. A pay of 0 or below
    // counts as dust for both kinds.
    const Case cases[] = {
        {true, "1001", 10, "error: that listing only has 1000 left."},
        {true, "10000", 10, "error: that listing only has 1000 left."},
        {true, "0", 10, "error: enter how many tokens to buy."},
        {true, "", 10, "error: enter how many tokens to buy."},
        {true, "2.5", 10, "error: enter how many tokens to buy."},
        {false, "2", 10, "error: pictures sell as the whole inscription."},
        {false, "0", 10, "error: pictures sell as the whole inscription."},
        {false, "1", 0, "error: pay amount is dust."},
        {true, "5", -3, "error: pay amount is dust."},
    };
    for (const Case& c : cases) {
        // `outs` starts non-empty so the emptiness check proves a refusal clears it.
        std::vector<TxOutput> outs = {{1, {0x51}}};
        std::string error;
        EXPECT_FALSE(tovani_offer_outputs(c.on_token ? token : picture, c.qty, c.pay, parties, outs, error)) << c.qty;
        EXPECT_EQ(error, c.error) << c.qty;
        EXPECT_TRUE(outs.empty()) << c.qty;
    }
}

TEST(OfferFinish, RefusesASignedLotOrAnUnsignableCoin)
{
    TxInput lot = lot_of(1);
    TxInput coin;
    coin.txid = std::string(64, 'd');
    coin.satoshis = 5000;
    const std::vector<TxOutput> outs = {{1, ov_kelvo_p2pkh_script(hash_of(1))}};
    std::vector<TxInput> keyed_lot = {lot, coin};
    // A lot input that carries a key, or an unlocking script, counts as signed and is refused.
    keyed_lot[0].priv_hex = std::string(63, '0') + "1";
    EXPECT_EQ(tovani_offer_finish(keyed_lot, outs), "error: seller input must stay unsigned.");
    std::vector<TxInput> scripted_lot = {lot, coin};
    scripted_lot[0].unlocking_script = {0x51};
    EXPECT_EQ(tovani_offer_finish(scripted_lot, outs), "error: seller input must stay unsigned.");
    std::vector<TxInput> keyless = {lot, coin};
    // A buyer coin with no key cannot be signed. An unreadable lot txid is also reported as a
    // signing failure, not as a lot error.
    EXPECT_EQ(tovani_offer_finish(keyless, outs), "error: could not sign the buyer inputs.");
    std::vector<TxInput> bad_txid = {lot, coin};
    bad_txid[0].txid = "zz";
    EXPECT_EQ(tovani_offer_finish(bad_txid, outs), "error: could not sign the buyer inputs.");
}

}  // namespace
