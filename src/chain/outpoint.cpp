/*
 * Builds and reads the text forms of an outpoint and compares transaction ids ignoring case and
 * byte order. Keys ("txid:vout") and texts ("txid_vout") both lower-case the id; key lookups go
 * through ov_kelvo_outpoint_keys, which adds the reversed-id key so a set filled in either order
 * answers either order. Parsing accepts only hex64 ids and a bounded decimal index.
 */
#include "chain/outpoint.h"

#include "base/text.h"

#include <algorithm>

namespace {

constexpr size_t kTxidChars = 64;

bool is_hex_char(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Decimal digits only, at most 2^31-1: a sign, a space or a trailing letter would name
// another output than the text shows.
bool parse_index(const std::string& digits, int32_t& vout)
{
    if (digits.empty()) return false;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        // The check after each digit keeps value within int64: at most (2^31-1)*10+9 before
        // rejection. "2147483648" fails, "007" gives 7.
        if (value > INT32_MAX) return false;
    }
    vout = static_cast<int32_t>(value);
    return true;
}

} // namespace

bool ov_kelvo_is_hex64(const std::string& text)
{
    return text.size() == kTxidChars && std::all_of(text.begin(), text.end(), is_hex_char);
}

std::string ov_kelvo_txid_reversed(const std::string& txid)
{
    // Only the length is checked: ids from the wallet's own records are compared in both
    // orders whatever they hold, and a non-hex id simply never matches a real one.
    if (txid.size() != kTxidChars) return {};
    std::string lower = lower_string(txid);
    std::string out;
    out.reserve(kTxidChars);
    // i counts down by two from 64 and stops after i is 2, so the last pair comes first: an id
    // ending "...c3d4" starts "d4c3...".
    for (size_t i = kTxidChars; i >= 2; i -= 2) out.append(lower, i - 2, 2);
    return out;
}

bool ov_kelvo_same_txid_vout(const std::string& txid_a, int32_t vout_a, const std::string& txid_b, int32_t vout_b)
{
    if (vout_a != vout_b) return false;
    std::string a = lower_string(txid_a), b = lower_string(txid_b);
    if (a == b) return true;
    // Only a's reversed form is needed: b is tested against it, and reversal is its own inverse.
    std::string reversed = ov_kelvo_txid_reversed(a);
    return !reversed.empty() && reversed == b;
}

std::string ov_kelvo_outpoint_key(const std::string& txid, int32_t vout)
{
    return lower_string(txid) + ":" + std::to_string(vout);
}

std::vector<std::string> ov_kelvo_outpoint_keys(const std::string& txid, int32_t vout)
{
    std::vector<std::string> keys{ov_kelvo_outpoint_key(txid, vout)};
    std::string reversed = ov_kelvo_txid_reversed(txid);
    // A txid of any other length gives only the first key.
    if (!reversed.empty()) keys.push_back(ov_kelvo_outpoint_key(reversed, vout));
    return keys;
}

bool ov_kelvo_keys_hold_outpoint(const std::unordered_set<std::string>& keys, const std::string& txid, int32_t vout)
{
    for (const std::string& key : ov_kelvo_outpoint_keys(txid, vout))
        if (keys.count(key)) return true;
    return false;
}

std::string ov_kelvo_outpoint_text(const std::string& txid, int32_t vout)
{
    return lower_string(txid) + "_" + std::to_string(vout);
}

bool ov_kelvo_has_outpoint_head(const std::string& text)
{
    return text.size() > kTxidChars + 1 && text[kTxidChars] == '_' &&
           std::all_of(text.begin(), text.begin() + kTxidChars, is_hex_char);
}

bool ov_kelvo_parse_outpoint(const std::string& text, std::string& txid, int32_t& vout)
{
    txid.clear();
    vout = 0;
    // A bare hex64 id is an outpoint with index 0; it is tested before the "_" form because it has
    // no separator.
    if (ov_kelvo_is_hex64(text)) {
        txid = text;
        return true;
    }
    if (!ov_kelvo_has_outpoint_head(text)) return false;
    txid = text.substr(0, kTxidChars);
    return parse_index(text.substr(kTxidChars + 1), vout);
}

std::string ov_kelvo_utxo_key(const std::string& text)
{
    std::string key = lower_string(text);
    // Example: "AB12:3" becomes "ab12_3".
    std::replace(key.begin(), key.end(), ':', '_');
    return key;
}
