// The pay flow end to end on the sandbox chain, from pia's coins of the pay_wallets scenario:
// a post-shaped payment judged by the sandbox's state dump and the raw transaction it holds, a
// second payment spending its change at once, payments never made twice whatever the services
// answer, the remedies for stale or missing coins read from the request log, and a wallet
// switched during the refresh.
#include "coins/broadcast_sandbox.h"

#include "chain/spent_set.h"
#include "coins/balance.h"
#include "coins/coin_gather.h"
#include "coins/coin_select.h"
#include "coins/pay_flow.h"
#include "coins/pay_text.h"
#include "coins/test_seams.h"
#include "wallet/wallet_keys.h"
#include "wallet/wallet_load.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

using nlohmann::json;

namespace {

// The home service's QX submit path and WhatsOnChain's raw-transaction post path, as fault and log
// entries name them.
const std::string kQxPath = "/qx/submit";
const std::string kWocPost = "/v1/bsv/main/tx/raw";

// A sandbox control request that makes service answer path with status and body for the next times
// requests.
json fault(const std::string& service, const std::string& path, int status, const std::string& body,
           int times = 1)
{
    return {{"service", service}, {"path", path}, {"status", status}, {"body", body}, {"count", times}};
}

// Pays from pia's coins to quinn in the pay_wallets scenario; payer_ and payee_ supply the hashes
// the outputs pay to.
class PayFlowOnSandbox : public SandboxCoinsTest {
protected:
    std::string scenario() const override { return "pay_wallets"; }
    std::string payer_name() const override { return "pia"; }
    std::string payee_name() const override { return "quinn"; }

    // The house fee, the 1-sat oracle output and a 0-sat OP_FALSE OP_RETURN, as a post pays them.
    std::vector<TxOutput> post_outputs()
    {
        // The oracle output pays quinn's funds key 1, while the fee output pays payee_.
        const SandboxKey oracle = sandbox_funds_key(wallet(payee_name())["mnemonic"], 1);
        // The third script is 0x00 0x6a followed by a 5-byte push of "hello", carrying 0 sats.
        return {{1000000, ov_kelvo_p2pkh_script(payee_.hash)},
                {1, ov_kelvo_p2pkh_script(oracle.hash)},
                {0, {0x00, 0x6a, 0x05, 'h', 'e', 'l', 'l', 'o'}}};
    }
    std::string pay(const std::vector<TxOutput>& outputs, const std::vector<std::string>* excluded = nullptr)
    {
        // The pay flow takes the held lock itself, not just the mutex; excluded lists outpoints,
        // as txid_vout, that it must leave out.
        std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
        return ov_kelvo_pay_outputs(lock, outputs, excluded);
    }
    // The number of transactions the sandbox chain has taken so far.
    size_t accepted() { return state()["accepted"].size(); }
    // The raw transaction as WhatsOnChain serves it, parsed.
    bool served_tx(const std::string& txid, std::vector<TxInput>& inputs, std::vector<TxOutput>& outputs,
                   OvBytes& raw)
    {
        std::string body, error;
        // Reads the hex as WhatsOnChain serves it, then decodes and parses it; false on a failed
        // fetch or parse.
        if (!ov_kelvo_http_get(sandbox_.woc + "/tx/" + txid + "/hex", body, error, 10, false)) return false;
        raw = ov_kelvo_hex_decode(body);
        return ov_kelvo_parse_tx(raw, inputs, outputs);
    }
    // -1 for a coin that was not seeded, which would throw off the fee check below.
    int64_t seeded_sats(const TxInput& in)
    {
        for (const json& c : seeded_)
            if (c["txid"] == in.txid && c["vout"] == in.vout) return c["satoshis"];
        return -1;
    }
    // Filled from payer_coins before a payment; seeded_sats searches it.
    std::vector<json> seeded_;
};

TEST_F(PayFlowOnSandbox, PostShapedPaymentIsTakenAndASecondOneSpendsItsChangeAtOnce)
{
    seeded_ = payer_coins();
    const size_t before = accepted();
    const std::vector<TxOutput> requested = post_outputs();
    const std::string text = pay(requested);
    std::string txid;
    ASSERT_TRUE(ov_kelvo_parse_success_txid(text, txid)) << text;
    EXPECT_EQ(accepted(), before + 1);  // exactly one new transaction, taken by the chain's judge

    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    OvBytes raw;
    ASSERT_TRUE(served_tx(txid, inputs, outputs, raw));
    // Every requested output plus one change output.
    ASSERT_EQ(outputs.size(), requested.size() + 1);
    int64_t in_sum = 0, out_sum = 0;
    for (const TxInput& in : inputs) in_sum += seeded_sats(in);
    // The requested outputs stay first and in order.
    for (size_t i = 0; i < requested.size(); ++i) {
        EXPECT_EQ(outputs[i].satoshis, requested[i].satoshis) << i;
        EXPECT_EQ(outputs[i].locking_script, requested[i].locking_script) << i;
    }
    for (const TxOutput& out : outputs) out_sum += out.satoshis;
    EXPECT_EQ(outputs.back().locking_script, ov_kelvo_p2pkh_script(payer_.hash));  // change last, to us
    const int64_t fee = in_sum - out_sum;
    const int64_t estimate = static_cast<int64_t>(ov_kelvo_serialize_tx(inputs, outputs, true).size());
    // At 100 sats per 1000 bytes, rounded up: an estimate of 450 bytes gives (45000 + 999) / 1000
    // = 45 sats.
    EXPECT_EQ(fee, (estimate * 100 + 999) / 1000);
    // The fee still meets the sandbox's own rate on the raw size actually sent.
    EXPECT_GE(fee * 1000, static_cast<int64_t>(raw.size()) * state()["fee_rate"].get<int64_t>());
    // The local snapshots record the spent input and the new change.
    EXPECT_NE(read("ord_snap/pia_spent.json").find(inputs[0].txid), std::string::npos);
    EXPECT_NE(read("ord_snap/pia_change.json").find(txid), std::string::npos);

    // More than the confirmed coins left hold: the change has to pay its part.
    const std::string second = pay({{1300000, ov_kelvo_p2pkh_script(payee_.hash)}});
    // The 1,300,000 sats asked for by the second payment exceed the confirmed coins left, so it
    // must spend the first payment's change at once.
    std::string txid2;
    ASSERT_TRUE(ov_kelvo_parse_success_txid(second, txid2)) << second;
    EXPECT_EQ(accepted(), before + 2);
    std::vector<TxInput> inputs2;
    std::vector<TxOutput> outputs2;
    ASSERT_TRUE(served_tx(txid2, inputs2, outputs2, raw));
    // The change sits right after the requested outputs, at vout 3 here.
    const int32_t change_vout = static_cast<int32_t>(requested.size());
    EXPECT_TRUE(std::any_of(inputs2.begin(), inputs2.end(),
                            [&](const TxInput& in) { return in.txid == txid && in.vout == change_vout; }));
}

TEST_F(PayFlowOnSandbox, RealConflictIsPaidAgainWithOtherCoins)
{
    // Another spend of the largest coin reaches the network first; WhatsOnChain's lists lag.
    control("lag", {{"service", "woc"}, {"hold", true}});
    // While WhatsOnChain's lists are held, coin 0 is spent elsewhere through ARC, so the wallet
    // still offers it.
    SandboxPayment elsewhere = payment(0, 5000);
    publish_at_arc(elsewhere);
    const size_t before = accepted();
    const std::string text = pay(post_outputs());
    std::string txid;
    ASSERT_TRUE(ov_kelvo_parse_success_txid(text, txid)) << text;
    EXPECT_EQ(accepted(), before + 1);
    std::set<std::string> refused;
    const json now = state();
    for (const json& r : now["refused"]) refused.insert(r["txid"].get<std::string>());
    EXPECT_EQ(now["refused"].size(), 3u);  // the first attempt, refused by QX, WhatsOnChain and ARC
    // All three refusals share one txid, and the paid txid differs from it.
    EXPECT_EQ(refused.size(), 1u);
    EXPECT_FALSE(refused.count(txid));
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // The conflicting input is now marked spent locally.
    EXPECT_TRUE(ov_kelvo_outpoint_spent(elsewhere.inputs[0].txid, elsewhere.inputs[0].vout));
}

TEST_F(PayFlowOnSandbox, QxPastItsLimitWithTheNetworkSayingKnownIsOnePayment)
{
    // QX answers 2600 ms late, WhatsOnChain says the tx is already known, and its lists are held.
    control("fault", {{"service", "home"}, {"path", kQxPath}, {"kind", "late"}, {"delay_ms", 2600}});
    control("fault", fault("woc", kWocPost, 400, "257: txn-already-known"));
    control("lag", {{"service", "woc"}, {"hold", true}});
    const size_t before = accepted();
    std::string txid;
    const std::string text = pay(post_outputs());
    ASSERT_TRUE(ov_kelvo_parse_success_txid(text, txid)) << text;
    EXPECT_EQ(accepted(), before + 1);
    // The chain took the tx from QX, once; the late answer together with "already known" did not
    // lead to a second payment.
    EXPECT_EQ(state()["accepted"].back()["service"], "home");
}

// The window thread asks these while a worker pays; the broadcast holds ov_kelvo_state_lock
// through QX's wait, and the answers must not wait with it.
TEST_F(PayFlowOnSandbox, AccessorsAnswerWhileABroadcastWaitsOnQx)
{
    control("fault", {{"service", "home"}, {"path", kQxPath}, {"kind", "late"}, {"delay_ms", 2600}});
    std::atomic<bool> done{false};
    std::string text;
    std::thread payer([&] {
        text = pay(post_outputs());
        done = true;
    });
    bool waiting = false;
    // Polls up to 500 times, 10 ms apart, until QX has the payment in flight or the payer is done.
    for (int i = 0; i < 500 && !waiting && !done; ++i) {
        waiting = control_get("log")["services"]["home"]["in_flight"].get<int>() > 0;
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    double worst_ms = 0;
    // Times three rounds of the window accessors while the broadcast is still held up.
    for (int round = 0; round < 3 && waiting; ++round) {
        const auto start = std::chrono::steady_clock::now();
        (void)ov_kelvo_is_connected();
        (void)ov_kelvo_display_balance();
        (void)ov_kelvo_wallet_pubkey();
        worst_ms = std::max(worst_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                                                start).count());
    }
    // Checked before join: if QX is still busy now, the accessors returned without waiting for the
    // broadcast.
    const bool still_waiting = !done && control_get("log")["services"]["home"]["in_flight"].get<int>() > 0;
    payer.join();
    ASSERT_TRUE(waiting) << "the payment never reached QX: " << text;
    EXPECT_TRUE(still_waiting);  // the answers above did not wait for the broadcast
    EXPECT_LT(worst_ms, 1000.0);
    std::printf("accessors while a broadcast waits on QX: worst %.3f ms\n", worst_ms);
    std::string txid;
    EXPECT_TRUE(ov_kelvo_parse_success_txid(text, txid)) << text;
}

TEST_F(PayFlowOnSandbox, DeliveryNobodyConfirmsKeepsItsCoinsAsideAndPaysOnce)
{
    // QX fails with 503 ten times and every service holds its lists, so no service confirms the
    // delivery.
    control("fault", fault("home", kQxPath, 503, "", 10));
    for (const char* service : {"woc", "arc", "home", "onesat"})
        control("lag", {{"service", service}, {"hold", true}, {"own", true}});
    const size_t before = accepted();
    const size_t mark = log_mark();
    const std::string text = pay(post_outputs());
    const json mempool = state()["mempool"];
    ASSERT_EQ(accepted(), before + 1);
    const std::string txid = state()["accepted"].back()["txid"];
    // The text reports the tx as not confirmed, neither an error nor a success.
    EXPECT_EQ(text, ov_kelvo_not_confirmed_text(txid));
    // WhatsOnChain got exactly one post, so the payment was not sent twice.
    EXPECT_EQ(count(log_since(mark), "woc", "POST", "/tx/raw"), 1u);
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    // Releases WhatsOnChain's hold so the tx hex can be fetched.
    control("release", {{"service", "woc"}});
    OvBytes raw;
    ASSERT_TRUE(served_tx(txid, inputs, outputs, raw));
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // Its inputs stay marked spent locally, yet no last sent txid is kept.
    for (const TxInput& in : inputs) EXPECT_TRUE(ov_kelvo_outpoint_spent(in.txid, in.vout));
    EXPECT_TRUE(ov_kelvo_last_sent_txid.empty());
}

TEST_F(PayFlowOnSandbox, GatewayFailureIsReturnedAtOnceUnlessTheExplorerHasIt)
{
    for (const auto& [service, path] : {std::pair<std::string, std::string>{"home", kQxPath}, {"woc", kWocPost},
                                         {"arc", "/v1/tx"}})
        control("fault", fault(service, path, 502, ""));
    size_t mark = log_mark();
    // With all three gateways at 502, the error comes straight back.
    EXPECT_EQ(pay(post_outputs()), "error: broadcast failed: HTTP 502");
    EXPECT_EQ(count(log_since(mark), "arc", "POST", "/v1/tx"), 1u);  // no second attempt

    // WhatsOnChain took it behind its gateway's 502: the explorer knows it, so it is a success.
    reset_case();
    control("fault", fault("home", kQxPath, 502, ""));
    // This time WhatsOnChain takes the tx behind its 502.
    control("fault", {{"service", "woc"}, {"path", kWocPost}, {"status", 502}, {"take", true}});
    control("fault", fault("arc", "/v1/tx", 502, ""));
    const size_t before = accepted();
    std::string txid;
    const std::string text = pay(post_outputs());
    ASSERT_TRUE(ov_kelvo_parse_success_txid(text, txid)) << text;
    EXPECT_EQ(accepted(), before + 1);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // The success records the txid as last sent and its change among the change coins.
    EXPECT_EQ(ov_kelvo_last_sent_txid, txid);
    EXPECT_TRUE(std::any_of(ov_kelvo_change_coins.begin(), ov_kelvo_change_coins.end(),
                            [&](const ChangeCoin& c) { return c.txid == txid; }));
}

TEST_F(PayFlowOnSandbox, MissingInputsForcesARefreshAndPaysOnce)
{
    control("fault", fault("home", kQxPath, 503, ""));
    control("fault", fault("woc", kWocPost, 400, "Missing inputs"));
    // All three services refuse with missing inputs.
    control("fault", fault("arc", "/v1/tx", 200, R"({"txStatus":"REJECTED","extraInfo":"Missing inputs"})"));
    const size_t before = accepted();
    const size_t mark = log_mark();
    std::string txid;
    const std::string text = pay(post_outputs());
    ASSERT_TRUE(ov_kelvo_parse_success_txid(text, txid)) << text;
    EXPECT_EQ(accepted(), before + 1);
    const std::vector<json> log = log_since(mark);
    size_t arc_post = 0, onesat_after = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        if (log[i]["service"] == "arc" && log[i]["method"] == "POST") arc_post = i;
        // Counts the 1Sat index requests made after the last ARC post.
        if (arc_post > 0 && log[i]["service"] == "onesat") ++onesat_after;
    }
    EXPECT_GT(onesat_after, 0u);  // the forced refresh asked the 1Sat index after the refusal
}

TEST_F(PayFlowOnSandbox, NoCoinsMakesCachesStaleThenForcesARefreshThenSaysSo)
{
    std::vector<std::string> all;
    // Every payer coin as txid_vout, handed to the pay flow as excluded.
    for (const json& c : payer_coins())
        all.push_back(c["txid"].get<std::string>() + "_" + std::to_string(c["vout"].get<int>()));
    size_t mark = log_mark();
    EXPECT_EQ(pay(post_outputs(), &all),
              "error: need a bit more BSV so the offer and the 1-sat hook do not share coins.");
    // With nothing left to use it still refreshed from the 1Sat index, and it posted nothing to
    // QX.
    EXPECT_GT(count(log_since(mark), "onesat", "GET", "/unspent"), 0u);
    EXPECT_EQ(count(log_since(mark), "home", "POST", kQxPath), 0u);

    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // Marks every coin spent locally, so the second attempt finds no coins at all.
        for (const json& c : payer_coins()) ov_kelvo_mark_spent(c["txid"], c["vout"]);
    }
    mark = log_mark();
    const std::string text = pay(post_outputs());
    int64_t balance = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        balance = ov_kelvo_cached_balance;
    }
    // The no-coins text quotes the cached balance, read after the attempt.
    EXPECT_EQ(text, ov_kelvo_no_coins_text(false, balance, ""));
    EXPECT_EQ(count(log_since(mark), "home", "POST", kQxPath), 0u);

    // The chain services down: the refresh's own error, never a claim about the wallet's coins.
    reset_case();
    // WhatsOnChain and the 1Sat index fail every request, so the refresh itself fails.
    for (const char* service : {"woc", "onesat"})
        control("fault", {{"service", service}, {"prefix", "/"}, {"status", 500}, {"count", 1000}});
    const std::string down = pay(post_outputs());
    EXPECT_EQ(down.rfind("error: could not reach the chain service", 0), 0u) << down;
}

TEST_F(PayFlowOnSandbox, FeeCoinIsSplitOffOnlyWhenNoSmallCoinIsSpare)
{
    const SandboxKey own = sandbox_funds_key(wallet(payer_name())["mnemonic"], 0);
    size_t before = accepted();
    {
        std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
        EXPECT_EQ(ov_kelvo_ensure_fee_coin(lock, 5000, own.hash), "");  // the 3,000 coin is spare
    }
    // No split was needed, so the chain took no transaction.
    EXPECT_EQ(accepted(), before);

    // 2,752,000 held: the 3,000 coin leaves 2,749,000, short of need + 500; the total makes need + 2,900.
    {
        std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
        EXPECT_EQ(ov_kelvo_ensure_fee_coin(lock, 2749000, own.hash), "");
    }
    ASSERT_EQ(accepted(), before + 1);
    const std::string txid = state()["accepted"].back()["txid"];
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    OvBytes raw;
    ASSERT_TRUE(served_tx(txid, inputs, outputs, raw));
    ASSERT_GE(outputs.size(), 1u);
    // Output 0 is the fee coin of kOvFeeCoinSats sats, paid back to funds key 0.
    EXPECT_EQ(outputs[0].satoshis, kOvFeeCoinSats);
    EXPECT_EQ(outputs[0].locking_script, ov_kelvo_p2pkh_script(own.hash));
}

TEST_F(PayFlowOnSandbox, QxOnlyAcceptanceIsNeverSpentAgainWithinTheGrace)
{
    // QX says it took the payment, but the network never sees it.
    control("fault", {{"service", "home"}, {"path", kQxPath}, {"status", 200}, {"body", R"({"ok":true})"}});
    std::string txid;
    const std::string text = pay(post_outputs());
    ASSERT_TRUE(ov_kelvo_parse_success_txid(text, txid)) << text;
    const std::vector<json> coins = payer_coins();  // the network's view: nothing was spent
    ASSERT_EQ(coins.size(), 5u);
    // Of the five coins, those already marked spent locally are the first payment's inputs.
    std::set<std::string> first_inputs;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        for (const json& c : coins) {
            const std::string key = c["txid"].get<std::string>() + ":" + std::to_string(c["vout"].get<int>());
            if (ov_kelvo_outpoint_spent(c["txid"], c["vout"])) first_inputs.insert(key);
        }
    }
    ASSERT_FALSE(first_inputs.empty());

    // The fee split of a buy offer, with a need that leaves no small coin to spare, then the
    // offer's own gathering: neither touches those coins.
    const SandboxKey own = sandbox_funds_key(wallet(payer_name())["mnemonic"], 0);
    // Held for the rest of the test, across the gathering, the fee split and the second gathering.
    std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
    std::vector<TxInput> gathered;
    OvTxInputsWipe wipe{gathered};
    int64_t total = 0;
    std::string error;
    ASSERT_TRUE(ov_kelvo_gather_inputs(gathered, total, error, nullptr, false)) << error;
    // Gathering skips every input of the payment only QX took.
    for (const TxInput& in : gathered) EXPECT_FALSE(first_inputs.count(in.txid + ":" + std::to_string(in.vout)));
    const int64_t need = total - 3000 - 100;  // the 3,000 coin reaches 2,000 but leaves less than need + 500
    const size_t before = accepted();
    EXPECT_EQ(ov_kelvo_ensure_fee_coin(lock, need, own.hash), "");
    ASSERT_EQ(accepted(), before + 1);
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    OvBytes raw;
    ASSERT_TRUE(served_tx(state()["accepted"].back()["txid"], inputs, outputs, raw));
    EXPECT_EQ(outputs[0].satoshis, kOvFeeCoinSats);
    // The split's inputs avoid those coins too.
    for (const TxInput& in : inputs) EXPECT_FALSE(first_inputs.count(in.txid + ":" + std::to_string(in.vout)));
    // Wiped before the second gathering refills the list.
    ov_kelvo_tx_inputs_wipe_keys(gathered);
    ASSERT_TRUE(ov_kelvo_gather_inputs(gathered, total, error, nullptr, false)) << error;
    // A second gathering after the split still avoids those coins.
    for (const TxInput& in : gathered) EXPECT_FALSE(first_inputs.count(in.txid + ":" + std::to_string(in.vout)));
}

// Set to 1 to switch the wallet at the next refresh start only.
std::atomic<int> switch_on_fetch{0};
void switch_wallet_on_fetch(size_t)
{
    // exchange(0) clears the flag, so only the first refresh after it is set bumps the wallet
    // generation.
    if (switch_on_fetch.exchange(0) == 1) ov_kelvo_wallet_generation.fetch_add(1);
}

TEST_F(PayFlowOnSandbox, WalletSwitchedDuringTheRefreshSendsNothing)
{
    // Installed for this test only and removed after the pay, so later tests refresh unchanged.
    ov_kelvo_refresh_set_start_hook_for_test(switch_wallet_on_fetch);
    switch_on_fetch = 1;
    const size_t mark = log_mark();
    EXPECT_EQ(pay(post_outputs()), "error: wallet changed.");
    ov_kelvo_refresh_set_start_hook_for_test(nullptr);
    const std::vector<json> log = log_since(mark);
    // None of the three services got a post.
    EXPECT_EQ(count(log, "home", "POST", kQxPath) + count(log, "woc", "POST", "/tx/raw") +
                  count(log, "arc", "POST", "/v1/tx"),
              0u);
}

} // namespace
