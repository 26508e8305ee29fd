/*
 * Sends raw transaction hex to the QX home server, WhatsOnChain and ARC, and asks whether a txid
 * is held. Each submit posts a one-member JSON body and returns the transport outcome unread,
 * except arc_broadcast, which passes the body to ov_kelvo_arc_read_answer. ov_kelvo_broadcast_poll
 * repeats ov_kelvo_broadcast_lookup, which asks WhatsOnChain first and ARC only when WhatsOnChain
 * has not found the transaction.
 */
#include "coins/broadcast_services.h"

#include "base/settings.h"
#include "chain/outpoint.h"
#include "coins/broadcast_answers.h"
#include "net/http.h"
#include "net/woc.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace {

constexpr int kSubmitTimeoutS = 60;
constexpr int kSubmitAttempts = 2;
constexpr int kArcStatusTimeoutS = 12;

std::string body_of(const char* member, const std::string& hex)
{
    return nlohmann::json{{member, hex}}.dump();
}

bool arc_status_body(const std::string& txid, std::string& body)
{
    // A txid that is not 64 hex digits is refused before it enters the URL path. The transport
    // error is dropped, so callers see only false.
    if (!ov_kelvo_is_hex64(txid)) return false;
    std::string error;
    return ov_kelvo_http_get(ov_settings()->arc_base + "/v1/tx/" + txid, body, error, kArcStatusTimeoutS, false);
}

} // namespace

OvSubmitAnswer ov_kelvo_qx_submit(const std::string& hex)
{
    OvSubmitAnswer answer;
    const std::string url = ov_settings()->home_base + "/qx/submit";
    // The kept-alive connection is one shared handle, so the lock spans the whole post.
    std::lock_guard<std::mutex> keepalive(ov_kelvo_http_keepalive_mutex);
    answer.answered = ov_kelvo_http_keepalive_post(ov_kelvo_http_keepalive(), url, body_of("txhex", hex),
                                                   answer.body, answer.error);
    return answer;
}

OvSubmitAnswer ov_kelvo_woc_submit(const std::string& hex)
{
    OvSubmitAnswer answer;
    const std::string url = ov_settings()->woc_base + "/tx/raw";
    answer.answered = ov_kelvo_http_post_json(url, body_of("txhex", hex), answer.body, answer.error,
                                              kSubmitTimeoutS, kSubmitAttempts);
    return answer;
}

OvSubmitAnswer ov_kelvo_arc_submit(const std::string& hex)
{
    OvSubmitAnswer answer;
    const std::string url = ov_settings()->arc_base + "/v1/tx";
    answer.answered = ov_kelvo_http_post_json(url, body_of("rawTx", hex), answer.body, answer.error,
                                              kSubmitTimeoutS, kSubmitAttempts);
    return answer;
}

bool arc_broadcast(const std::string& hex, const std::string& txid, std::string& error)
{
    const OvSubmitAnswer answer = ov_kelvo_arc_submit(hex);
    error = answer.error;
    // Without an answer the transport text stays as the error; with one, the reader replaces it
    // with its own reason.
    return answer.answered && ov_kelvo_arc_read_answer(answer.body, txid, error);
}

bool arc_reports_conflict(const std::string& txid)
{
    std::string body;
    return arc_status_body(txid, body) && ov_kelvo_says_double_spend(body);
}

bool ov_kelvo_arc_holds(const std::string& txid)
{
    std::string body;
    return arc_status_body(txid, body) && ov_kelvo_arc_status_holds(body, txid);
}

int ov_kelvo_broadcast_lookup(const std::string& txid)
{
    const int woc = ov_kelvo_woc_tx_status(txid);
    if (woc == 0 || ov_kelvo_arc_holds(txid)) return 0;
    return woc;
}

bool ov_kelvo_broadcast_poll(const std::string& txid)
{
    for (int round = 0; round < kOvBroadcastPollRounds; ++round) {
        // The pause comes only between rounds, so 4 rounds give at most 3 pauses. Any result other
        // than 1, including the undecided 2, ends the poll as found.
        if (round > 0) ov_kelvo_http_pause(kOvBroadcastPollPauseMs);
        if (ov_kelvo_broadcast_lookup(txid) != 1) return true;
    }
    return false;
}
