// The requests of the broadcast chain, one service each: the QX submit on the kept-alive
// connection, WhatsOnChain's and ARC's broadcasts, ARC's status reads, and the confirmation
// poll. Each runs on the caller's thread; the broadcast chain's caller holds
// ov_kelvo_state_lock, and only the QX submit takes ov_kelvo_http_keepalive_mutex (after it).
#pragma once

#include <string>

// The confirmation poll: up to 4 rounds, 400 ms apart.
constexpr int kOvBroadcastPollRounds = 4;
constexpr int kOvBroadcastPollPauseMs = 400;

// What one submit came to.
struct OvSubmitAnswer {
    bool answered = false;  // the service answered with a 2xx status
    std::string body;       // its answer when it did
    std::string error;      // the HTTP client's text when it did not
};

// POSTs {"txhex"} to the home server's QX submit on the kept-alive connection (2 s).
OvSubmitAnswer ov_kelvo_qx_submit(const std::string& hex);
// POSTs {"txhex"} to WhatsOnChain's /tx/raw (60 s, a second try only after a 429).
OvSubmitAnswer ov_kelvo_woc_submit(const std::string& hex);
// POSTs {"rawTx"} to ARC's /v1/tx (60 s, a second try only after a 429).
OvSubmitAnswer ov_kelvo_arc_submit(const std::string& hex);
// The same, and reads the answer: true when ARC took
// the transaction of the local txid, else false with the reason.
bool arc_broadcast(const std::string& hex, const std::string& txid, std::string& error);
// True when ARC's status answer for the txid names a double spend. An orphan is not one: a
// transaction of ours waiting for its parent may still be mined.
bool arc_reports_conflict(const std::string& txid);
// True when ARC's status answer says it holds the transaction.
bool ov_kelvo_arc_holds(const std::string& txid);
// 0 when WhatsOnChain or ARC holds the transaction, 1 when WhatsOnChain says not found and ARC
// does not hold it, 2 when WhatsOnChain gave no answer either way and ARC does not hold it.
int ov_kelvo_broadcast_lookup(const std::string& txid);
// Asks until a service holds the transaction or WhatsOnChain stays undecided (both end the
// poll as found); after each not-found answer pauses 400 ms (ov_kelvo_http_pause), at most 4
// rounds. True when found.
bool ov_kelvo_broadcast_poll(const std::string& txid);
