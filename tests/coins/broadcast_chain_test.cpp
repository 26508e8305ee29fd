// The broadcast chain against the sandbox chain, its services scripted case by case: QX's
// answers (one past its 2 s limit), WhatsOnChain's answer forms, the confirmation poll, the
// known-transaction marker, ARC's answers, every service failing, a real conflict, and two
// submits on one kept-alive connection. Each case is judged by the verdict and text, by the
// sandbox's mempool and request log, by the pauses taken, and by what was recorded locally.
#include "coins/broadcast_sandbox.h"

#include "coins/broadcast.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

using nlohmann::json;

namespace {

const std::string kOther = "ffb2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";
const std::string kQxPath = "/qx/submit";
const std::string kWocPost = "/v1/bsv/main/tx/raw";
const std::string kSuccess = "success";          // "success: " + the txid
const std::string kNotConfirmed = "unconfirmed";  // the not-confirmed text with the txid

struct ChainCase {
    std::string name;
    std::vector<json> faults;  // "{txid}" in a path or body stands for the payment's txid
    std::vector<json> lags;
    bool published_first;      // another copy reached ARC before we send
    OvBroadcastVerdict verdict;
    std::string text;          // exact, or kSuccess / kNotConfirmed
    size_t woc_posts, arc_posts, pauses;
    bool in_mempool;
};

json fault(const std::string& service, const std::string& path, int status, const std::string& body,
           const std::string& type = "application/json")
{
    return {{"service", service}, {"path", path}, {"status", status}, {"body", body}, {"type", type}};
}
json qx_says(const std::string& body, const std::string& type = "application/json")
{
    return fault("home", kQxPath, 200, body, type);
}
json qx_down() { return fault("home", kQxPath, 503, "", "text/plain"); }
json qx_late() { return {{"service", "home"}, {"path", kQxPath}, {"kind", "late"}, {"delay_ms", 2600}}; }
json woc_says(int status, const std::string& body) { return fault("woc", kWocPost, status, body, "text/plain"); }
json arc_says(const std::string& body) { return fault("arc", "/v1/tx", 200, body); }
json woc_reads_missing(int times)
{
    return {{"service", "woc"}, {"prefix", "/v1/bsv/main/tx/{txid}"}, {"method", "GET"}, {"status", 404},
            {"body", "Not Found"}, {"count", times}};
}
json held(const std::string& service, bool own = false)
{
    return {{"service", service}, {"hold", true}, {"own", own}};
}

json with_txid(const json& doc, const std::string& txid)
{
    std::string text = doc.dump();
    for (size_t at; (at = text.find("{txid}")) != std::string::npos;) text.replace(at, 6, txid);
    return json::parse(text);
}

const OvBroadcastVerdict kTaken = OvBroadcastVerdict::taken;
const OvBroadcastVerdict kUnconfirmed = OvBroadcastVerdict::unconfirmed;
const OvBroadcastVerdict kRejected = OvBroadcastVerdict::rejected;
const OvBroadcastVerdict kFailed = OvBroadcastVerdict::failed;

std::vector<ChainCase> chain_cases()
{
    const std::string other_quoted = "\"" + kOther + "\"";
    return {
        // QX: taken only on {"ok":true} or our echoed txid; anything else goes on to WhatsOnChain.
        {"qx takes it", {}, {}, false, kTaken, kSuccess, 0, 0, 0, true},
        {"qx ok false", {qx_says(R"({"ok":false})")}, {}, false, kTaken, kSuccess, 1, 0, 0, true},
        {"qx ok 'false'", {qx_says(R"({"ok":"false"})")}, {}, false, kTaken, kSuccess, 1, 0, 0, true},
        {"qx empty array", {qx_says("[]")}, {}, false, kTaken, kSuccess, 1, 0, 0, true},
        {"qx plain text", {qx_says("accepted", "text/plain")}, {}, false, kTaken, kSuccess, 1, 0, 0, true},
        {"qx html", {qx_says("<html><body>OK</body></html>", "text/html")}, {}, false, kTaken, kSuccess, 1, 0, 0,
         true},
        {"qx error member", {qx_says(R"({"error":"busy"})")}, {}, false, kTaken, kSuccess, 1, 0, 0, true},
        {"qx another txid", {qx_says(R"({"ok":true,"txid":")" + kOther + R"("})")}, {}, false, kTaken, kSuccess, 1,
         0, 0, true},
        {"qx down", {qx_down()}, {}, false, kTaken, kSuccess, 1, 0, 0, true},
        // {"ok":true} is trusted without a poll, so a QX that says so and drops it is believed.
        {"qx ok true, trusted", {qx_says(R"({"ok":true})")}, {}, false, kTaken, kSuccess, 0, 0, 0, false},
        // QX takes it but answers after its 2 s limit: WhatsOnChain then knows it, and says so.
        {"qx past its limit", {qx_late()}, {}, false, kTaken, kSuccess, 1, 0, 0, true},
        // The same while WhatsOnChain's reads lag: ARC's status shows it.
        {"qx past its limit, woc lagging", {qx_late(), woc_says(400, "257: txn-already-known")}, {held("woc")},
         false, kTaken, kSuccess, 1, 0, 0, true},

        // WhatsOnChain's answer forms; an unusable or foreign txid is not ours and ARC is asked.
        {"woc quoted txid with LF", {qx_down(), woc_says(200, "\"{txid}\"\n")}, {}, true, kTaken, kSuccess, 1, 0, 0,
         true},
        {"woc txid object", {qx_down(), woc_says(200, R"({"txid":"{txid}"})")}, {}, true, kTaken, kSuccess, 1, 0, 0,
         true},
        {"woc txid number", {qx_down(), woc_says(200, R"({"txid":5})")}, {}, false, kTaken, kSuccess, 1, 1, 0, true},
        {"woc another txid", {qx_down(), woc_says(200, other_quoted)}, {}, false, kTaken, kSuccess, 1, 1, 0, true},
        // Nobody names it and ARC fails: WhatsOnChain may hold it, so it is never called not sent.
        {"woc txid number, arc down", {qx_down(), woc_says(200, R"({"txid":5})"), fault("arc", "/v1/tx", 500, "")},
         {}, false, kUnconfirmed, kNotConfirmed, 1, 1, 3, false},

        // The poll after WhatsOnChain takes it (ARC's reads held back, so only WhatsOnChain tells).
        {"poll finds it on the 4th read", {qx_down(), woc_reads_missing(3)}, {held("arc")}, false, kTaken, kSuccess,
         1, 0, 3, true},
        {"poll never finds it", {qx_down(), woc_reads_missing(4)}, {held("arc")}, false, kUnconfirmed,
         kNotConfirmed, 1, 0, 3, true},
        // WhatsOnChain takes it while every service's reads are held back.
        {"woc takes it, all reads held", {qx_down()}, {held("woc", true), held("arc"), held("home")}, false,
         kUnconfirmed, kNotConfirmed, 1, 0, 3, true},

        // The marker path: WhatsOnChain names a conflict but its probe finds ours; ARC is not posted to.
        {"woc conflict marker, probe finds it", {qx_down(), woc_says(400, "258: txn-mempool-conflict")}, {}, true,
         kTaken, kSuccess, 1, 0, 0, true},

        // ARC's answers, WhatsOnChain failing without a word.
        {"arc REJECTED/REJECTED",
         {qx_down(), woc_says(500, ""), arc_says(R"({"txStatus":"REJECTED","extraInfo":"REJECTED"})")}, {}, false,
         kRejected, "error: broadcast failed: REJECTED", 1, 1, 0, false},
        {"arc REJECTED: x", {qx_down(), woc_says(500, ""), arc_says(R"({"txStatus":"REJECTED","extraInfo":"x"})")},
         {}, false, kRejected, "error: broadcast failed: REJECTED: x", 1, 1, 0, false},
        {"arc double spend", {qx_down(), woc_says(500, ""), arc_says(R"({"txStatus":"DOUBLE_SPEND_ATTEMPTED"})")},
         {}, false, kRejected, ov_kelvo_spent_elsewhere_text, 1, 1, 0, false},
        {"arc seen without txid", {qx_down(), woc_says(500, ""), arc_says(R"({"txStatus":"SEEN_ON_NETWORK"})")}, {},
         true, kTaken, kSuccess, 1, 1, 0, true},
        {"arc empty body", {qx_down(), woc_says(500, ""), arc_says("")}, {}, false, kFailed,
         "error: broadcast failed: bad arc response", 1, 1, 0, false},
        {"arc accepts with missing inputs",
         {qx_down(), woc_says(500, ""), arc_says(R"({"txStatus":"SEEN_ON_NETWORK","extraInfo":"Missing inputs"})")},
         {}, false, kRejected, "error: broadcast failed: Missing inputs", 1, 1, 0, false},
        // An orphan of ours may still be mined: not a conflict, and never called not sent.
        {"arc orphan", {qx_down(), woc_says(500, ""), arc_says(R"({"txStatus":"SEEN_IN_ORPHAN_MEMPOOL"})")}, {},
         false, kUnconfirmed, kNotConfirmed, 1, 1, 3, false},

        // Every service fails with a 5xx: reported as it came, nothing recorded.
        {"all fail", {fault("home", kQxPath, 500, ""), woc_says(500, ""), fault("arc", "/v1/tx", 502, "")}, {},
         false, kFailed, "error: broadcast failed: HTTP 502", 1, 1, 0, false},
    };
}

class BroadcastChainOnSandbox : public SandboxCoinsTest {
protected:
    void run_case(const ChainCase& c)
    {
        SCOPED_TRACE(c.name);
        reset_case();
        SandboxPayment p = payment(0);
        if (c.published_first) publish_at_arc(p);
        for (const json& f : c.faults) control("fault", with_txid(f, p.txid));
        for (const json& l : c.lags) control("lag", l);
        const size_t mark = log_mark();

        const OvBroadcastResult r = ov_kelvo_broadcast_run(p.inputs, p.outputs, payer_.hash);
        const std::vector<json> log = log_since(mark);

        EXPECT_EQ(r.verdict, c.verdict) << r.text;
        EXPECT_EQ(r.txid, p.txid);
        const std::string text = c.text == kSuccess         ? "success: " + p.txid
                                 : c.text == kNotConfirmed ? ov_kelvo_not_confirmed_text(p.txid)
                                                           : c.text;
        EXPECT_EQ(r.text, text);
        EXPECT_EQ(count(log, "woc", "POST", "/tx/raw"), c.woc_posts);
        EXPECT_EQ(count(log, "arc", "POST", "/v1/tx"), c.arc_posts);
        EXPECT_EQ(count(log, "home", "POST", kQxPath), 1u);
        EXPECT_EQ(pauses(), std::vector<int>(c.pauses, 400));
        EXPECT_EQ(in_mempool(p.txid), c.in_mempool);
        expect_recorded(p, c.verdict);
    }
    // A taken or possibly taken payment keeps its input spent and its change listed; only a
    // taken one becomes the last sent txid. Anything else leaves the wallet as it was.
    void expect_recorded(const SandboxPayment& p, OvBroadcastVerdict verdict)
    {
        const bool kept = verdict == kTaken || verdict == kUnconfirmed;
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        EXPECT_EQ(ov_kelvo_outpoint_spent(p.inputs[0].txid, p.inputs[0].vout), kept);
        EXPECT_EQ(ov_kelvo_last_sent_txid == p.txid, verdict == kTaken);
        const bool change_listed =
            std::any_of(ov_kelvo_change_coins.begin(), ov_kelvo_change_coins.end(),
                        [&](const ChangeCoin& coin) { return coin.txid == p.txid && coin.vout == 1; });
        EXPECT_EQ(change_listed, kept);
    }
};

TEST_F(BroadcastChainOnSandbox, EachServiceAnswerLeadsToItsVerdict)
{
    for (const ChainCase& c : chain_cases()) run_case(c);
}

TEST_F(BroadcastChainOnSandbox, TxidOutputIsSetBeforeAnyRequestWhenAllFail)
{
    SandboxPayment p = payment(1);
    control("fault", fault("home", kQxPath, 500, ""));
    control("fault", woc_says(500, ""));
    control("fault", fault("arc", "/v1/tx", 500, ""));
    std::string txid = "stale";
    EXPECT_EQ(ov_kelvo_broadcast_tx(p.inputs, p.outputs, payer_.hash, &txid), "error: broadcast failed: HTTP 500");
    EXPECT_EQ(txid, p.txid);
    EXPECT_FALSE(in_mempool(p.txid));
}

TEST_F(BroadcastChainOnSandbox, RealConflictIsProvenRejectedAndNothingIsRecorded)
{
    SandboxPayment first = payment(0, 2000), second = payment(0, 2500);  // one coin, two spends
    publish_at_arc(first);
    const size_t mark = log_mark();
    const OvBroadcastResult r = ov_kelvo_broadcast_run(second.inputs, second.outputs, payer_.hash);
    EXPECT_EQ(r.verdict, kRejected);
    EXPECT_EQ(r.text, ov_kelvo_spent_elsewhere_text);
    EXPECT_NE(r.txid, first.txid);
    const std::vector<json> log = log_since(mark);
    EXPECT_EQ(count(log, "arc", "POST", "/v1/tx"), 1u);
    EXPECT_TRUE(in_mempool(first.txid));
    EXPECT_FALSE(in_mempool(r.txid));
    const json refused = state()["refused"];
    EXPECT_GE(refused.size(), 3u);  // QX, WhatsOnChain and ARC each turned it down
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_TRUE(ov_kelvo_change_coins.empty());
    EXPECT_TRUE(ov_kelvo_last_sent_txid.empty());
}

TEST_F(BroadcastChainOnSandbox, TwoSubmitsShareOneKeptAliveConnection)
{
    SandboxPayment a = payment(0), b = payment(1);
    const size_t mark = log_mark();
    EXPECT_EQ(ov_kelvo_broadcast_tx(a.inputs, a.outputs, payer_.hash), "success: " + a.txid);
    EXPECT_EQ(ov_kelvo_broadcast_tx(b.inputs, b.outputs, payer_.hash), "success: " + b.txid);
    std::vector<json> submits;
    for (const json& r : log_since(mark))
        if (r["path"] == kQxPath) submits.push_back(r);
    ASSERT_EQ(submits.size(), 2u);
    EXPECT_EQ(submits[0]["connection"], submits[1]["connection"]);
    EXPECT_TRUE(in_mempool(a.txid));
    EXPECT_TRUE(in_mempool(b.txid));
}

} // namespace
