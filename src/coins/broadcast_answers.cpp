/*
 * Reads raw answer bodies from three broadcast services. QX answers become taken or not,
 * WhatsOnChain answers yield the txid they name, and ARC submit and status answers become
 * accepted, held or an error text. Every txid match goes through ov_kelvo_same_txid, so a short or
 * non-hex txid never matches. JSON failures are caught inside each reader and become false or a
 * fallback text. The marker-word tests at the end are plain substring checks on service and HTTP
 * error texts.
 */
#include "coins/broadcast_answers.h"

#include "base/text.h"
#include "chain/outpoint.h"

#include <nlohmann/json.hpp>

#include <array>

namespace {

// These are exact, case-sensitive names. A status in neither list, including an empty one, is read
// by ov_kelvo_arc_read_answer as not yet confirmed.
const std::array<const char*, 9> kArcAccepting = {
    "RECEIVED", "STORED", "ANNOUNCED_TO_NETWORK", "REQUESTED_BY_NETWORK", "SENT_TO_NETWORK",
    "ACCEPTED_BY_NETWORK", "SEEN_ON_NETWORK", "MINED", "CONFIRMED"};
const std::array<const char*, 3> kArcRefusing = {"REJECTED", "DOUBLE_SPEND_ATTEMPTED", "SEEN_IN_ORPHAN_MEMPOOL"};

bool contains(const std::string& text, const char* word)
{
    return text.find(word) != std::string::npos;
}

bool contains_nocase(const std::string& text, const std::string& word)
{
    return lower_string(text).find(lower_string(word)) != std::string::npos;
}

bool starts_with(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

bool is_quote_space_lf(char c)
{
    return c == '"' || c == ' ' || c == '\n';
}

// Quotes, spaces and line feeds are trimmed from both ends, but carriage returns only from the
// end. A quoted txid followed by CR LF yields the bare txid, and a body made only of these
// characters yields an empty string.
std::string strip_answer(const std::string& body)
{
    size_t begin = 0, end = body.size();
    while (begin < end && is_quote_space_lf(body[begin])) ++begin;
    while (end > begin && (is_quote_space_lf(body[end - 1]) || body[end - 1] == '\r')) --end;
    return body.substr(begin, end - begin);
}

// A text member, or "" when absent; throws (caught by the caller's parse) when not a text.
std::string text_member(const nlohmann::json& doc, const char* name)
{
    auto it = doc.find(name);
    return it == doc.end() ? std::string() : it->get<std::string>();
}

} // namespace

bool ov_kelvo_same_txid(const std::string& a, const std::string& b)
{
    return ov_kelvo_is_hex64(a) && ov_kelvo_is_hex64(b) && lower_string(a) == lower_string(b);
}

bool ov_kelvo_qx_took(const std::string& body, const std::string& txid)
{
    // The bare-text echo is tried first, so a plain 64-hex body counts even though it is not JSON.
    // The parse below reads the unstripped body.
    if (ov_kelvo_same_txid(strip_answer(body), txid)) return true;
    try {
        const nlohmann::json doc = nlohmann::json::parse(body);
        if (doc.is_string()) return ov_kelvo_same_txid(doc.get<std::string>(), txid);
        if (!doc.is_object()) return false;
        auto named = doc.find("txid");
        const bool names_ours =
            named != doc.end() && named->is_string() && ov_kelvo_same_txid(named->get<std::string>(), txid);
        auto ok = doc.find("ok");
        // A boolean "ok" of true counts only when any txid member names ours.
        // {"ok":true,"txid":<another>} is false, a txid that is not text also refuses, and
        // {"ok":"false"} falls through to the last line with "ok" present and gives false.
        if (ok != doc.end() && ok->is_boolean()) return ok->get<bool>() && (named == doc.end() || names_ours);
        // An answer that says nothing of "ok" counts only when it echoes our txid and no error.
        return ok == doc.end() && names_ours && !doc.contains("error");
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

std::string ov_kelvo_woc_answer_txid(const std::string& body)
{
    std::string rest = strip_answer(body);
    // Exactly 64 characters after trimming are returned without a hex check. A "txid" member that
    // is not text throws, and the stripped body is returned.
    if (rest.size() == 64) return rest;
    try {
        const nlohmann::json doc = nlohmann::json::parse(rest);
        if (doc.is_string()) return doc.get<std::string>();
        if (doc.is_object() && doc.contains("txid")) return doc.at("txid").get<std::string>();
    } catch (const nlohmann::json::exception&) {
    }
    return rest;
}

bool ov_kelvo_arc_status_accepts(const std::string& status)
{
    for (const char* s : kArcAccepting)
        if (status == s) return true;
    return false;
}

bool ov_kelvo_arc_status_refuses(const std::string& status)
{
    for (const char* s : kArcRefusing)
        if (status == s) return true;
    return false;
}

bool ov_kelvo_arc_read_answer(const std::string& body, const std::string& txid, std::string& error)
{
    // Cleared first so that a true result always leaves it empty, even when arc_broadcast had put
    // a transport text there.
    error.clear();
    try {
        const nlohmann::json doc = nlohmann::json::parse(body);
        const std::string status = text_member(doc, "txStatus");
        const std::string extra = text_member(doc, "extraInfo");
        // Refusal is tested before the txid, so a REJECTED answer without a txid still reports its
        // status. {"txStatus":"REJECTED","extraInfo":"fee too low"} gives "REJECTED: fee too low".
        if (ov_kelvo_arc_status_refuses(status)) {
            error = (extra.empty() || extra == status) ? status : status + ": " + extra;
            return false;
        }
        if (has_missing_inputs_text(extra)) {
            error = extra;
            return false;
        }
        // A txid ARC names must be ours; without one the local txid stands.
        const std::string named = doc.contains("txid") ? text_member(doc, "txid") : txid;
        if (!ov_kelvo_same_txid(named, txid)) {
            error = "arc did not return a txid";
            return false;
        }
        if (ov_kelvo_arc_status_accepts(status)) return true;
        // For a body that is not an object, find and contains see no members, so the local txid
        // stands and the result is "broadcast did not confirm".
        error = !extra.empty() ? extra : !status.empty() ? status : "broadcast did not confirm";
        return false;
    } catch (const nlohmann::json::exception&) {
        // A parse failure, or a member that is not text, reports the raw body itself, or "bad arc
        // response" when the body is empty.
        error = body.empty() ? "bad arc response" : body;
        return false;
    }
}

bool ov_kelvo_arc_status_holds(const std::string& body, const std::string& txid)
{
    try {
        const nlohmann::json doc = nlohmann::json::parse(body);
        if (!doc.is_object()) return false;
        if (doc.contains("txid") && !ov_kelvo_same_txid(text_member(doc, "txid"), txid)) return false;
        return ov_kelvo_arc_status_accepts(text_member(doc, "txStatus"));
    } catch (const nlohmann::json::exception&) {
        return false;
    }
}

bool has_missing_inputs_text(const std::string& text)
{
    return contains(text, "Missing inputs") || contains(text, "missing inputs") || contains(text, "missingorspent");
}

bool ov_kelvo_says_already_known(const std::string& text)
{
    return contains_nocase(text, "txn-already-known") || contains_nocase(text, "txn-already-in-mempool") ||
           contains_nocase(text, "already have");
}

bool ov_kelvo_says_double_spend(const std::string& text)
{
    return contains_nocase(text, "DOUBLE_SPEND");
}

bool ov_kelvo_says_orphan(const std::string& text)
{
    return contains_nocase(text, "SEEN_IN_ORPHAN");
}

bool ov_kelvo_http_text_is_refusal(const std::string& error)
{
    // "HTTP 404" is a refusal; "HTTP 429", 5xx texts and transport errors are not.
    return starts_with(error, "HTTP 4") && !starts_with(error, "HTTP 429");
}

bool ov_kelvo_http_text_may_have_sent(const std::string& error)
{
    // A text starting with "HTTP " means the service answered with a status, so it is not a
    // transport failure.
    if (error.empty() || starts_with(error, "HTTP ") || error == "curl init failed") return false;
    // libcurl's texts for a connection that never opened: the request cannot have arrived.
    return !contains_nocase(error, "couldn't connect") && !contains_nocase(error, "resolve");
}
