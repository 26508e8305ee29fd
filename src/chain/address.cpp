#include "chain/address.h"

#include "base/secure.h"
#include "chain/ec.h"
#include "chain/hash.h"
#include "chain/hex.h"

#include <algorithm>
#include <cstring>

namespace {

const char kBase58Alphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

constexpr size_t kPayloadLen = 25;  // version, key hash, checksum
constexpr size_t kMinAddressLen = 26;
constexpr size_t kMaxAddressLen = 35;

// Index of a character in the alphabet, -1 when it has none.
int base58_index(char c)
{
    const char* p = c ? std::strchr(kBase58Alphabet, c) : nullptr;
    return p ? static_cast<int>(p - kBase58Alphabet) : -1;
}

// Base58 of a fixed 25-byte payload. The payload is short, so schoolbook long division on a
// digit array (one pass per input byte) is cheap enough to run for every derived key.
std::string base58_encode(const uint8_t (&data)[kPayloadLen])
{
    const size_t len = kPayloadLen;
    size_t zeros = 0;
    while (zeros < len && data[zeros] == 0) ++zeros;
    // log(256) / log(58) < 1.37, so len * 137 / 100 + 1 digits always suffice.
    uint8_t digits[kPayloadLen * 137 / 100 + 1] = {};
    const size_t cap = sizeof(digits);
    size_t used = 0;  // significant digits, stored least significant first
    for (size_t i = zeros; i < len; ++i) {
        uint32_t carry = data[i];
        for (size_t j = 0; j < used; ++j) {
            carry += static_cast<uint32_t>(digits[j]) << 8;
            digits[j] = static_cast<uint8_t>(carry % 58);
            carry /= 58;
        }
        while (carry > 0 && used < cap) {
            digits[used++] = static_cast<uint8_t>(carry % 58);
            carry /= 58;
        }
    }
    std::string out(zeros, '1');
    for (size_t j = used; j > 0; --j) out.push_back(kBase58Alphabet[digits[j - 1]]);
    return out;
}

// Decodes an address text into exactly 25 payload bytes; false on a bad character or any
// other length.
bool base58_decode_payload(const std::string& text, uint8_t (&payload)[kPayloadLen])
{
    // 58^35 < 2^206, so the number of a 35-character text fits in 26 bytes.
    uint8_t number[32] = {};
    const size_t cap = sizeof(number);
    size_t used = 0;  // significant bytes, stored least significant first
    for (char c : text) {
        int index = base58_index(c);
        if (index < 0) return false;
        uint32_t carry = static_cast<uint32_t>(index);
        for (size_t j = 0; j < used; ++j) {
            carry += static_cast<uint32_t>(number[j]) * 58;
            number[j] = static_cast<uint8_t>(carry & 0xff);
            carry >>= 8;
        }
        while (carry > 0 && used < cap) {
            number[used++] = static_cast<uint8_t>(carry & 0xff);
            carry >>= 8;
        }
    }
    size_t ones = 0;
    while (ones < text.size() && text[ones] == '1') ++ones;
    if (ones + used != kPayloadLen) return false;
    std::memset(payload, 0, kPayloadLen);
    for (size_t j = 0; j < used; ++j) payload[kPayloadLen - 1 - j] = number[j];
    return true;
}

} // namespace

std::string ov_kelvo_address_from_hash160(const std::array<uint8_t, 20>& hash160)
{
    uint8_t payload[kPayloadLen] = {0x00};
    std::memcpy(payload + 1, hash160.data(), hash160.size());
    OvHash256 check = ov_sha256d(payload, 21);
    std::memcpy(payload + 21, check.data(), 4);
    return base58_encode(payload);
}

bool ov_kelvo_pub_from_priv(const std::string& priv_hex, std::string& pub_hex)
{
    pub_hex.clear();
    std::vector<uint8_t> priv = ov_kelvo_hex_decode(priv_hex);
    OvWipeBytes wipe{{&priv}};
    if (priv.size() != 32) return false;
    uint8_t pub[33];
    if (!ov_ec_pub_from_priv(priv.data(), pub)) return false;
    pub_hex = ov_kelvo_hex_encode(pub, sizeof(pub));
    return true;
}

std::string ov_kelvo_address_from_pub(const std::string& pub_hex)
{
    std::vector<uint8_t> pub = ov_kelvo_hex_decode(pub_hex);
    if (pub.size() != 33) return "";
    return ov_kelvo_address_from_hash160(ov_hash160(pub));
}

std::vector<uint8_t> ov_kelvo_p2pkh_script(const std::array<uint8_t, 20>& hash160)
{
    std::vector<uint8_t> script(25);
    script[0] = 0x76;  // OP_DUP
    script[1] = 0xa9;  // OP_HASH160
    script[2] = 0x14;  // push 20 bytes
    std::copy(hash160.begin(), hash160.end(), script.begin() + 3);
    script[23] = 0x88;  // OP_EQUALVERIFY
    script[24] = 0xac;  // OP_CHECKSIG
    return script;
}

bool ov_kelvo_address_decode(const std::string& address, std::array<uint8_t, 20>& hash160)
{
    if (address.size() < kMinAddressLen || address.size() > kMaxAddressLen) return false;
    uint8_t payload[kPayloadLen];
    if (!base58_decode_payload(address, payload)) return false;
    if (payload[0] != 0x00) return false;
    OvHash256 check = ov_sha256d(payload, 21);
    if (std::memcmp(check.data(), payload + 21, 4) != 0) return false;
    std::memcpy(hash160.data(), payload + 1, hash160.size());
    return true;
}

std::string ov_pubkey_compressed_hex(const std::vector<uint8_t>& pubkey)
{
    if (pubkey.size() == 33 && (pubkey[0] == 0x02 || pubkey[0] == 0x03))
        return ov_kelvo_hex_encode(pubkey);
    if (pubkey.size() != 65 || pubkey[0] != 0x04) return "";
    OvPoint point = ov_ec_point_decode(pubkey.data(), pubkey.size());
    if (!point) return "";
    std::vector<uint8_t> compressed = ov_ec_point_encode(point.get(), true);
    if (compressed.size() != 33) return "";
    return ov_kelvo_hex_encode(compressed);
}
