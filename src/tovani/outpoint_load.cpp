/*
 * Loads one output of a transaction from WhatsOnChain (base address from settings) into a TxInput
 * along with its inscription parts. ov_kelvo_load_outpoint tries the explorer's JSON transaction
 * first and falls back to the raw hex. Either way the script must pass tovani_read_ord_script: a
 * bare P2PKH, P2PKH then envelope, or envelope then P2PKH. All out-parameters are cleared first,
 * so a failure leaves them empty. ov_kelvo_hex_only is a separate filter that keeps only hex
 * digits.
 */
#include "tovani/outpoint_load.h"

#include "base/settings.h"
#include "chain/hex.h"
#include "chain/inscription.h"
#include "chain/outpoint.h"
#include "tovani/http_json.h"
#include "tovani/url_safe.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace {

const char* const kBadOutpoint = "bad outpoint.";
const char* const kNotLoaded = "could not load that outpoint from the chain yet. Wait a few seconds.";
// Seconds allowed for each explorer request.
constexpr int kLoadTimeoutS = 25;
constexpr size_t kP2pkhBytes = 25;
constexpr size_t kMaxScriptHexChars = 99999;

bool is_p2pkh_at(const OvBytes& script, size_t pos)
{
    // Bounds check before the 25 bytes at pos are read.
    if (script.size() < pos + kP2pkhBytes) return false;
    const uint8_t* s = script.data() + pos;
    return s[0] == 0x76 && s[1] == 0xa9 && s[2] == 0x14 && s[23] == 0x88 && s[24] == 0xac;
}

void take_key_hash(const OvBytes& script, size_t pos, OvHash160& key_hash)
{
    // Bytes 3 to 22 are the 20-byte hash after the OP_DUP OP_HASH160 push-20 prefix.
    std::copy(script.begin() + static_cast<std::ptrdiff_t>(pos + 3),
              script.begin() + static_cast<std::ptrdiff_t>(pos + 23), key_hash.begin());
}

bool read_envelope(const OvBytes& script, size_t& pos, TovaniOrdScript& out)
{
    OvBytes body;
    std::string type;
    std::string meta;
    // An envelope with an empty content type counts as none.
    if (!ov_kelvo_parse_inscription(script, pos, type, &body, &meta) || type.empty()) return false;
    out.content_type = type;
    out.content = std::move(body);
    out.metadata = meta;
    return true;
}

// The nearest whole satoshi of a BSV amount; 0 when the value is missing or no number.
int64_t sats_of_value(const nlohmann::json& vout)
{
    auto it = vout.find("value");
    if (it == vout.end() || !it->is_number()) return 0;
    double bsv = it->get<double>();
    // NaN, negative values and values above 21 million BSV give 0.
    if (!std::isfinite(bsv) || bsv < 0 || bsv > 21e6) return 0;
    // Rounded to the nearest satoshi: 0.00000001 gives 1, 1.5 gives 150000000.
    return static_cast<int64_t>(std::llround(bsv * 100000000.0));
}

// Value and script of output vout from the explorer's JSON answer; false when it gives none.
bool output_from_json(const nlohmann::json& doc, int32_t vout, int64_t& sats, OvBytes& script)
{
    if (!doc.is_object()) return false;
    auto outs = doc.find("vout");
    // An index past the end of the outputs gives no output.
    if (outs == doc.end() || !outs->is_array() || outs->size() <= static_cast<size_t>(vout)) return false;
    const nlohmann::json& out = (*outs)[static_cast<size_t>(vout)];
    if (!out.is_object()) return false;
    auto spk = out.find("scriptPubKey");
    if (spk == out.end() || !spk->is_object()) return false;
    auto hex = spk->find("hex");
    if (hex == spk->end() || !hex->is_string()) return false;
    const std::string& text = hex->get_ref<const std::string&>();
    if (text.empty() || text.size() > kMaxScriptHexChars) return false;
    script = ov_kelvo_hex_decode(text);
    sats = sats_of_value(out);
    // An undecodable script or a value under 1 sat counts as not found, so the raw hex is tried
    // next.
    return !script.empty() && sats >= 1;
}

bool output_from_raw(const std::string& url, int32_t vout, int64_t& sats, OvBytes& script)
{
    std::string body;
    // A body of 20 characters or fewer is taken as no transaction.
    if (!tovani_http_get_text(url + "/hex", body, kLoadTimeoutS) || body.size() <= 20) return false;
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == '"')) body.pop_back();
    OvBytes raw = ov_kelvo_hex_decode(body);
    if (raw.empty() || !ov_kelvo_tx_output(raw, vout, sats, script)) return false;
    return sats >= 1;
}

}  // namespace

bool tovani_read_ord_script(const OvBytes& script, TovaniOrdScript& out)
{
    out = TovaniOrdScript{};
    // P2PKH first: the envelope must start right after the 25 bytes, and the key hash comes from
    // the front.
    if (script.size() > kP2pkhBytes && is_p2pkh_at(script, 0)) {
        size_t pos = kP2pkhBytes;
        if (!read_envelope(script, pos, out)) return false;
        take_key_hash(script, 0, out.key_hash);
        return true;
    }
    size_t pos = 0;
    TovaniOrdScript env;
    // Envelope first: read_envelope leaves pos at its end, where a P2PKH must start.
    if (read_envelope(script, pos, env) && is_p2pkh_at(script, pos)) {
        out = std::move(env);
        take_key_hash(script, pos, out.key_hash);
        return true;
    }
    out = TovaniOrdScript{};
    // A bare coin must be exactly one P2PKH; it is returned with empty content.
    if (script.size() != kP2pkhBytes || !is_p2pkh_at(script, 0)) return false;
    take_key_hash(script, 0, out.key_hash);
    return true;
}

bool ov_kelvo_load_outpoint(const std::string& txid, int32_t vout, TxInput& input, std::string& content_type,
                            OvBytes& content, std::string& metadata, std::string& error)
{
    input = TxInput{};
    content_type.clear();
    content.clear();
    metadata.clear();
    error.clear();
    // The txid must be 64 hex characters and vout non-negative before any request.
    if (!ov_kelvo_is_hex64(txid) || vout < 0) {
        error = kBadOutpoint;
        return false;
    }
    const std::string url = ov_settings()->woc_base + "/tx/" + tovani_url_segment(txid);
    int64_t sats = 0;
    OvBytes script;
    TovaniOrdScript ord;
    nlohmann::json doc;
    bool found = tovani_http_get_json(url, doc, kLoadTimeoutS) && output_from_json(doc, vout, sats, script) &&
                 tovani_read_ord_script(script, ord);
    // The raw-hex fallback runs when the JSON path gives no usable output or no accepted script.
    if (!found) found = output_from_raw(url, vout, sats, script) && tovani_read_ord_script(script, ord);
    if (!found) {
        error = kNotLoaded;
        return false;
    }
    input.txid = txid;
    input.vout = vout;
    input.satoshis = sats;
    input.locking_script = std::move(script);
    input.key_hash = ord.key_hash;
    content_type = ord.content_type;
    content = std::move(ord.content);
    metadata = ord.metadata;
    return true;
}

std::string ov_kelvo_hex_only(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Keeps only hex digits, lowered: "AB:cd" gives "abcd".
        if (std::isxdigit(static_cast<unsigned char>(c)))
            out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return out;
}
