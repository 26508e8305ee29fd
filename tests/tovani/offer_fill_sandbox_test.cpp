// The seller's fill on the sandbox chain against offers made by hand from the buyer's real
// coins: every bent promise is refused before anything reaches a broadcaster, a true offer
// completes and moves the reservation, and a trade the explorer does not show yet is not
// called done.
#include "tovani/trade_fixture.h"

#include "coins/change_coins.h"
#include "wallet/paymail.h"

#include <gtest/gtest.h>

namespace {

class FillOnSandbox : public TradeSandboxTest {
protected:
    void SetUp() override
    {
        TradeSandboxTest::SetUp();
        // The picture lot is listed at 50000 sats and the token lot of 1000 at 100000, in that
        // order. Each listing leaves a reservation, which is why the tests below expect two
        // reservations, with the picture's first and the token's second.
        picture_listing_ = list(picture(0), picture(0), "picture", "1", 50000);
        token_listing_ = list(token_lot(), token_id(), "bsv21", "1000", 100000);
    }
    // The picture offer buys the whole lot for 50000 sats. The token offer buys 250 of the 1000
    // for 25000 sats, so the seller keeps a remainder of 750, the figure the remainder cases and
    // the sale test check.
    HandOfferSpec picture_spec() const { return hand_spec(picture(0), "", "", "1", 50000); }
    HandOfferSpec token_spec() const { return hand_spec(token_lot(), token_id(), "1000", "250", 25000); }

    // These are the listing texts returned by list(), passed as the listing argument of
    // ov_kelvo_fill_offer so the fill can match the lot against the seller's own reservations.
    std::string picture_listing_, token_listing_;
};

// Flips one byte inside the DER body of buyer input 1's signature.
void bend_signature(std::vector<TxInput>& inputs)
{
    // Flipping a single bit keeps every DER length intact, so the signature still parses and only
    // its verification fails.
    inputs[1].unlocking_script[10] ^= 0x01;
}

// Puts another sighash byte after buyer input 1's signature.
std::function<void(std::vector<TxInput>&)> sighash_byte(uint8_t byte)
{
    // s[0] is the length of the signature push, which includes the trailing sighash byte, so
    // s[sig_len] is that last byte and is overwritten in place.
    return [byte](std::vector<TxInput>& inputs) {
        OvBytes& s = inputs[1].unlocking_script;
        const size_t sig_len = s[0];
        s[sig_len] = byte;
    };
}

TEST_F(FillOnSandbox, BentOffersAreRefusedAndNothingIsSubmitted)
{
    const OvHash160 mallory_ord = keys("mallory").ord.hash;
    // The seller's first coin from the sandbox state, written as outpoint text, serves as a second
    // seller input left unsigned beside the lot.
    const std::string seller_coin = [&] {
        const nlohmann::json coins = state()["utxos"][keys("sally").main.address];
        return ov_kelvo_outpoint_text(coins[0]["txid"], coins[0]["vout"]);
    }();
    // `token` picks both the spec and the listing. `bend` edits the hand-made spec before it is
    // signed, and `says` is a substring the refusal text must contain.
    struct Case {
        const char* name;
        bool token;
        std::function<void(HandOfferSpec&)> bend;
        const char* says;
    };
    // The picture offer puts the buyer at output 0 and the payment at output 1; the token offer
    // adds the seller's 750 remainder at output 2. 0x01 lacks FORKID, and 0xC1 carries FORKID plus
    // ANYONECANPAY, so only the exact ALL|FORKID byte passes. In the "not sold" case the buyer's
    // 250 plus the extra 10 make the 260 named in the error.
    const std::vector<Case> cases = {
        {"payment 1 sat short", false,
         [](HandOfferSpec& s) { s.edit_outputs = [](std::vector<TxOutput>& o) { o[1].satoshis -= 1; }; },
         "does not pay this wallet"},
        {"payment at output 0", false,
         [](HandOfferSpec& s) { s.edit_outputs = [](std::vector<TxOutput>& o) { std::swap(o[0], o[1]); }; },
         "output 0 is not the buyer's"},
        {"output 0 elsewhere", false,
         [mallory_ord](HandOfferSpec& s) {
             s.edit_outputs = [mallory_ord](std::vector<TxOutput>& o) {
                 o[0] = {1, ov_kelvo_p2pkh_script(mallory_ord)};
             };
         },
         "output 0 is not the buyer's"},
        {"a second unsigned seller coin", false, [seller_coin](HandOfferSpec& s) { s.extra_unsigned = {seller_coin}; },
         "besides the lot"},
        {"remainder 749", true,
         [this](HandOfferSpec& s) {
             const OvHash160 to = keys("sally").ord.hash;
             const std::string id = token_id();
             s.edit_outputs = [to, id](std::vector<TxOutput>& o) { o[2] = token_output(to, id, "749"); };
         },
         "remaining 750"},
        {"remainder of another id", true,
         [this](HandOfferSpec& s) {
             const OvHash160 to = keys("sally").ord.hash;
             s.edit_outputs = [to](std::vector<TxOutput>& o) {
                 o[2] = token_output(to, std::string(64, 'e') + "_0", "750");
             };
         },
         "remaining 750"},
        {"buyer transfers not sold", true,
         [this](HandOfferSpec& s) {
             const OvHash160 to = keys("bruno").ord.hash;
             const std::string id = token_id();
             s.edit_outputs = [to, id](std::vector<TxOutput>& o) { o.push_back(token_output(to, id, "10")); };
         },
         "moves 260 tokens"},
        {"bad signature", false, [](HandOfferSpec& s) { s.edit_inputs = bend_signature; }, "does not verify"},
        {"sighash 0x01", false, [](HandOfferSpec& s) { s.edit_inputs = sighash_byte(0x01); }, "SIGHASH_ALL|FORKID"},
        {"sighash 0xC1", false, [](HandOfferSpec& s) { s.edit_inputs = sighash_byte(0xC1); }, "SIGHASH_ALL|FORKID"},
        {"lot neither reserved nor own-listed", false,
         [this](HandOfferSpec& s) { s.lot = picture(1); }, "does not spend the reserved listing UTXO"},
    };
    // The mempool size is taken before any case, so the final check proves no refused case leaked
    // a broadcast.
    const size_t mempool = state()["mempool"].size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandOfferSpec spec = c.token ? token_spec() : picture_spec();
        c.bend(spec);
        // Each offer is built after hold on the buyer and filled after hold on the seller. The
        // same order is kept in every filling test here.
        hold("bruno");
        const HandOffer offer = hand_offer("bruno", "sally", spec);
        hold("sally");
        // The mark limits submits_since to this case alone, so one case's traffic cannot hide or
        // blame another's.
        const size_t mark = log_mark();
        // The outputs start as "x" so the checks below prove the fill clears them on refusal
        // rather than leaving them untouched.
        std::string new_outpoint = "x", remaining = "x";
        const std::string text = ov_kelvo_fill_offer(offer.hex, c.token ? token_listing_ : picture_listing_, spec.lot,
                                                     spec.pay, spec.qty, keys("bruno").ord.address, &new_outpoint,
                                                     &remaining);
        // rfind with position 0 only matches at the start, so this asserts a prefix.
        EXPECT_EQ(text.rfind("error: ", 0), 0u) << text;
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
        EXPECT_EQ(new_outpoint, "");
        EXPECT_EQ(remaining, "");
        EXPECT_EQ(submits_since(mark), 0u);
    }
    EXPECT_EQ(state()["mempool"].size(), mempool);
    // Both reservations from SetUp are still present after every refusal.
    EXPECT_EQ(reserves().size(), 2u);
}

TEST_F(FillOnSandbox, ForeignListingOfTheSellersLotIsRefused)
{
    // An intruder lists the seller's picture; the seller holds no reservation for that listing
    // and never posted it, so an offer on it is not signed.
    hold("mallory");
    // The intruder's listing of picture 1 is not the seller's, so the seller holds no reservation
    // for it.
    const std::string forged = list(picture(1), picture(1), "picture", "1", 10, false);
    HandOfferSpec spec = picture_spec();
    spec.lot = picture(1);
    hold("bruno");
    const HandOffer offer = hand_offer("bruno", "mallory", spec);
    hold("sally");
    const size_t mark = log_mark();
    const std::string text =
        ov_kelvo_fill_offer(offer.hex, forged, spec.lot, spec.pay, "1", keys("bruno").ord.address, nullptr, nullptr);
    EXPECT_NE(text.find("holds no reservation for that listing"), std::string::npos) << text;
    EXPECT_EQ(submits_since(mark), 0u);
}

TEST_F(FillOnSandbox, OverFiftyInputsRefusedWithoutARequest)
{
    HandOffer offer;
    offer.inputs.push_back(outpoint_input(picture(0)));
    // With the lot, 51 more inputs make 52, past the limit of 50. Each fake input carries a
    // one-byte push, so it looks signed without holding a real signature.
    for (int i = 0; i < 51; ++i) {
        TxInput in = outpoint_input(std::string(64, 'a') + "_" + std::to_string(i));
        in.unlocking_script = {0x01, 0x01};
        offer.inputs.push_back(in);
    }
    offer.outputs.push_back({1, ov_kelvo_p2pkh_script(keys("bruno").ord.hash)});
    const std::string hex = ov_kelvo_hex_encode(ov_kelvo_serialize_tx(offer.inputs, offer.outputs, false));
    const size_t mark = log_mark();
    const std::string text =
        ov_kelvo_fill_offer(hex, picture_listing_, picture(0), 50000, "1", keys("bruno").ord.address, nullptr, nullptr);
    EXPECT_NE(text.find("more than 50 inputs"), std::string::npos) << text;
    // An empty log, not merely zero submits, shows the count is refused before any service is
    // asked about a coin.
    EXPECT_TRUE(log_since(mark).empty());
}

TEST_F(FillOnSandbox, TokenSaleMovesTheReservationToTheRemainder)
{
    const HandOfferSpec spec = token_spec();
    hold("bruno");
    const HandOffer offer = hand_offer("bruno", "sally", spec);
    hold("sally");
    std::string new_outpoint, remaining;
    const std::string text = ov_kelvo_fill_offer(offer.hex, token_listing_, spec.lot, spec.pay, spec.qty,
                                                 keys("bruno").ord.address, &new_outpoint, &remaining);
    const std::string txid = trade_txid(text);
    ASSERT_FALSE(txid.empty()) << text;
    // The remainder sits at output 2 of the trade, so the reservation moves to that outpoint while
    // its listing text stays the token listing.
    EXPECT_EQ(new_outpoint, txid + "_2");
    EXPECT_EQ(remaining, "750");
    // The balances split as 250 to the buyer and 1000 - 250 = 750 left with the seller.
    EXPECT_EQ(token_balance(keys("bruno").ord.address), "250");
    EXPECT_EQ(token_balance(keys("sally").ord.address), "750");
    const std::vector<TovaniReserve> held = reserves();
    ASSERT_EQ(held.size(), 2u);
    EXPECT_EQ(held[1].listing, token_listing_);
    EXPECT_EQ(held[1].utxo, txid + "_2");
    EXPECT_TRUE(state()["refused"].empty());
}

TEST_F(FillOnSandbox, TradeTheExplorerLagsOnIsNotCalledDone)
{
    const HandOfferSpec spec = picture_spec();
    hold("bruno");
    const HandOffer offer = hand_offer("bruno", "sally", spec);
    hold("sally");
    // Holding the explorer back means the broadcast trade cannot yet be seen through it.
    control("lag", {{"service", "woc"}, {"hold", true}});
    std::string new_outpoint = "x", remaining = "x";
    const std::string text = ov_kelvo_fill_offer(offer.hex, picture_listing_, spec.lot, spec.pay, "1",
                                                 keys("bruno").ord.address, &new_outpoint, &remaining);
    const std::string prefix = "error: the trade was sent but not confirmed yet (";
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    // The 64 characters after the prefix are the txid; being in the mempool shows it was broadcast
    // even though the call reports an error.
    EXPECT_TRUE(in_mempool(text.substr(prefix.size(), 64)));
    EXPECT_EQ(new_outpoint, "");
    EXPECT_EQ(remaining, "");
    ASSERT_EQ(reserves().size(), 2u) << "the reservation stays until the trade is seen";
    // The picture's reservation still points at the original lot outpoint.
    EXPECT_EQ(reserves()[0].utxo, picture(0));
}

}  // namespace
