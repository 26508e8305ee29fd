/*
 * Finds inscription content by checking the cache first, then parsing the output's script out of
 * the transaction as fetched from the explorer, then falling back to the index. from_chain tries
 * the JSON, then /hex, then /raw, and stops at the first that yields an inscription; each path
 * ends in read_script, which extracts the type, the body and a name. Network answers are written
 * to the cache under ov_kelvo_state_lock: the chain path with its name, and the index path with a
 * sniffed type and no name.
 */
#include "inventory/content_loader.h"

#include "base/held.h"
#include "base/settings.h"
#include "chain/hex.h"
#include "chain/outpoint.h"
#include "chain/tx.h"
#include "inventory/bsv20.h"
#include "inventory/content_cache.h"
#include "inventory/ord_script.h"
#include "net/http.h"

#include <nlohmann/json.hpp>

#include <mutex>

namespace {

// Per-request timeouts in seconds, one for explorer transaction reads and one for index content
// reads.
constexpr int kChainTimeoutS = 25;
constexpr int kIndexTimeoutS = 45;

// One inscription read from the chain: what the cache stores for it.
struct ChainFind {
    std::string type;
    OvBytes body;
    std::string name;
};

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool all_hex(const std::string& s)
{
    for (char c : s)
        if (!is_hex_digit(c)) return false;
    return true;
}

// The error text is dropped, because callers only need success or failure.
bool get(const std::string& url, int timeout_s, std::string& body)
{
    std::string error;
    return ov_kelvo_http_get(url, body, error, timeout_s, false);
}

bool read_script(const OvBytes& script, ChainFind& find)
{
    OvKelvoScriptInscription insc;
    // An output with no inscription, or one with an empty body, is a miss.
    if (!ov_kelvo_script_inscription(script, insc) || insc.body.empty()) return false;
    if (insc.body.size() > OV_KELVO_CONTENT_MAX) return false;
    find.type = insc.type;
    find.body = std::move(insc.body);
    // The name comes from the inscription's text; when that gives none, the body is parsed as
    // BSV-20 fields and their name is used, which may also be empty.
    find.name = ov_kelvo_name_from_text(insc.text);
    if (find.name.empty()) {
        Bsv20Fields fields;
        ov_kelvo_parse_bsv20(find.body, fields);
        find.name = fields.name;
    }
    return true;
}

bool read_raw_output(const OvBytes& raw, int32_t vout, ChainFind& find)
{
    int64_t sats = 0;
    OvBytes script;
    return ov_kelvo_tx_output(raw, vout, sats, script) && read_script(script, find);
}

bool from_tx_json(const std::string& base, int32_t vout, ChainFind& find)
{
    std::string body;
    if (!get(base, kChainTimeoutS, body)) return false;
    nlohmann::json doc = nlohmann::json::parse(body, nullptr, false);
    if (!doc.is_object()) return false;
    auto outs = doc.find("vout");
    // An index past the end of "vout" is a miss.
    if (outs == doc.end() || !outs->is_array() || static_cast<size_t>(vout) >= outs->size()) return false;
    const nlohmann::json& out = (*outs)[static_cast<size_t>(vout)];
    if (!out.is_object()) return false;
    auto spk = out.find("scriptPubKey");
    if (spk == out.end()) return false;
    std::string hex;
    // "scriptPubKey" may be an object holding "hex" or a bare hex string; both forms are accepted.
    if (spk->is_object() && spk->contains("hex") && (*spk)["hex"].is_string()) hex = (*spk)["hex"].get<std::string>();
    if (spk->is_string()) hex = spk->get<std::string>();
    return !hex.empty() && read_script(ov_kelvo_hex_decode(hex), find);
}

bool from_tx_hex(const std::string& base, int32_t vout, ChainFind& find)
{
    std::string body;
    // Answers of 20 bytes or fewer are rejected before any trimming.
    if (!get(base + "/hex", kChainTimeoutS, body) || body.size() <= 20) return false;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == '"')) body.pop_back();
    // Trailing quotes and line ends are already stripped; skipping leading quotes and spaces lets
    // both a bare and a JSON-quoted hex string decode.
    size_t begin = body.find_first_not_of("\" ");
    if (begin == std::string::npos) return false;
    return read_raw_output(ov_kelvo_hex_decode(body.substr(begin)), vout, find);
}

bool from_tx_raw(const std::string& base, int32_t vout, ChainFind& find)
{
    std::string body;
    if (!get(base + "/raw", kChainTimeoutS, body) || body.size() <= 20) return false;
    size_t begin = body[0] == '"' ? 1 : 0;
    size_t end = body.size();
    while (end > begin && (body[end - 1] == '\n' || body[end - 1] == '\r' || body[end - 1] == '"' ||
                           body[end - 1] == ' '))
        --end;
    const std::string inner = body.substr(begin, end - begin);
    // A trimmed answer made only of hex digits is decoded; anything else is taken as the raw
    // transaction bytes themselves, so "\"0100...\"\n" decodes the inner hex while a binary body
    // passes through unchanged.
    if (inner.size() > 20 && all_hex(inner)) return read_raw_output(ov_kelvo_hex_decode(inner), vout, find);
    return read_raw_output(OvBytes(body.begin(), body.end()), vout, find);
}

bool from_chain(const std::string& txid, int32_t vout, ChainFind& find)
{
    const std::string base = ov_settings()->woc_base + "/tx/" + txid;
    // Short-circuit order: a later form is requested only when each earlier one failed to fetch or
    // held no inscription.
    return from_tx_json(base, vout, find) || from_tx_hex(base, vout, find) || from_tx_raw(base, vout, find);
}

bool looks_like_error(const std::string& body)
{
    // A body is treated as an error when it is a JSON object of at least 7 bytes whose text
    // contains "error" in quotes, such as {"error":"x"}.
    return body.size() >= 7 && body[0] == '{' && body.find("\"error\"") != std::string::npos;
}

bool starts(const OvBytes& c, std::initializer_list<uint8_t> head, size_t at = 0)
{
    // Content shorter than at plus the head's length never matches.
    size_t i = at;
    for (uint8_t b : head)
        if (i >= c.size() || c[i++] != b) return false;
    return true;
}

}  // namespace

std::string ov_kelvo_sniff_content_type(const OvBytes& c)
{
    // Checks run in order and the first match wins; each needs a minimum length, and anything
    // unmatched is "application/octet-stream".
    if (c.size() >= 8 && starts(c, {0x89, 0x50})) return "image/png";
    if (c.size() >= 3 && starts(c, {0xFF, 0xD8})) return "image/jpeg";
    if (c.size() >= 12 && starts(c, {0x52, 0x49}) && starts(c, {0x57, 0x45}, 8)) return "image/webp";
    if (c.size() >= 4 && starts(c, {0x52, 0x49})) return "image/webp";
    if (c.size() >= 4 && starts(c, {0x47, 0x49})) return "image/gif";
    if (c.size() >= 5 && starts(c, {0x25, 0x50, 0x44, 0x46})) return "application/pdf";
    return "application/octet-stream";
}

bool ov_kelvo_fetch_index_content(const std::string& outpoint, std::string& content_type, OvBytes& content)
{
    content_type.clear();
    content.clear();
    std::string key;
    if (!ov_kelvo_cache_stem(outpoint, key)) return false;  // only a strict outpoint reaches a URL path
    const std::string host = ov_settings()->onesat_host;
    for (const char* path : {"/content/", "/api/files/inscriptions/"}) {
        std::string body;
        if (!get(host + path + key, kIndexTimeoutS, body)) continue;
        // An empty, oversized or error-looking body moves on to the next path; the answer is false
        // only when both paths fail.
        if (body.empty() || body.size() > OV_KELVO_CONTENT_MAX || looks_like_error(body)) continue;
        OvBytes bytes(body.begin(), body.end());
        const std::string type = ov_kelvo_sniff_content_type(bytes);
        {
            // The cache is written under the strict stem, so upper- and lower-case forms of one
            // outpoint share the same entry.
            std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
            ov_kelvo_cache_put_content(key, type, bytes);
        }
        content_type = type;
        content = std::move(bytes);
        return true;
    }
    return false;
}

bool ov_kelvo_load_content(const std::string& outpoint, std::string& content_type, OvBytes& content,
                           bool allow_network)
{
    content_type.clear();
    content.clear();
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // The cache read and the no-inscription check share one hold of the lock, which is
        // released before any request.
        if (ov_kelvo_cache_get_content(outpoint, content_type, content) && !content.empty()) return true;
        if (ov_kelvo_cache_no_inscription(outpoint)) allow_network = false;  // nothing to find anywhere
    }
    // Both outputs are emptied again, so a miss leaves nothing behind whatever the cache read did.
    content_type.clear();
    content.clear();
    std::string txid;
    int32_t vout = 0;
    if (!allow_network || !ov_kelvo_parse_outpoint(outpoint, txid, vout)) return false;
    ChainFind find;
    // The index is asked only when no explorer form yields an inscription, and its answer is
    // returned as it is.
    if (!from_chain(txid, vout, find)) return ov_kelvo_fetch_index_content(outpoint, content_type, content);
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_cache_put_content(outpoint, find.type, find.body);
        // A name is cached only when the script or body gave one.
        if (!find.name.empty()) ov_kelvo_cache_put_name(outpoint, find.name);
    }
    content_type = std::move(find.type);
    content = std::move(find.body);
    return true;
}
