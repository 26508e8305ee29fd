// Building half-signed buy offers against the sandbox chain: each offer is handed to the
// @bsv/sdk check (tests/crosscheck/bsv_sdk_offer.mjs) on its own, its coins are locked and
// nothing is broadcast; every refusal leaves the chain and the offer locks untouched; a buy
// post that fails frees the coins again.
#include "coins/broadcast_sandbox.h"

#include "chain/outpoint.h"
#include "coins/offer_locks.h"
#include "inventory/explorer.h"
#include "wallet/wallet_keys.h"
#include "tovani/offer_build.h"
#include "tovani/offer_release.h"
#include "tovani/outpoint_load.h"
#include "tovani/post_send.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Satoshis paid to the seller's payment address, the second output in every expected offer.
constexpr int64_t kPrice = 9000;

class OfferOnSandbox : public SandboxCoinsTest {
protected:
    std::string scenario() const override { return "offer_build"; }
    std::string payer_name() const override { return "bea"; }
    std::string payee_name() const override { return "sam"; }

    // Reads sam's first picture (two origins and its address), sam's first payment coin address,
    // and the first token with its first lot. Derives bea's ordinals address at (5, 0) and records
    // the mempool size as the baseline for nothing_sent.
    void SetUp() override
    {
        SandboxCoinsTest::SetUp();
        const json sam = wallet("sam");
        picture_ = sam["pictures"][0]["origins"][0];
        other_picture_ = sam["pictures"][0]["origins"][1];
        seller_ord_ = sam["pictures"][0]["address"];
        seller_pay_ = sam["coins"][0]["address"];
        token_id_ = info_["tokens"][0]["id"];
        token_lot_ = info_["tokens"][0]["lots"][0]["outpoint"];
        buyer_ord_ = sandbox_key(wallet("bea")["mnemonic"], 5, 0).address;
        mempool_ = state()["mempool"].size();
        ov_kelvo_clear_chain_caches();  // every case starts from the same seeded chain
    }
    // Compares counts only: any added transaction fails it, but it cannot say which one.
    bool nothing_sent() { return state()["mempool"].size() == mempool_; }
    std::string build(const std::string& utxo, const std::string& origin, const std::string& kind,
                      const std::string& qty, int64_t pay = kPrice)
    {
        return ov_kelvo_build_offer(utxo, origin, kind, qty, pay, seller_pay_, seller_ord_);
    }
    // Held under the same recursive mutex that relock takes, so reading the lock list cannot
    // interleave with a change to it.
    std::vector<std::string> locks()
    {
        std::vector<std::string> out;
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        load_offer_locks(out);
        return out;
    }
    static bool parse(const std::string& hex, std::vector<TxInput>& ins, std::vector<TxOutput>& outs)
    {
        return ov_kelvo_parse_tx(ov_kelvo_hex_decode(hex), ins, outs);
    }
    std::string body(const std::string& amt) const
    {
        // Built as literal text so key order and spacing are fixed, e.g. body("250") gives
        // {"amt":"250","id":<token>,"op":"transfer","p":"bsv-20"}.
        return "{\"amt\":\"" + amt + "\",\"id\":\"" + token_id_ + "\",\"op\":\"transfer\",\"p\":\"bsv-20\"}";
    }
    // The offer and what the independent check expects of it, the buyer's coins read off the
    // sandbox's state dump.
    json crosscheck_request(const std::string& hex, const std::string& lot, const json& expect)
    {
        std::vector<TxInput> ins;
        std::vector<TxOutput> outs;
        EXPECT_TRUE(parse(hex, ins, outs));
        const size_t cut = lot.find('_');
        // Input 0 is the seller's one-sat lot, described with an empty script. Each later input
        // must be an unspent coin of the payer in the state dump; sats stays -1 when none matches,
        // which fails the check below.
        json sources = json::array({{{"satoshis", 1}, {"locking_script", ""}}});
        const json coins = state()["utxos"].value(payer_.address, json::array());
        for (size_t i = 1; i < ins.size(); ++i) {
            int64_t sats = -1;
            for (const json& c : coins)
                if (c["txid"] == ins[i].txid && c["vout"] == ins[i].vout) sats = c["satoshis"];
            EXPECT_GT(sats, 0) << "input " << i << " is not an unspent coin of the buyer";
            sources.push_back({{"satoshis", sats}, {"locking_script", ov_kelvo_hex_encode(ov_kelvo_p2pkh_script(payer_.hash))}});
        }
        // The lot outpoint is split at its first '_', e.g. "<txid>_3" gives txid and vout 3. The
        // check is told the payer's address as change and a rate of 100 sat per kB.
        return {{"tx", hex},
                {"lot", {{"txid", lot.substr(0, cut)}, {"vout", std::stoi(lot.substr(cut + 1))}}},
                {"sources", sources},
                {"expect", expect},
                {"change", payer_.address},
                {"fee_per_kb", 100}};
    }
    // Runs the @bsv/sdk check; its exit code, with its output in report.
    static int run_crosscheck(const json& request, std::string& report)
    {
        // Fixed names in gtest's temp dir, so each run overwrites the last. Output and errors both
        // land in report, and the return is std::system's raw status: zero only when node ran the
        // check and it passed.
        const std::string in = testing::TempDir() + "offer_check_in.json";
        const std::string out = testing::TempDir() + "offer_check_out.txt";
        std::ofstream(in) << request.dump();
        const std::string script = ov_test_data_path("../crosscheck/bsv_sdk_offer.mjs");
        const int rc = std::system(("node '" + script + "' < '" + in + "' > '" + out + "' 2>&1").c_str());
        std::ostringstream text;
        text << std::ifstream(out).rdbuf();
        report = text.str();
        return rc;
    }
    void expect_offer(const std::string& hex, const std::string& lot, const json& expect)
    {
        // A built offer is hex digits only, which can never spell "error", so finding it means the
        // build refused.
        ASSERT_EQ(hex.find("error"), std::string::npos) << hex;
#ifndef _WIN32  // the Windows programs run under wine64, without Node
        std::string report;
        EXPECT_EQ(run_crosscheck(crosscheck_request(hex, lot, expect), report), 0) << report;
#endif
        std::vector<TxInput> ins;
        std::vector<TxOutput> outs;
        ASSERT_TRUE(parse(hex, ins, outs));
        std::vector<std::string> buyer;
        // The expected locks are exactly the buyer's inputs from index 1 on, in order; the lot at
        // input 0 is not locked by a build.
        for (size_t i = 1; i < ins.size(); ++i) buyer.push_back(ov_kelvo_outpoint_text(ins[i].txid, ins[i].vout));
        EXPECT_EQ(locks(), buyer) << "the buyer's coins are locked, the lot is not";
        EXPECT_TRUE(nothing_sent()) << "an offer is never broadcast";
    }

    // Outpoints and addresses read in SetUp, shared by every test of this fixture and its
    // subclass.
    std::string picture_, other_picture_, seller_ord_, seller_pay_, token_id_, token_lot_, buyer_ord_;
    size_t mempool_ = 0;
};

TEST_F(OfferOnSandbox, PictureOfferPassesTheSdkCheck)
{
    const std::string hex = build(picture_, picture_, "picture", "1");
    expect_offer(hex, picture_,
                 json::array({{{"satoshis", 1}, {"p2pkh", buyer_ord_}}, {{"satoshis", kPrice}, {"p2pkh", seller_pay_}}}));
}

TEST_F(OfferOnSandbox, WholeTokenLotPassesTheSdkCheck)
{
    // The whole lot of 1000 goes to the buyer, so there is no remainder output.
    const std::string hex = build(token_lot_, token_id_, "bsv21", "1000");
    expect_offer(hex, token_lot_,
                 json::array({{{"satoshis", 1}, {"transfer_to", buyer_ord_}, {"transfer_json", body("1000")}},
                              {{"satoshis", kPrice}, {"p2pkh", seller_pay_}}}));
}

TEST_F(OfferOnSandbox, PartOfATokenLotPassesTheSdkCheck)
{
    // 250 of the 1000 go to the buyer, and a third output returns 1000 - 250 = 750 to the seller's
    // ordinals address.
    const std::string hex = build(token_lot_, token_id_, "bsv21", "250");
    expect_offer(hex, token_lot_,
                 json::array({{{"satoshis", 1}, {"transfer_to", buyer_ord_}, {"transfer_json", body("250")}},
                              {{"satoshis", kPrice}, {"p2pkh", seller_pay_}},
                              {{"satoshis", 1}, {"transfer_to", seller_ord_}, {"transfer_json", body("750")}}}));
}

TEST_F(OfferOnSandbox, TheSdkCheckCatchesAChangedOffer)
{
#ifdef _WIN32
    GTEST_SKIP() << "Node runs on the host only";
#endif
    const std::string hex = build(token_lot_, token_id_, "bsv21", "250");
    ASSERT_EQ(hex.find("error"), std::string::npos) << hex;
    const json expect = json::array({{{"satoshis", 1}, {"transfer_to", buyer_ord_}, {"transfer_json", body("250")}},
                                     {{"satoshis", kPrice}, {"p2pkh", seller_pay_}},
                                     {{"satoshis", 1}, {"transfer_to", seller_ord_}, {"transfer_json", body("750")}}});
    std::vector<TxInput> ins;
    std::vector<TxOutput> outs;
    ASSERT_TRUE(parse(hex, ins, outs));
    // Only the pay output changes; the check must reject the result and report a signature as not
    // valid.
    outs[kTovaniOfferPayOutput].satoshis -= 1;  // the seller would be paid one sat less
    const std::string changed = ov_kelvo_hex_encode(ov_kelvo_serialize_tx(ins, outs, false));
    std::string report;
    EXPECT_NE(run_crosscheck(crosscheck_request(changed, token_lot_, expect), report), 0) << report;
    EXPECT_NE(report.find("input 1: signature not valid"), std::string::npos) << report;
    // A genuine offer checked against a remainder of 749 instead of 750 must also fail, so the
    // check reads the transfer text itself.
    json wrong_remainder = expect;
    wrong_remainder[2]["transfer_json"] = body("749");
    EXPECT_NE(run_crosscheck(crosscheck_request(hex, token_lot_, wrong_remainder), report), 0) << report;
}

struct Refusal {
    const char* name;
    std::string utxo, origin, kind, qty;
    int64_t pay;
    std::string error;  // the whole text, or its start when it ends with "..."
};

TEST_F(OfferOnSandbox, RefusalsLeaveChainAndLocksAlone)
{
    // sam's first plain payment coin, not a one-sat lot, so it is refused as a listing.
    const json coin = state()["utxos"][seller_pay_][0];
    const std::string sam_coin = ov_kelvo_outpoint_text(coin["txid"], coin["vout"]);
    const std::string deploy = token_id_;  // spent by the transfer that made the lot
    const Refusal cases[] = {
        {"another picture's origin", picture_, other_picture_, "picture", "1", kPrice,
         "error: that listing UTXO does not hold the listed inscription."},
        {"no origin", picture_, "", "picture", "1", kPrice, "error: that listing UTXO does not hold the listed inscription."},
        {"token of another origin", token_lot_, picture_, "bsv21", "5", kPrice,
         "error: listing origin does not match the UTXO token."},
        {"token listed as picture", token_lot_, token_id_, "picture", "1", kPrice,
         "error: that listing UTXO holds tokens, not a picture."},
        {"picture listed as token", picture_, picture_, "bsv21", "1", kPrice,
         "error: that listing UTXO is not a BSV-21 transfer."},
        {"a plain coin", sam_coin, sam_coin, "picture", "1", kPrice, "error: that listing UTXO is not a single-satoshi lot."},
        {"spent lot", deploy, deploy, "bsv21", "1", kPrice, "error: that listing UTXO was already spent."},
        {"more than the lot", token_lot_, token_id_, "bsv21", "1001", kPrice, "error: that listing only has 1000 left."},
        {"no qty", token_lot_, token_id_, "bsv21", "", kPrice, "error: enter how many tokens to buy."},
        {"part of a picture", picture_, picture_, "picture", "2", kPrice, "error: pictures sell as the whole inscription."},
        {"bad outpoint", "nope", "nope", "picture", "1", kPrice, "error: bad listing UTXO."},
        {"outpoint with a sign", std::string(64, 'e') + "_+1", "", "picture", "1", kPrice, "error: bad listing UTXO."},
        {"unknown lot", std::string(64, 'e') + "_0", "", "picture", "1", kPrice,
         "error: could not load that outpoint from the chain yet. Wait a few seconds."},
        {"free", picture_, picture_, "picture", "1", 0, "error: pay amount is dust."},
        {"too dear", picture_, picture_, "picture", "1", 900000000, "error: insufficient funds. Need ..."},
    };
    for (const Refusal& c : cases) {
        const std::string text = build(c.utxo, c.origin, c.kind, c.qty, c.pay);
        // An error ending in "..." is matched as a prefix with rfind(..., 0), since the tail holds
        // amounts. The size > 3 guard keeps a bare "..." an exact match.
        if (c.error.size() > 3 && c.error.compare(c.error.size() - 3, 3, "...") == 0)
            EXPECT_EQ(text.rfind(c.error.substr(0, c.error.size() - 3), 0), 0u) << c.name << ": " << text;
        else
            EXPECT_EQ(text, c.error) << c.name;
        // Checked after every case, so no refusal leaves locks behind and the chain gains nothing.
        EXPECT_TRUE(locks().empty()) << c.name;
        EXPECT_TRUE(nothing_sent()) << c.name;
    }
}

TEST_F(OfferOnSandbox, AddressRefusals)
{
    // Each address is checked on its own: a bad payment address, then a bad ordinals address, each
    // with its own text.
    EXPECT_EQ(ov_kelvo_build_offer(picture_, picture_, "picture", "1", kPrice, "1Nope", seller_ord_),
              "error: seller payment address is not a 1\xE2\x80\xA6 longcode.");
    EXPECT_EQ(ov_kelvo_build_offer(picture_, picture_, "picture", "1", kPrice, seller_pay_, "1Nope"),
              "error: seller ordinals address is not a 1\xE2\x80\xA6 longcode.");
    EXPECT_TRUE(locks().empty());
}

TEST_F(OfferOnSandbox, UnknownOriginOnTheIndexRefuses)
{
    // The sandbox's 1Sat index answers /api/txos/ lookups with a 500 and an empty body, for as
    // many requests as the fault's count allows, so the origin cannot be confirmed and the build
    // refuses without locking.
    control("fault", {{"service", "onesat"}, {"prefix", "/api/txos/"}, {"status", 500}, {"body", ""}, {"count", 5}});
    EXPECT_EQ(build(picture_, picture_, "picture", "1"),
              "error: could not confirm the inscription's origin on the 1Sat index yet. Wait a few seconds.");
    EXPECT_TRUE(locks().empty());
}

TEST_F(OfferOnSandbox, FailedBuyPostFreesTheOfferCoins)
{
    // A price that takes every coin of the buyer: the post has nothing left to pay with.
    const std::string hex = build(picture_, picture_, "picture", "1", 262000);
    ASSERT_EQ(hex.find("error"), std::string::npos) << hex;
    std::vector<TxInput> ins;
    std::vector<TxOutput> outs;
    ASSERT_TRUE(parse(hex, ins, outs));
    // Input 0 is the lot and the other three are every coin the buyer has, which is why three
    // locks are held before the post.
    ASSERT_EQ(ins.size(), 4u) << "the lot and all three coins";
    ASSERT_EQ(locks().size(), 3u);
    // The post has no coin left to pay for itself and fails; its failure must free all three offer
    // coins and broadcast nothing.
    const std::string text = ov_kelvo_post_tovani(json{{"type", "tv_buy"}, {"offer", hex}}.dump(), false);
    EXPECT_EQ(text.rfind("error: ", 0), 0u) << text;
    EXPECT_TRUE(locks().empty());
    EXPECT_TRUE(nothing_sent());
}

TEST_F(OfferOnSandbox, OfferCoinsStayOutOfTheNextOffer)
{
    const std::string first = build(token_lot_, token_id_, "bsv21", "250");
    const std::string second = build(picture_, picture_, "picture", "1");
    ASSERT_EQ(first.find("error"), std::string::npos) << first;
    ASSERT_EQ(second.find("error"), std::string::npos) << second;
    std::vector<TxInput> a, b;
    std::vector<TxOutput> outs;
    ASSERT_TRUE(parse(first, a, outs));
    ASSERT_TRUE(parse(second, b, outs));
    // Input 0 of each offer is its lot and is skipped; no buyer coin may appear in both offers.
    for (size_t i = 1; i < a.size(); ++i)
        for (size_t j = 1; j < b.size(); ++j)
            EXPECT_FALSE(a[i].txid == b[j].txid && a[i].vout == b[j].vout) << "a coin in two offers";
    // Each offer locks all its inputs except the lot, hence the two subtracted.
    EXPECT_EQ(locks().size(), a.size() + b.size() - 2);
}

}  // namespace

namespace {

TEST_F(OfferOnSandbox, ListingPostRefusesALotThatBreaksTheRules)
{
    const json coin = state()["utxos"][seller_pay_][0];
    const std::string sam_coin = ov_kelvo_outpoint_text(coin["txid"], coin["vout"]);
    struct Case {
        const char* name;
        json fields;
        std::string error;
    };
    // Unlike the offer builder, the list post words an oversized quantity as "that UTXO only
    // holds". It accepts qty as a number (2) as well as text, and treats "0" as no quantity.
    const Case cases[] = {
        {"a plain coin", {{"utxo", sam_coin}, {"origin", sam_coin}, {"kind", "picture"}, {"qty", "1"}},
         "error: that listing UTXO is not a single-satoshi lot."},
        {"token as picture", {{"utxo", token_lot_}, {"origin", token_id_}, {"kind", "picture"}, {"qty", "1"}},
         "error: that listing UTXO holds tokens, not a picture."},
        {"more tokens than the lot", {{"utxo", token_lot_}, {"origin", token_id_}, {"kind", "bsv21"}, {"qty", "1001"}},
         "error: that UTXO only holds 1000."},
        {"two of a picture", {{"utxo", picture_}, {"origin", picture_}, {"kind", "picture"}, {"qty", 2}},
         "error: that UTXO only holds 1."},
        {"token of another origin", {{"utxo", token_lot_}, {"origin", picture_}, {"kind", "bsv21"}, {"qty", "5"}},
         "error: listing origin does not match the UTXO token."},
        {"no qty", {{"utxo", token_lot_}, {"origin", token_id_}, {"kind", "bsv21"}, {"qty", "0"}},
         "error: enter how many to list."},
        {"bad outpoint", {{"utxo", token_lot_ + "x"}, {"kind", "bsv21"}, {"qty", "1"}}, "error: bad listing UTXO."},
        // A lot within the rules goes on to the signer, which wants a paymail alias this wallet lacks.
        {"a good lot", {{"utxo", token_lot_}, {"origin", token_id_}, {"kind", "bsv21"}, {"qty", "250"}},
         "error: Connect Kelvo"},
    };
    for (const Case& c : cases) {
        json post = c.fields;
        // Set after copying the fields, so every case is posted as "tv_list".
        post["type"] = "tv_list";
        EXPECT_EQ(tovani_post_send(post, true), c.error) << c.name;
        EXPECT_TRUE(nothing_sent()) << c.name;
    }
}

// The seller spends its lot (the picture) elsewhere, as a sale to someone else would.
class ReleaseOnSandbox : public OfferOnSandbox {
protected:
    // Spends the picture lot (output 0 of its txid) with sam's ordinals key at (5, 0), and sam's
    // first payment coin for the fee. The outputs are one sat and the coin less 200 sats, both to
    // sam's funds key. Each input is signed over the full input and output lists, so the outputs
    // are set before signing.
    void spend_picture_lot()
    {
        const std::string mnemonic = wallet("sam")["mnemonic"];
        const SandboxKey ord = sandbox_key(mnemonic, 5, 0);
        const SandboxKey funds = sandbox_funds_key(mnemonic, 0);
        const json coin = state()["utxos"][seller_pay_][0];
        TxInput lot, fee;
        std::string type, meta, error;
        OvBytes content;
        ASSERT_TRUE(ov_kelvo_load_outpoint(picture_.substr(0, 64), 0, lot, type, content, meta, error)) << error;
        lot.priv_hex = ord.priv;
        lot.pub_hex = ord.pub;
        lot.key_hash = ord.hash;
        fee.txid = coin["txid"];
        fee.vout = coin["vout"];
        fee.satoshis = coin["satoshis"];
        fee.priv_hex = funds.priv;
        fee.pub_hex = funds.pub;
        fee.key_hash = funds.hash;
        SandboxPayment p;
        p.inputs = {lot, fee};
        p.outputs = {{1, ov_kelvo_p2pkh_script(funds.hash)}, {fee.satoshis - 200, ov_kelvo_p2pkh_script(funds.hash)}};
        for (TxInput& in : p.inputs)
            ASSERT_TRUE(ov_kelvo_sign_input(in, p.inputs, p.outputs, in.key_hash, in.priv_hex, in.pub_hex));
        p.hex = ov_kelvo_hex_encode(ov_kelvo_serialize_tx(p.inputs, p.outputs, false));
        publish_at_arc(p);
    }
    static TovaniListingRow row_with(const std::string& utxo, const std::string& status, const TovaniOffer& offer)
    {
        TovaniListingRow row;
        // A fixed listing txid of 64 '1's, carrying the one given offer.
        row.txid = std::string(64, '1');
        row.utxo = utxo;
        row.status = status;
        row.offers = {offer};
        return row;
    }
};

TEST_F(ReleaseOnSandbox, OwnOffersNoLongerOpenGiveTheirCoinsBack)
{
    const std::string hex = build(picture_, picture_, "picture", "1");
    ASSERT_EQ(hex.find("error"), std::string::npos) << hex;
    const std::vector<std::string> locked = locks();
    ASSERT_FALSE(locked.empty());
    TovaniOffer offer;
    // The wallet's own key marks the offer as ours; the release only frees coins of offers
    // carrying it.
    offer.pubkey = ov_kelvo_wallet_pubkey();
    offer.offer = hex;
    ASSERT_FALSE(offer.pubkey.empty());
    TovaniBookPost mine;
    mine.txid = std::string(64, '2');
    mine.payload = {{"type", "tv_buy"}, {"pubkey", offer.pubkey}, {"offer", hex}};
    TovaniBookPost theirs = mine;
    // Identical to mine except for the key, so only ownership differs.
    theirs.payload["pubkey"] = "02" + std::string(64, '7');

    // Restores the exact locks recorded after the build, so each following step starts from the
    // same locked state.
    auto relock = [&] {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_add_offer_locks(locked);
    };
    // The listing is live and its utxo is the lot the offer spends, so the offer is still open and
    // keeps its coins.
    tovani_release_closed_offers({mine}, {row_with(picture_, "live", offer)});
    EXPECT_EQ(locks(), locked) << "open on a live listing";
    tovani_release_closed_offers({theirs}, {});
    EXPECT_EQ(locks(), locked) << "another buyer's offer frees nothing of ours";
    tovani_release_closed_offers({mine}, {row_with(picture_, "cancelled", offer)});
    EXPECT_TRUE(locks().empty()) << "the listing was cancelled";
    relock();
    tovani_release_closed_offers({mine}, {});
    EXPECT_TRUE(locks().empty()) << "the listing is gone from the book";
    relock();
    // A live listing whose utxo is not the offer's lot does not keep the offer open.
    tovani_release_closed_offers({mine}, {row_with(other_picture_, "live", offer)});
    EXPECT_TRUE(locks().empty()) << "the offer does not spend that listing's lot";
    relock();
    // Published at ARC, so the chain now shows the lot spent even though the book row still reads
    // live.
    spend_picture_lot();
    tovani_release_closed_offers({mine}, {row_with(picture_, "live", offer)});
    EXPECT_TRUE(locks().empty()) << "the lot is spent: the offer can never complete";
}

}  // namespace
