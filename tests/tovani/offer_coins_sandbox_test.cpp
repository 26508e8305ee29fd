// A buyer whose coins are 90,000,000 / 40,000,000 / 5,000,000 / 80,000 sats makes two offers in
// a row: 0.5 BSV for a picture, then 0.25 BSV for a quarter of a token lot, each with its
// "tv_buy" post. The first post leaves the 40,000,000 coin as unconfirmed change, so the second
// offer meets confirmed small coins ahead of a large unconfirmed one. Both offers and both posts
// must go through, and the sandbox's state dump must show every offer coin still unspent.
#include "tovani/trade_fixture.h"

#include "coins/offer_locks.h"
#include "tovani/offer_build.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int64_t kPicturePrice = 50000000;
constexpr int64_t kTokenLotPrice = 100000000;
constexpr int64_t kQuarterLot = 25000000;

class OfferCoinsOnSandbox : public TradeSandboxTest {
protected:
    std::string scenario() const override { return "offer_coins"; }

    // As the held buyer: the offer for the seller's lot and its post. The post's text, or the
    // build's error; the offer's buyer coins in coins.
    std::string offer_and_post(const std::string& listing, const std::string& lot, const std::string& origin,
                               const std::string& kind, const std::string& qty, int64_t pay,
                               std::vector<std::string>& coins)
    {
        const TradeKeys seller = keys("sally");
        const std::string hex =
            ov_kelvo_build_offer(lot, origin, kind, qty, pay, seller.main.address, seller.ord.address);
        if (hex.rfind("error: ", 0) == 0) return hex;
        std::vector<TxInput> ins;
        std::vector<TxOutput> outs;
        EXPECT_TRUE(ov_kelvo_parse_tx(ov_kelvo_hex_decode(hex), ins, outs));
        coins.clear();
        for (size_t i = 1; i < ins.size(); ++i) coins.push_back(ov_kelvo_outpoint_text(ins[i].txid, ins[i].vout));
        nlohmann::json body = {{"type", "tv_buy"},   {"handle", held_},  {"listing", listing},
                               {"qty", qty},         {"pay_sats", pay},  {"buyer_ord", keys(held_).ord.address},
                               {"offer", hex}};
        return tovani_post_send(body, false);
    }
    // The buyer's unspent coins in the state dump, as "txid_vout" -> satoshis.
    std::map<std::string, int64_t> buyer_coins()
    {
        std::map<std::string, int64_t> out;
        for (const nlohmann::json& c : state()["utxos"].value(keys("bruno").main.address, nlohmann::json::array()))
            out[ov_kelvo_outpoint_text(c["txid"], c["vout"])] = c["satoshis"].get<int64_t>();
        return out;
    }
    // The coins' amounts as the state dump has them, for a failure's message.
    std::string amounts(const std::vector<std::string>& coins)
    {
        const std::map<std::string, int64_t> unspent = buyer_coins();
        std::string out;
        for (const std::string& coin : coins) {
            const auto found = unspent.find(coin);
            out += (found == unspent.end() ? std::string("spent") : std::to_string(found->second)) + " ";
        }
        return out;
    }
    std::vector<std::string> offer_locks()
    {
        std::vector<std::string> locks;
        std::lock_guard<std::recursive_mutex> lock(ov_kelvo_state_lock);
        load_offer_locks(locks);
        return locks;
    }
    int64_t oracle_sats()
    {
        const std::string oracle = ov_settings()->book_oracle_address;
        int64_t sum = 0;
        for (const nlohmann::json& c : state()["utxos"].value(oracle, nlohmann::json::array()))
            sum += c["satoshis"].get<int64_t>();
        return sum;
    }

    // Lists the picture and the token lot as sally, then offers on both as bruno; with a block
    // mined between the two offers when asked.
    void two_offers(bool block_between)
    {
        const std::string picture_listing = list(picture(0), picture(0), "picture", "1", kPicturePrice);
        const std::string token_listing = list(token_lot(), token_id(), "bsv21", "1000", kTokenLotPrice);
        ASSERT_FALSE(picture_listing.empty());
        ASSERT_FALSE(token_listing.empty());
        hold("bruno");
        std::vector<std::string> first, second;
        const std::string first_text =
            offer_and_post(picture_listing, picture(0), picture(0), "picture", "1", kPicturePrice, first);
        ASSERT_EQ(first_text.rfind("success: ", 0), 0u) << first_text;
        if (block_between) control("mine", nlohmann::json::object());
        const std::string second_text =
            offer_and_post(token_listing, token_lot(), token_id(), "bsv21", "250", kQuarterLot, second);
        ASSERT_EQ(second_text.rfind("success: ", 0), 0u)
            << second_text << "\nthe second offer's coins: " << amounts(second);

        const std::map<std::string, int64_t> unspent = buyer_coins();
        std::set<std::string> all(first.begin(), first.end());
        for (const std::string& coin : second) EXPECT_TRUE(all.insert(coin).second) << coin << " is in both offers";
        for (const std::string& coin : all) EXPECT_EQ(unspent.count(coin), 1u) << coin << " was spent by a post";
        // A posted offer locks every input it names, the seller's lot too.
        const std::vector<std::string> locks = offer_locks();
        std::set<std::string> locked = all;
        locked.insert({picture(0), token_lot()});
        EXPECT_EQ(std::set<std::string>(locks.begin(), locks.end()), locked);
        int64_t free_sats = 0;
        for (const auto& [coin, sats] : unspent)
            if (!all.count(coin)) free_sats += sats;
        EXPECT_GT(free_sats, 0) << "both posts were paid from coins outside the offers";
        EXPECT_EQ(oracle_sats(), 4) << "two listings and two offers posted";
        EXPECT_TRUE(state()["refused"].empty()) << state()["refused"].dump();
    }
};

TEST_F(OfferCoinsOnSandbox, SecondOfferRightAfterTheFirst)
{
    two_offers(false);
}

// The block confirms the change on the chain, but the coin list fetched a moment ago still
// reads it as unconfirmed, as a buyer quick with the second offer would see it.
TEST_F(OfferCoinsOnSandbox, SecondOfferAfterABlock)
{
    two_offers(true);
}

}  // namespace
