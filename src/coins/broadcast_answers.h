// What the broadcast services' answers mean: the readers that turn one QX, WhatsOnChain or ARC
// answer body into "taken", a txid or an error text, and the marker words the broadcast chain
// and the pay flow look for. No network, no state; any thread.
#pragma once

#include <string>

// True when QX took the transaction: {"ok":true} (a "txid" member, when present, naming ours),
// or an echo of our txid (a JSON string, an object whose "txid" is it, or the bare digits).
// {"ok":false}, {"ok":"false"}, [], plain text, HTML, {"error":...} and another txid are not.
bool ov_kelvo_qx_took(const std::string& body, const std::string& txid);
// The txid a successful WhatsOnChain broadcast answer names: the body without quotes, spaces
// and line feeds around it, else a JSON string's value or an object's "txid" text; the
// stripped body when neither reads. The caller checks it is 64 hex digits.
std::string ov_kelvo_woc_answer_txid(const std::string& body);
// True when the two txids are the same 64 hex digits, ignoring ASCII case.
bool ov_kelvo_same_txid(const std::string& a, const std::string& b);

// An ARC submit answer read: true when ARC took the transaction whose local txid is given;
// otherwise false with the reason ("REJECTED", "REJECTED: x", an extraInfo, "arc did not
// return a txid", "broadcast did not confirm", the raw body or "bad arc response").
bool ov_kelvo_arc_read_answer(const std::string& body, const std::string& txid, std::string& error);
// True when an ARC status answer says ARC holds our transaction (an accepting "txStatus",
// and a "txid", when present, naming ours).
bool ov_kelvo_arc_status_holds(const std::string& body, const std::string& txid);
// True for ARC's accepting and refusing statuses (exact, case-sensitive).
bool ov_kelvo_arc_status_accepts(const std::string& status);
bool ov_kelvo_arc_status_refuses(const std::string& status);

// True when the text contains "Missing inputs", "missing inputs" or "missingorspent".
bool has_missing_inputs_text(const std::string& text);
// True when a service's text says it already holds a transaction with this txid:
// "txn-already-known", "txn-already-in-mempool" or "already have" (ASCII case ignored).
bool ov_kelvo_says_already_known(const std::string& text);
// True when the text names a double spend ("DOUBLE_SPEND", ASCII case ignored).
bool ov_kelvo_says_double_spend(const std::string& text);
// True when the text names an orphan ("SEEN_IN_ORPHAN", ASCII case ignored).
bool ov_kelvo_says_orphan(const std::string& text);
// True when an HTTP client error text is a refusal the service answered with a 4xx status
// other than 429 (so the service read the transaction and turned it down).
bool ov_kelvo_http_text_is_refusal(const std::string& error);
// True when a failed request may have delivered the transaction: a transport failure other
// than a connection that never opened (a time-out, a lost or empty answer).
bool ov_kelvo_http_text_may_have_sent(const std::string& error);
