/*
 * Builds the canonical text that a record's signature covers, plus locale-free readers for its
 * fields. ov_record_canonical_message picks one of three shapes. Records located at "app" get the
 * envelope over protocol, type, sorted string fields, "to" and "sats". Gate and button types get
 * the gate message. Every other type gets the envelope over a body chosen by body_for_type.
 * Numbers are parsed by hand so that the same input yields the same text everywhere. Changing any
 * field order, case rule or number format changes the signed text.
 */
#include "wallet/record_text.h"

#include "base/text.h"
#include "chain/hash.h"
#include "chain/hex.h"
#include "chain/json_text.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <vector>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_hex_digit(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The word must be lower-case. Only a prefix is tested, so "Infinity" and "info" both match "inf".
bool starts_with_nocase(const char* p, const char* end, const char* word)
{
    for (; *word; ++word, ++p) {
        if (p == end) return false;
        char c = *p;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != *word) return false;
    }
    return true;
}

// strtoll(s, nullptr, 10) without its locale and errno, except that overflow gives 0
// instead of clamping: peers must agree on the text, and a clamped value is a guess.
int64_t parse_int_like_strtoll(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && ov_is_c_space(s[i])) ++i;
    // The sign comes after leading white space; "  -42x" reads as -42 and the trailing text is
    // ignored.
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    const uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    uint64_t value = 0;
    size_t digits = 0;
    for (; i < s.size() && is_digit(s[i]); ++i, ++digits) {
        uint64_t d = static_cast<uint64_t>(s[i] - '0');
        // Overflow test without wrapping: at the positive limit 9223372036854775807, value
        // 922337203685477580 takes the digit 7 but not 8, since (limit - 8) / 10 is
        // 922337203685477579.
        if (value > (limit - d) / 10) return 0;
        value = value * 10 + d;
    }
    // No digits, as in "", "+" or "abc", gives 0, like strtoll.
    if (digits == 0) return 0;
    if (!negative) return static_cast<int64_t>(value);
    // -2^63 cannot be produced by negating a positive int64, so it is returned directly.
    return value == uint64_t(1) << 63 ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(value);
}

// Past an exponent marked `mark` (either case), signed or not, at q; q itself when no digit
// follows the mark, since strtod then stops before it.
const char* past_exponent(const char* q, const char* end, char mark)
{
    // mark - 'a' + 'A' is the upper-case form of the mark. In "1e+", no digit follows, so the
    // subject ends before the 'e'.
    if (q >= end || (*q != mark && *q != mark - 'a' + 'A')) return q;
    const char* e = q + 1;
    if (e < end && (*e == '+' || *e == '-')) ++e;
    if (e >= end || !is_digit(*e)) return q;
    while (e < end && is_digit(*e)) ++e;
    return e;
}

// Length of the decimal or hexadecimal floating-point subject that strtod would accept at p
// (after white space and sign); 0 when there is none.
size_t float_subject_length(const char* p, const char* end, bool& hex)
{
    hex = false;
    const char* q = p;
    // Hex needs "0x" followed by a hex digit or by "." and a hex digit. "0xg" falls through to
    // decimal and reads just the "0", as strtod does.
    if (end - q >= 3 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X') &&
        (is_hex_digit(q[2]) || (q[2] == '.' && end - q >= 4 && is_hex_digit(q[3])))) {
        hex = true;
        q += 2;
        while (q < end && is_hex_digit(*q)) ++q;
        if (q < end && *q == '.') ++q;
        while (q < end && is_hex_digit(*q)) ++q;
        q = past_exponent(q, end, 'p');
        // The length includes the "0x" prefix.
        return static_cast<size_t>(q - p);
    }
    size_t mantissa_digits = 0;
    while (q < end && is_digit(*q)) ++q, ++mantissa_digits;
    if (q < end && *q == '.') {
        ++q;
        while (q < end && is_digit(*q)) ++q, ++mantissa_digits;
    }
    // "." alone or "e5" has no mantissa digit, so no number starts the text.
    if (mantissa_digits == 0) return 0;
    q = past_exponent(q, end, 'e');
    return static_cast<size_t>(q - p);
}

// strtod in the C locale, done without the C library so that the Windows and Linux builds
// (and the family's other programs) read the same number: false when no number starts the
// text or its value overflows or underflows (strtod's ERANGE).
bool parse_double_like_strtod(const std::string& s, double& out)
{
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end && ov_is_c_space(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    // Tested after the sign, so "-inf" is negative infinity. "-nan" still yields a plain quiet
    // NaN, since the sign is not applied to NaN.
    if (starts_with_nocase(p, end, "inf")) {
        out = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }
    if (starts_with_nocase(p, end, "nan")) {
        out = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    bool hex = false;
    size_t len = float_subject_length(p, end, hex);
    if (len == 0) return false;
    double value = 0;
    // The hex format of from_chars takes no "0x" prefix, so it is skipped. The sign was already
    // consumed, so from_chars sees none.
    const char* first = hex ? p + 2 : p;
    auto result = std::from_chars(first, p + len, value, hex ? std::chars_format::hex : std::chars_format::general);
    // The parse must consume exactly the measured subject, or the two scans disagree.
    if (result.ec != std::errc() || result.ptr != p + len) return false;
    // value has no sign here, so these two tests cover overflow and subnormal magnitudes for both
    // signs.
    if (std::isinf(value)) return false;
    if (value != 0 && value < DBL_MIN) return false;
    // A zero result is accepted only when every mantissa character is '0' or '.', so "0.000"
    // passes and "1e-400" fails. The scan stops at the exponent mark in either case.
    if (value == 0) {
        const char exponent = hex ? 'p' : 'e';
        for (const char* c = first; c < p + len && (*c | 0x20) != exponent; ++c)
            if (*c != '0' && *c != '.') return false;  // non-zero digits that underflowed to 0
    }
    out = negative ? -value : value;
    return true;
}

std::string int_text(int64_t v) { return std::to_string(v); }

std::string sha256_hex_of(const std::string& text)
{
    OvHash256 h = ov_sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return ov_hex_encode(h.data(), h.size());
}

std::string text_of(const nlohmann::json& r, const char* key) { return json_string_field(r, key); }
// An absent key reads as "" here and as "0" through int_of, so missing fields still take their
// slot in the body.
std::string lower_of(const nlohmann::json& r, const char* key) { return lower_string(json_string_field(r, key)); }
std::string int_of(const nlohmann::json& r, const char* key) { return int_text(json_int_field(r, key)); }

std::string join(const std::vector<std::string>& parts)
{
    // Empty parts keep their separators, so {"a", "", "b"} gives "a||b" and field positions stay
    // fixed.
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '|';
        out += parts[i];
    }
    return out;
}

std::string arcade_score_body(const nlohmann::json& r)
{
    std::string body = join({lower_of(r, "game"), int_of(r, "score"), int_of(r, "week"), lower_of(r, "entry"),
                             text_of(r, "pay_addr")});
    std::string tape = lower_of(r, "tape_hash");
    // The tape hash is added only when present, so records without one keep the five-field body.
    if (!tape.empty()) body += "|" + tape;
    return body;
}

std::string np_body(const nlohmann::json& r)
{
    // The audio is covered by its SHA-256 instead of its text; absent audio hashes the empty
    // string.
    return join({text_of(r, "kind"), text_of(r, "id"), int_of(r, "n"), text_of(r, "codec"), text_of(r, "mark"),
                 int_of(r, "secs"), sha256_hex_of(text_of(r, "audio"))});
}

std::string pexmar_body(const nlohmann::json& r)
{
    return join({text_of(r, "id"), text_of(r, "trade"), int_of(r, "sats"), int_of(r, "fiat"), text_of(r, "ccy"),
                 text_of(r, "rail"), text_of(r, "pay_addr"), text_of(r, "to_addr"), int_of(r, "score"),
                 text_of(r, "side"), text_of(r, "role"), int_of(r, "expires"), sha256_hex_of(text_of(r, "blob"))});
}

// Bodies of the art records; false when the type is not one of them.
bool art_body(const std::string& type, const nlohmann::json& r, std::string& body)
{
    if (type == "art_pair")
        body = join({lower_of(r, "pic"), lower_of(r, "cert"), lower_of(r, "sha256"), lower_of(r, "owner"),
                     int_of(r, "ts")});
    else if (type == "art_owner")
        body = join({lower_of(r, "pic"), lower_of(r, "cert"), lower_of(r, "owner"), lower_of(r, "prev"),
                     int_of(r, "ts")});
    else if (type == "art_show")
        body = join({lower_of(r, "spot"), lower_of(r, "pic"), lower_of(r, "cert"), lower_of(r, "sha256"),
                     text_of(r, "price"), int_of(r, "exp"), lower_of(r, "pic_utxo"), lower_of(r, "cert_utxo"),
                     text_of(r, "pay_addr"), int_of(r, "ts")});
    else if (type == "art_hide")
        body = join({lower_of(r, "spot"), lower_of(r, "pic"), lower_of(r, "cert"), int_of(r, "ts")});
    else if (type == "art_gclear")
        body = join({lower_of(r, "spot"), lower_of(r, "pic"), int_of(r, "ts")});
    else if (type == "art_gentry")
        body = join({"visit", int_of(r, "ts")});
    else if (type == "art_gask")
        body = join({lower_of(r, "spot"), lower_of(r, "pic"), lower_of(r, "cert"), int_of(r, "price_sats"),
                     text_of(r, "buyer_ord"), lower_of(r, "buyer"), int_of(r, "ts")});
    else if (type == "art_gaccept")
        body = join({lower_of(r, "spot"), lower_of(r, "pic"), lower_of(r, "cert"), lower_of(r, "buyer"),
                     lower_of(r, "prev"), int_of(r, "price_sats"), lower_of(r, "title_sha"), int_of(r, "ts")});
    else if (type == "art_gfunded")
        body = join({lower_of(r, "spot"), lower_of(r, "offer_sha"), int_of(r, "ts")});
    else
        return false;
    return true;
}

// The body chosen by the type exactly as stored (untrimmed): a type with stray white space
// is some other type and takes the default body.
std::string body_for_type(const std::string& type, const nlohmann::json& r)
{
    // Art types are tried first, then the named types, then the "nt_" prefix; anything else falls
    // to "enc_pub".
    std::string body;
    if (art_body(type, r, body)) return body;
    if (type == "admin_claim") return ov_record_join_fee_text(r);
    if (type == "channel_lock") return lower_of(r, "token");
    if (type == "message" || type == "thread_reply") return ov_record_pmessage_hash(r);
    if (type == "react") return join({lower_of(r, "root"), text_of(r, "emoji")});
    if (type == "arcade_score") return arcade_score_body(r);
    if (type == "kelvo_manifest")
        return join({lower_of(r, "kind"), text_of(r, "app"), lower_of(r, "sha256"), text_of(r, "origin"),
                     text_of(r, "scopes")});
    if (type == "id_issue")
        return join({lower_of(r, "kind"), lower_of(r, "subject"), lower_of(r, "subject_handle"), lower_of(r, "house"),
                     lower_of(r, "issuer_name"), lower_of(r, "seal")});
    if (type == "id_revoke") return join({lower_of(r, "origin"), lower_of(r, "kind"), lower_of(r, "subject")});
    if (type == "np") return np_body(r);
    // A type shorter than three bytes, such as "nt", compares unequal here and takes the default
    // body.
    if (type.compare(0, 3, "nt_") == 0) return pexmar_body(r);
    // An absent "enc_pub" gives an empty body, but the envelope around it is still signed.
    return lower_of(r, "enc_pub");
}

// A button's user-info rides in the signed text only when it cannot be mistaken for a
// separator or a control sequence.
bool user_info_acceptable(const std::string& info)
{
    // The limit counts bytes, not characters.
    if (info.size() > 50) return false;
    for (char c : info)
        if (c == '|' || static_cast<unsigned char>(c) < 0x20) return false;
    return true;
}

std::string gate_text(const std::string& type, const nlohmann::json& r)
{
    // Unlike the envelope, the gate text keeps type, origin, path, message and nonce exactly as
    // stored.
    std::string text = ov_record_gate_message(type, text_of(r, "handle"), text_of(r, "origin"), text_of(r, "path"),
                                              text_of(r, "message"), text_of(r, "nonce"));
    if (type != "z_button") return text;
    std::string info = text_of(r, "user-info");
    if (info.empty()) return text;
    // Returning empty, instead of dropping the info, means a record with bad user-info cannot be
    // signed as if it had none.
    if (!user_info_acceptable(info)) return {};
    return text + "|" + info;
}

} // namespace

std::string json_string_field(const nlohmann::json& record, const char* key, const char* fallback)
{
    auto it = record.find(key);  // end() for a non-object too
    const bool key_is_text = it != record.end() && it->is_string();
    // The fallback is used only when key does not hold a string; with "name" holding 5 and
    // fallback "alt", the string at "alt" is read.
    return ov_json_text(record, key_is_text || !fallback ? key : fallback);
}

int64_t json_int_field(const nlohmann::json& record, const char* key)
{
    if (!record.is_object()) return 0;
    auto it = record.find(key);
    if (it == record.end()) return 0;
    if (it->is_number_unsigned()) {
        uint64_t u = it->get<uint64_t>();
        // An unsigned value above INT64_MAX gives 0 rather than wrapping to a negative value.
        return u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) ? 0 : static_cast<int64_t>(u);
    }
    if (it->is_number_integer()) return it->get<int64_t>();
    if (it->is_number_float()) {
        // Casting a double outside int64 (or NaN) is undefined, and peers would disagree.
        double d = it->get<double>();
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return 0;
        // The bounds admit -2^63 but not 2^63. The cast truncates toward zero, so -2.9 reads as
        // -2.
        return static_cast<int64_t>(d);
    }
    if (it->is_string()) return parse_int_like_strtoll(it->get_ref<const std::string&>());
    return 0;
}

std::string ov_normalize_handle(const std::string& handle)
{
    std::string h = ov_trim_space(handle);
    if (!h.empty() && (h[0] == '@' || h[0] == '$')) h.erase(0, 1);
    // Trimming again handles a gap after the prefix: "@ ann" becomes "ann".
    return ov_trim_space(h);
}

std::string ov_record_envelope(const std::string& type, const std::string& channel, const std::string& handle,
                               const std::string& actor, int64_t ts, const std::string& body)
{
    // The type is trimmed but keeps its case. For type "post", channel " Main " and handle "@Ann",
    // the text begins "OV1|post|main|ann|".
    return "OV1|" + ov_trim_space(type) + "|" + lower_string(ov_trim_space(channel)) + "|" +
           lower_string(ov_normalize_handle(handle)) + "|" + lower_string(ov_normalize_handle(actor)) + "|" +
           int_text(ts) + "|" + body;
}

bool ov_record_is_gate_type(const std::string& type)
{
    return type == "web_gate" || type == "z_button" || type == "xbsv";
}

std::string ov_record_gate_message(const std::string& type, const std::string& handle, const std::string& origin,
                                   const std::string& path, const std::string& message, const std::string& nonce)
{
    std::string h = handle;
    // Only "@" is stripped here, with no trimming, so "$ann" or " ann" stay as they are, unlike in
    // ov_normalize_handle.
    if (!h.empty() && h[0] == '@') h.erase(0, 1);
    return "OV1|" + type + "|" + lower_string(h) + "|" + origin + "|" + path + "|" + message + "|" + nonce;
}

std::string ov_record_join_fee_text(const nlohmann::json& record)
{
    if (!record.is_object()) return {};
    auto it = record.find("join_fee");
    if (it == record.end()) return {};
    double v = 0;
    // Numbers of any JSON kind are read as double; values above 1 are clamped below.
    if (it->is_number()) v = it->get<double>();
    else if (!it->is_string() || !parse_double_like_strtod(it->get_ref<const std::string&>(), v)) return {};
    v = std::max(0.00001, v);  // this argument order also sends NaN to the floor
    // Worked examples: "0.5" gives "0.50000000", 0 gives "0.00001000", and 3 gives "1.00000000".
    v = std::min(1.0, v);
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 8);
    return std::string(buf, res.ptr);
}

std::string ov_record_pmessage_hash(const nlohmann::json& record)
{
    std::string joined;
    // Missing parts add "" to the join; plain "pmessage" counts only when all eight numbered parts
    // are empty.
    for (char i = '1'; i <= '8'; ++i) {
        std::string key = std::string("pmessage") + i;
        joined += json_string_field(record, key.c_str());
    }
    if (joined.empty()) joined = json_string_field(record, "pmessage");
    // With neither form present, this is the hash of the empty string.
    return sha256_hex_of(joined);
}

std::string ov_record_app_body(const nlohmann::json& record)
{
    std::string body = text_of(record, "protocol") + "|" + text_of(record, "type");
    const nlohmann::json* fields = nullptr;
    if (record.is_object()) {
        auto it = record.find("fields");
        // When "fields" is absent or not an object, the body has no field section at all.
        if (it != record.end() && it->is_object()) fields = &*it;
    }
    if (fields) {
        std::vector<std::string> keys;
        for (auto it = fields->begin(); it != fields->end(); ++it) keys.push_back(it.key());
        // Byte order as unsigned bytes, whatever the map's own ordering.
        std::sort(keys.begin(), keys.end(), [](const std::string& a, const std::string& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
            });
        });
        for (const std::string& k : keys) {
            // This lookup always succeeds, since the keys came from the same object.
            const nlohmann::json& v = *fields->find(k);
            // A value that is not a string signs as "key=", so numbers and nested values in
            // "fields" are not covered.
            body += "|" + k + "=" + (v.is_string() ? v.get<std::string>() : std::string());
        }
    }
    return body + "|" + text_of(record, "to") + "|" + int_of(record, "sats");
}

std::string ov_record_canonical_message(const nlohmann::json& record)
{
    // This test comes before the gate test, so an app record with a gate type still gets the
    // envelope, and its channel is always "app".
    if (json_string_field(record, "location") == "app")
        return ov_record_envelope(text_of(record, "type"), "app", text_of(record, "handle"), text_of(record, "actor"),
                                  json_int_field(record, "ts"), ov_record_app_body(record));
    std::string type = text_of(record, "type");
    if (ov_record_is_gate_type(type)) return gate_text(type, record);
    std::string channel = text_of(record, "channel");
    // With no "channel", the location becomes the channel; a Pexmar record, for example, signs
    // under "pexmar".
    if (channel.empty()) channel = text_of(record, "location");
    return ov_record_envelope(type, channel, text_of(record, "handle"), text_of(record, "actor"),
                              json_int_field(record, "ts"), body_for_type(type, record));
}
