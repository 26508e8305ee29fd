// The readers of the broadcast services' answers and the pay flow's text decisions, case by
// case: what counts as QX taking a transaction, the txid WhatsOnChain's answer names, ARC's
// answers, the success text read back, conflicts, the fee-coin split's arithmetic and the
// coins it keeps for fees.
#include "coins/broadcast_answers.h"
#include "coins/pay_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Lower-case 64-hex txid that every case below treats as the transaction being sent.
const std::string kOurs = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";
// kOurs in upper case; readers that accept it compare txids without regard to case.
const std::string kOursUpper = "A1B2C3D4E5F60718293A4B5C6D7E8F90A1B2C3D4E5F60718293A4B5C6D7E8F90";
// Differs from kOurs only in its first two characters, so a reader must compare the whole txid to
// tell the two apart.
const std::string kOther = "ffb2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";

struct TookCase {
    std::string body;
    bool took;
};

// QX counts as taking the transaction in only two ways: "ok" is the JSON boolean true, or the body
// names our txid in any case (bare, quoted, or as a txid member). The echo does not count when
// "ok" is false or an "error" member is present. A foreign txid overrides ok:true, and a string
// "true", an empty object, plain text, HTML or an empty body never count.
TEST(BroadcastAnswers, QxTakesOnlyOkTrueOrOurEchoedTxid)
{
    const std::vector<TookCase> cases = {
        {R"({"ok":true})", true},
        {R"({"ok":true,"txid":")" + kOurs + R"("})", true},
        {R"({"ok":true,"txid":")" + kOursUpper + R"("})", true},
        {R"({"txid":")" + kOurs + R"("})", true},
        {"\"" + kOurs + "\"\n", true},
        {kOurs, true},
        {R"({"ok":false})", false},
        {R"({"ok":false,"txid":")" + kOurs + R"("})", false},
        {R"({"ok":"false"})", false},
        {R"({"ok":"true"})", false},
        {R"({"ok":true,"txid":")" + kOther + R"("})", false},
        {R"({"txid":")" + kOther + R"("})", false},
        {R"({"txid":")" + kOurs + R"(","error":"txn-mempool-conflict"})", false},
        {R"({"error":"bad"})", false},
        {"[]", false},
        {"{}", false},
        {"accepted", false},
        {"<html><body>OK</body></html>", false},
        {"", false},
        {"\"" + kOther + "\"", false},
    };
    // Each body is streamed into the failure message so that a failing row can be identified.
    for (const TookCase& c : cases) EXPECT_EQ(ov_kelvo_qx_took(c.body, kOurs), c.took) << c.body;
}

struct TxidCase {
    std::string body;
    std::string txid;  // what the reader names
    bool ours;
};

// The WhatsOnChain reader trims surrounding whitespace and quotes, then takes a string txid member
// if one exists; otherwise it returns the body unchanged. Ownership is decided separately by
// ov_kelvo_same_txid, which ignores case, so an upper-case answer still counts as ours.
TEST(BroadcastAnswers, WocAnswerNamesItsTxid)
{
    const std::vector<TxidCase> cases = {
        {"\"" + kOurs + "\"\n", kOurs, true},
        {"  \"" + kOurs + "\"\r\n", kOurs, true},
        {kOursUpper, kOursUpper, true},
        {R"({"txid":")" + kOurs + R"("})", kOurs, true},
        {R"({"txid":5})", R"({"txid":5})", false},
        {R"({"txid":")" + kOther + R"("})", kOther, false},
        {R"("short")", "short", false},
        {"not json at all", "not json at all", false},
        {"", "", false},
    };
    for (const TxidCase& c : cases) {
        // Case kept as given: kOursUpper comes back upper case, and the comparison on the next
        // check is what folds it.
        const std::string named = ov_kelvo_woc_answer_txid(c.body);
        EXPECT_EQ(named, c.txid) << c.body;
        EXPECT_EQ(ov_kelvo_same_txid(named, kOurs), c.ours) << c.body;
    }
}

struct ArcCase {
    std::string body;
    bool took;
    std::string error;
};

// When ARC takes a transaction, error is left empty. Otherwise error holds txStatus, followed by
// ": extraInfo" when extraInfo is present and differs from the status. A foreign txid, or
// extraInfo of "Missing inputs" on an accepted status, turns acceptance into refusal. An empty
// body, an empty object, a non-string status and non-JSON text each get their own fallback text.
TEST(BroadcastAnswers, ArcAnswerTakesOrSaysWhyNot)
{
    const std::vector<ArcCase> cases = {
        {R"({"txStatus":"REJECTED","extraInfo":"REJECTED"})", false, "REJECTED"},
        {R"({"txStatus":"REJECTED","extraInfo":"x"})", false, "REJECTED: x"},
        {R"({"txStatus":"DOUBLE_SPEND_ATTEMPTED"})", false, "DOUBLE_SPEND_ATTEMPTED"},
        {R"({"txStatus":"SEEN_IN_ORPHAN_MEMPOOL","extraInfo":"orphan"})", false, "SEEN_IN_ORPHAN_MEMPOOL: orphan"},
        {R"({"txStatus":"SEEN_ON_NETWORK"})", true, ""},
        {R"({"txStatus":"MINED","txid":")" + kOursUpper + R"("})", true, ""},
        {R"({"txStatus":"SEEN_ON_NETWORK","txid":")" + kOther + R"("})", false, "arc did not return a txid"},
        {R"({"txStatus":"SEEN_ON_NETWORK","extraInfo":"Missing inputs"})", false, "Missing inputs"},
        {R"({"txStatus":"QUEUED","extraInfo":"later"})", false, "later"},
        {R"({"txStatus":"QUEUED"})", false, "QUEUED"},
        {R"({})", false, "broadcast did not confirm"},
        {R"({"txStatus":5})", false, R"({"txStatus":5})"},
        {"", false, "bad arc response"},
        {"Bad Gateway", false, "Bad Gateway"},
    };
    for (const ArcCase& c : cases) {
        // Seeded with "stale" to prove the reader always overwrites error, clearing it to "" when
        // the transaction is taken.
        std::string error = "stale";
        EXPECT_EQ(ov_kelvo_arc_read_answer(c.body, kOurs, error), c.took) << c.body;
        EXPECT_EQ(error, c.error) << c.body;
    }
}

// A status lookup holds only for an accepted status whose txid is absent or ours; a 404 document
// or plain text never holds.
TEST(BroadcastAnswers, ArcStatusHoldsOnlyOurAcceptedTransaction)
{
    EXPECT_TRUE(ov_kelvo_arc_status_holds(R"({"txStatus":"SEEN_ON_NETWORK","txid":")" + kOurs + R"("})", kOurs));
    EXPECT_TRUE(ov_kelvo_arc_status_holds(R"({"txStatus":"MINED"})", kOurs));
    EXPECT_FALSE(ov_kelvo_arc_status_holds(R"({"txStatus":"MINED","txid":")" + kOther + R"("})", kOurs));
    EXPECT_FALSE(ov_kelvo_arc_status_holds(R"({"txStatus":"DOUBLE_SPEND_ATTEMPTED"})", kOurs));
    EXPECT_FALSE(ov_kelvo_arc_status_holds(R"({"status":404,"title":"Not found"})", kOurs));
    EXPECT_FALSE(ov_kelvo_arc_status_holds("Not Found", kOurs));
}

struct FlagCase {
    std::string text;
    bool expected;
};

// Missing-inputs matching is partly case sensitive: "Missing" and "missing" both match, but all
// capitals and the singular "input" do not. Already-known matching ignores case.
TEST(BroadcastAnswers, MarkerWords)
{
    const std::vector<FlagCase> missing = {{"Missing inputs", true},     {"REJECTED: missing inputs", true},
                                           {"x missingorspent y", true}, {"MISSING INPUTS", false},
                                           {"Missing input", false}};
    for (const FlagCase& c : missing) EXPECT_EQ(has_missing_inputs_text(c.text), c.expected) << c.text;
    const std::vector<FlagCase> known = {{"HTTP 400 - txn-already-known", true},
                                         {"TXN-ALREADY-IN-MEMPOOL", true},
                                         {"257: already have transaction", true},
                                         {"txn-mempool-conflict", false}};
    for (const FlagCase& c : known) EXPECT_EQ(ov_kelvo_says_already_known(c.text), c.expected) << c.text;
    // Only errors raised after the request may have gone out count as possibly sent (timeout,
    // empty reply, receive failure). Connect and resolve failures, and a bare HTTP status, do not.
    const std::vector<FlagCase> sent = {{"Timeout was reached", true},
                                        {"Server returned nothing (no headers, no data)", true},
                                        {"Failure when receiving data from the peer", true},
                                        {"Couldn't connect to server", false},
                                        {"Could not resolve hostname", false},
                                        {"HTTP 502", false},
                                        {"", false}};
    for (const FlagCase& c : sent) EXPECT_EQ(ov_kelvo_http_text_may_have_sent(c.text), c.expected) << c.text;
    // Only a 4xx refusal with a reason counts; a 429 rate limit, a 5xx and a transport error do
    // not.
    const std::vector<FlagCase> refusal = {{"HTTP 400 \xE2\x80\x93 Missing inputs", true},
                                           {"HTTP 429 \xE2\x80\x93 WhatsOnChain", false},
                                           {"HTTP 502", false},
                                           {"Timeout was reached", false}};
    for (const FlagCase& c : refusal) EXPECT_EQ(ov_kelvo_http_text_is_refusal(c.text), c.expected) << c.text;
}

struct SuccessCase {
    std::string text;
    bool ok;
    std::string txid;
};

// A success needs "success" followed by a colon and space or by a single space, then exactly 64
// hex characters, with trailing whitespace allowed. 63 or 65 characters, a missing space, a tab,
// or "Success" fail and clear txid to "". The txid keeps its case.
TEST(PayText, ParseSuccessTxid)
{
    const std::vector<SuccessCase> cases = {
        {"success: " + kOurs, true, kOurs},
        {"success: " + kOurs + "\r\n", true, kOurs},
        {"success: " + kOurs + "  \n", true, kOurs},
        {"success: " + kOursUpper, true, kOursUpper},
        {"success " + kOurs, true, kOurs},
        {"success:" + kOurs, false, ""},
        {"success: " + kOurs.substr(1), false, ""},
        {"success: " + kOurs + "0", false, ""},
        {"success: \t" + kOurs, false, ""},
        {"error: " + kOurs, false, ""},
        {"Success: " + kOurs, false, ""},
        {"", false, ""},
    };
    for (const SuccessCase& c : cases) {
        std::string txid = "stale";
        EXPECT_EQ(ov_kelvo_parse_success_txid(c.text, txid), c.ok) << c.text;
        EXPECT_EQ(txid, c.txid) << c.text;
    }
}

// Conflict words are matched without regard to case and include the spent-elsewhere sentence.
// Already-known, orphan and missing-inputs texts are excluded, since they can describe our own
// transaction.
TEST(PayText, ConflictWordsLeaveOurOwnTransactionOut)
{
    const std::vector<FlagCase> cases = {
        {"error: broadcast failed: HTTP 400 - 258: TXN-MEMPOOL-CONFLICT", true},
        {"DOUBLE_SPEND_ATTEMPTED", true},
        {"a Double Spend", true},
        {"error: that coin is already spent in an unconfirmed transaction. Nothing was sent.", true},
        {"txn-already-known", false},
        {"txn-already-in-mempool", false},
        {"SEEN_IN_ORPHAN_MEMPOOL", false},
        {"Missing inputs", false},
    };
    for (const FlagCase& c : cases) EXPECT_EQ(is_conflict_error(c.text), c.expected) << c.text;
}

// Only a rejected verdict leads to another attempt: conflict text picks other coins, missing
// inputs refreshes first, and any other refusal ends the flow. A failed verdict with conflict text
// still ends it, because the refusal was never proven.
TEST(PayText, AnotherTransactionOnlyAfterAProvenRefusal)
{
    using V = OvBroadcastVerdict;
    struct Case {
        V verdict;
        std::string text;
        OvPayNext next;
    };
    const std::string spent = "error: that coin is already spent in an unconfirmed transaction. Nothing was sent.";
    const std::vector<Case> cases = {
        {V::rejected, spent, OvPayNext::retry_other_coins},
        {V::rejected, "error: broadcast failed: HTTP 400 - 258: txn-mempool-conflict", OvPayNext::retry_other_coins},
        {V::rejected, "error: broadcast failed: REJECTED: Missing inputs", OvPayNext::retry_after_refresh},
        {V::rejected, "error: broadcast failed: REJECTED: x", OvPayNext::done},
        {V::failed, "error: broadcast failed: HTTP 502", OvPayNext::done},
        {V::failed, "error: broadcast failed: txn-mempool-conflict", OvPayNext::done},
        {V::unconfirmed, "error: the network has not confirmed that transaction yet (" + kOurs + ")", OvPayNext::done},
        {V::taken, "success: " + kOurs, OvPayNext::done},
    };
    // Aggregate order is text, verdict, txid.
    for (const Case& c : cases) EXPECT_EQ(ov_kelvo_pay_next({c.text, c.verdict, kOurs}), c.next) << c.text;
}

// The share flag wins over everything else. Without it, a fetch error is reported whatever the
// balance. A positive balance with no error means the coins are not spendable yet, while 0 or -1
// reads as an empty wallet.
TEST(PayText, NoCoinsAndSelectionTexts)
{
    const std::string share = "error: need a bit more BSV so the offer and the 1-sat hook do not share coins.";
    EXPECT_EQ(ov_kelvo_no_coins_text(true, 5000, "HTTP 500"), share);
    EXPECT_EQ(ov_kelvo_no_coins_text(false, 5000, "HTTP 500"),
              "error: Kelvo could not fetch your coins (HTTP 500). Try again.");
    EXPECT_EQ(ov_kelvo_no_coins_text(false, -1, "HTTP 500"),
              "error: Kelvo could not fetch your coins (HTTP 500). Try again.");
    EXPECT_EQ(ov_kelvo_no_coins_text(false, 1, ""),
              "error: Kelvo can see the balance, but not a coin it can spend yet. Try again in a few seconds.");
    EXPECT_EQ(ov_kelvo_no_coins_text(false, 0, ""), "error: you have 0 in your Kelvo wallet.");
    EXPECT_EQ(ov_kelvo_no_coins_text(false, -1, ""), "error: you have 0 in your Kelvo wallet.");

    const std::string poor = "insufficient funds. Need 1000 sats, you have 10 in your Kelvo wallet.";
    // Under the share flag, the selection reason is appended in parentheses after the share text,
    // except "nothing to pay.", which gets the plain "error: " prefix.
    EXPECT_EQ(ov_kelvo_select_failed_text(true, poor), share + " (" + poor + ")");
    EXPECT_EQ(ov_kelvo_select_failed_text(false, poor), "error: " + poor);
    EXPECT_EQ(ov_kelvo_select_failed_text(true, "nothing to pay."), "error: nothing to pay.");
}

struct SplitCase {
    std::vector<int64_t> coins;
    int64_t need;
    int64_t pays;
};

// As the row notes show, smaller coins summing to 2,000 while the rest still covers need + 500
// make a spare, so nothing is split off. Otherwise kOvFeeCoinSats is split off only when the total
// reaches need + 2,900, as in 7,900 for a need of 5,000 (7,899 gives 0).
TEST(PayText, FeeSplitPaysOnlyWhenNoSmallCoinIsSpareAndEnoughIsThere)
{
    const std::vector<SplitCase> cases = {
        {{1500, 1000}, 100, 0},           // 2,500 reached, nothing left, 2,500 below 3,000
        {{1000, 1500, 10000}, 5000, 0},   // 2,500 reached, 10,000 left >= 5,500
        {{20000}, 5000, kOvFeeCoinSats},  // one coin: nothing spare, 20,000 >= 7,900
        {{}, 0, 0},
        {{7900}, 5000, kOvFeeCoinSats},   // exactly need + 2,900
        {{7899}, 5000, 0},
        {{2000, 5500}, 5000, 0},          // 5,500 left = need + 500
        {{1500, 6400}, 5000, kOvFeeCoinSats},  // the small coins only reach 2,000 with the big one
    };
    for (const SplitCase& c : cases) EXPECT_EQ(ov_kelvo_fee_split_sats(c.coins, c.need), c.pays) << c.need;
}

struct SpareCase {
    const char* name;
    // Index equals vout here, so the vouts read back after the call show exactly where each coin
    // moved.
    std::vector<int64_t> coins;   // in gathering order; a coin's vout is its place here
    std::vector<int32_t> order;   // the vouts after the move
};

// The spare coins move to the end in their original relative order, so the offer's selection
// reaches them last. For {1500, 1000, 10000} the result is 2, 0, 1. Between equal coins the first
// found becomes the spare, and no coin moves when the small coins reach 2,000 only with the big
// one or fall short together.
TEST(PayText, FeeSpareGoesLastForTheOfferSelection)
{
    const std::vector<SpareCase> cases = {
        {"confirmed small coins ahead of a large unconfirmed one", {5000000, 80000, 39999858}, {0, 2, 1}},
        {"two small coins make the fee coin", {1500, 1000, 10000}, {2, 0, 1}},
        {"already last", {10000, 1500, 1000}, {0, 1, 2}},
        {"a tie keeps the first found as the spare", {2000, 2000, 9000}, {1, 2, 0}},
        {"the small coins reach 2,000 only with the big one", {1500, 6400}, {0, 1}},
        {"one coin", {20000}, {0}},
        {"together below 2,000", {400, 1500}, {0, 1}},
        {"no coin", {}, {}},
    };
    for (const SpareCase& c : cases) {
        std::vector<TxInput> coins;
        for (size_t i = 0; i < c.coins.size(); ++i) {
            TxInput in;
            // Every coin shares one txid, so vout alone identifies a coin after the reorder.
            in.txid = std::string(64, 'a');
            in.vout = static_cast<int32_t>(i);
            in.satoshis = c.coins[i];
            coins.push_back(in);
        }
        // Reorders the vector in place; the check below reads only the resulting vout order.
        ov_kelvo_fee_spare_last(coins);
        std::vector<int32_t> order;
        for (const TxInput& in : coins) order.push_back(in.vout);
        EXPECT_EQ(order, c.order) << c.name;
    }
}

} // namespace
