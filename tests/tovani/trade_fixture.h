// Wallets trading on the sandbox chain in one test process: each wallet of the trade scenario
// is held in turn as the bound wallet (its ledgers, change file and locks are its own under
// the shared data folder), lists, offers and fills through the engine, and the chain's state
// dump and request log judge the outcome. Offers can also be made by hand here, untouched or
// tampered with, from the buyer's real coins and keys.
#pragma once

#include "coins/broadcast_sandbox.h"

#include "chain/inscription.h"
#include "chain/outpoint.h"
#include "coins/coin_select.h"
#include "coins/reserve_ledger.h"
#include "inventory/test_seams.h"
#include "tovani/offer_fill.h"
#include "tovani/post_send.h"
#include "tovani/test_seams.h"
#include "wallet/test_seams.h"

#include <ctime>
#include <functional>

struct TradeKeys {
    std::string name;
    SandboxKey main, ord, identity;
};

// An offer made by hand: the lot unsigned at input 0, the buyer's coins signed after it.
struct HandOffer {
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    std::string hex;
};

// The txid of a "success: <txid>" text ("" for any other text). The buyer cannot know it
// before the seller signs: the lot's unlocking script is part of it.
inline std::string trade_txid(const std::string& text)
{
    return text.rfind("success: ", 0) == 0 && text.size() >= 73 ? text.substr(9, 64) : "";
}

// What a hand-made offer buys and how it is bent: edit_outputs runs before the buyer signs,
// edit_inputs after (a bent signature), extra_unsigned adds unsigned inputs after the coins.
struct HandOfferSpec {
    std::string lot;       // "txid_vout"
    std::string token_id;  // empty for a picture
    std::string available;
    std::string qty;
    int64_t pay = 0;
    size_t coins = 1;
    std::vector<std::string> extra_unsigned;
    std::function<void(std::vector<TxOutput>&)> edit_outputs;
    std::function<void(std::vector<TxInput>&)> edit_inputs;
};

inline HandOfferSpec hand_spec(const std::string& lot, const std::string& token_id, const std::string& available,
                               const std::string& qty, int64_t pay)
{
    HandOfferSpec spec;
    spec.lot = lot;
    spec.token_id = token_id;
    spec.available = available;
    spec.qty = qty;
    spec.pay = pay;
    return spec;
}

class TradeSandboxTest : public SandboxCoinsTest {
protected:
    std::string scenario() const override { return "trade_wallets"; }
    std::string payer_name() const override { return "sally"; }
    std::string payee_name() const override { return "bruno"; }

    void SetUp() override
    {
        SandboxCoinsTest::SetUp();
        FakeUnixClock::now = static_cast<int64_t>(std::time(nullptr));
        tovani_fill_settings_set_for_test({3, 10});
        tovani_tx_cache_clear_for_test();
        ov_identity_cache_clear_for_test();
        // Every test reseeds the same chain: nothing one test learned about an outpoint holds.
        ov_kelvo_chain_caches_reset_for_test();
        hold("sally");
    }
    void TearDown() override
    {
        tovani_fill_settings_set_for_test({});
        {
            std::lock_guard<std::recursive_mutex> lock(ov_kelvo_state_lock);
            ov_kelvo_paymail_alias.clear();
        }
        SandboxCoinsTest::TearDown();
    }

    TradeKeys keys(const std::string& name) const
    {
        const std::string mnemonic = wallet(name)["mnemonic"];
        return {name, sandbox_key(mnemonic, 1, 0), sandbox_key(mnemonic, 5, 0), sandbox_key(mnemonic, 100, 0)};
    }
    // The wallet bound from now on, as a fresh program start of it would hold it.
    void hold(const std::string& name)
    {
        coins_reset_held_state();
        const TradeKeys k = keys(name);
        std::lock_guard<std::recursive_mutex> lock(ov_kelvo_state_lock);
        ov_kelvo_wallet_id = name;
        ov_kelvo_hd = true;
        ov_kelvo_mnemonic = wallet(name)["mnemonic"];
        ov_kelvo_recv = {0, 0, 0, 0, 0, 0};
        ov_kelvo_main_priv = k.main.priv;
        ov_kelvo_main_pub = k.main.pub;
        ov_kelvo_main_address = k.main.address;
        ov_kelvo_identity_pub = k.identity.pub;
        ov_kelvo_identity_address = k.identity.address;
        ov_kelvo_paymail_alias = name;
        ov_kelvo_last_sent_txid.clear();
        held_ = name;
    }

    std::string picture(size_t i) const { return wallet("sally")["pictures"][0]["origins"][i]; }
    std::string token_lot() const { return info_["tokens"][0]["lots"][0]["outpoint"]; }
    std::string token_id() const { return info_["tokens"][0]["id"]; }

    // As the held seller: reserves the lot (when asked) and posts its listing; the post's txid.
    std::string list(const std::string& lot, const std::string& origin, const std::string& kind,
                      const std::string& qty, int64_t price, bool reserve = true)
    {
        const TradeKeys k = keys(held_);
        const int64_t now = static_cast<int64_t>(std::time(nullptr));
        if (reserve) {
            EXPECT_EQ(ov_kelvo_tovani_reserve_add(lot, origin, now + 2419200), "");
        }
        nlohmann::json body = {{"type", "tv_list"}, {"handle", held_},     {"origin", origin},
                               {"kind", kind},      {"utxo", lot},         {"qty", qty},
                               {"price_sats", price}, {"note", "for sale"}, {"exp", now + 2419200},
                               {"pay_addr", k.main.address}, {"ord_addr", k.ord.address}};
        const std::string text = tovani_post_send(body, true);
        EXPECT_EQ(text.rfind("success: ", 0), 0u) << text;
        const std::string txid = text.size() > 9 ? text.substr(9) : "";
        if (reserve) {
            EXPECT_EQ(ov_kelvo_tovani_reserve_set_listing(lot, txid), "");
        }
        return txid;
    }

    static std::string transfer(const std::string& id, const std::string& amt)
    {
        return nlohmann::json{{"amt", amt}, {"id", id}, {"op", "transfer"}, {"p", "bsv-20"}}.dump();
    }
    static TxOutput token_output(const OvHash160& to, const std::string& id, const std::string& amt)
    {
        const std::string body = transfer(id, amt);
        return {1, ov_kelvo_inscription_script(to, "application/bsv-20", OvBytes(body.begin(), body.end()), "", "")};
    }
    static TxInput outpoint_input(const std::string& key)
    {
        TxInput in;
        const size_t cut = key.find('_');
        in.txid = key.substr(0, cut);
        in.vout = std::stoi(key.substr(cut + 1));
        return in;
    }

    // The buyer's offer for the seller's lot, made by hand and signed with the buyer's keys.
    HandOffer hand_offer(const std::string& buyer, const std::string& seller, const HandOfferSpec& spec)
    {
        const TradeKeys b = keys(buyer), s = keys(seller);
        HandOffer o;
        o.inputs.push_back(outpoint_input(spec.lot));
        int64_t in_sum = 1;
        std::vector<nlohmann::json> coins;
        for (const nlohmann::json& c : state()["utxos"].value(b.main.address, nlohmann::json::array()))
            coins.push_back(c);
        std::sort(coins.begin(), coins.end(), [](const nlohmann::json& x, const nlohmann::json& y) {
            return x["satoshis"] > y["satoshis"];
        });
        for (size_t i = 0; i < spec.coins && i < coins.size(); ++i) {
            TxInput in = outpoint_input(ov_kelvo_outpoint_text(coins[i]["txid"], coins[i]["vout"]));
            in.satoshis = coins[i]["satoshis"];
            in.priv_hex = b.main.priv;
            in.pub_hex = b.main.pub;
            in.key_hash = b.main.hash;
            in_sum += in.satoshis;
            o.inputs.push_back(in);
        }
        for (const std::string& extra : spec.extra_unsigned) o.inputs.push_back(outpoint_input(extra));
        if (spec.token_id.empty()) {
            o.outputs.push_back({1, ov_kelvo_p2pkh_script(b.ord.hash)});
        } else {
            o.outputs.push_back(token_output(b.ord.hash, spec.token_id, spec.qty));
        }
        o.outputs.push_back({spec.pay, ov_kelvo_p2pkh_script(s.main.hash)});
        if (!spec.token_id.empty() && spec.available != spec.qty)
            o.outputs.push_back(token_output(s.ord.hash, spec.token_id,
                                             std::to_string(std::stoll(spec.available) - std::stoll(spec.qty))));
        if (spec.edit_outputs) spec.edit_outputs(o.outputs);
        o.outputs.push_back({0, ov_kelvo_p2pkh_script(b.main.hash)});
        int64_t out_sum = 0;
        for (const TxOutput& out : o.outputs) out_sum += out.satoshis;
        const size_t size = ov_kelvo_serialize_tx(o.inputs, o.outputs, true).size();
        const int64_t fee = ov_kelvo_fee_for_size(static_cast<int64_t>(size));
        o.outputs.back().satoshis = in_sum - out_sum - fee;
        for (TxInput& in : o.inputs) {
            if (in.priv_hex.empty()) continue;
            EXPECT_TRUE(ov_kelvo_sign_input(in, o.inputs, o.outputs, in.key_hash, in.priv_hex, in.pub_hex));
        }
        ov_kelvo_tx_inputs_wipe_keys(o.inputs);
        if (spec.edit_inputs) spec.edit_inputs(o.inputs);
        o.hex = ov_kelvo_hex_encode(ov_kelvo_serialize_tx(o.inputs, o.outputs, false));
        return o;
    }

    // The POSTs that hand a transaction to a network service since the mark.
    size_t submits_since(size_t mark)
    {
        const std::vector<nlohmann::json> log = log_since(mark);
        return count(log, "home", "POST", "/qx/submit") + count(log, "woc", "POST", "/tx/raw") +
               count(log, "arc", "POST", "/v1/tx");
    }
    std::vector<TovaniReserve> reserves()
    {
        std::vector<TovaniReserve> out;
        ov_kelvo_load_tovani_reserves(out);
        return out;
    }
    // Where the origin's satoshi sits now, as the state dump says.
    std::string origin_owner(const std::string& origin)
    {
        const nlohmann::json st = state();
        for (const nlohmann::json& o : st["origins"])
            if (o["origin"] == origin) return o["owner"].is_string() ? o["owner"].get<std::string>() : "";
        return "";
    }
    // The outputs of a transaction as the sandbox's explorer serves its raw bytes.
    std::vector<TxOutput> tx_outputs(const std::string& txid)
    {
        std::string body, error;
        std::vector<TxInput> ins;
        std::vector<TxOutput> outs;
        EXPECT_TRUE(ov_kelvo_http_get(sandbox_.woc + "/tx/" + txid + "/hex", body, error, 10, false)) << error;
        while (!body.empty() && (body.back() == '\n' || body.back() == '"')) body.pop_back();
        if (!body.empty() && body.front() == '"') body.erase(0, 1);
        EXPECT_TRUE(ov_kelvo_parse_tx(ov_kelvo_hex_decode(body), ins, outs));
        return outs;
    }
    std::string token_balance(const std::string& address)
    {
        const nlohmann::json tokens = state()["tokens"];
        if (!tokens.contains(address) || !tokens[address].contains(token_id())) return "0";
        return tokens[address][token_id()];
    }

    std::string held_;
};
