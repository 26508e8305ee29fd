#include "chain/outpoint.h"

#include "base/text.h"

bool ov_kelvo_is_hex64(const std::string& text)
{
    if (text.size() != 64) return false;
    for (char c : text) {
        bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit) return false;
    }
    return true;
}

std::string ov_kelvo_outpoint_key(const std::string& txid, int32_t vout)
{
    return lower_string(txid) + ":" + std::to_string(vout);
}

std::string ov_kelvo_txid_reversed(const std::string& txid)
{
    // Only the length is checked: ids from the wallet's own records are compared in both
    // orders whatever they hold, and a non-hex id simply never matches a real one.
    if (txid.size() != 64) return {};
    std::string lower = lower_string(txid);
    std::string out;
    out.reserve(64);
    for (size_t i = 64; i >= 2; i -= 2) out.append(lower, i - 2, 2);
    return out;
}

bool ov_kelvo_same_txid_vout(const std::string& txid_a, int32_t vout_a, const std::string& txid_b, int32_t vout_b)
{
    if (vout_a != vout_b) return false;
    std::string a = lower_string(txid_a), b = lower_string(txid_b);
    if (a == b) return true;
    std::string reversed = ov_kelvo_txid_reversed(a);
    return !reversed.empty() && reversed == b;
}

std::string ov_kelvo_outpoint_text(const std::string& txid, int32_t vout)
{
    return lower_string(txid) + "_" + std::to_string(vout);
}

std::string ov_kelvo_utxo_key(const std::string& text)
{
    std::string key = lower_string(text);
    for (char& c : key)
        if (c == ':') c = '_';
    return key;
}
