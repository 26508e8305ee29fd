// TEMPORARY stand-in for src/chain/address.cpp: P2PKH scripts and Base58Check addresses, enough
// for the inscription and coin-cache tests. Delete when address.cpp is merged.
#include "chain/address.h"

#include "chain/hash.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const kAlphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";

} // namespace

std::vector<uint8_t> ov_kelvo_p2pkh_script(const std::array<uint8_t, 20>& hash160)
{
    std::vector<uint8_t> s(25);
    s[0] = 0x76;
    s[1] = 0xa9;
    s[2] = 0x14;
    std::copy(hash160.begin(), hash160.end(), s.begin() + 3);
    s[23] = 0x88;
    s[24] = 0xac;
    return s;
}

std::string ov_kelvo_address_from_hash160(const std::array<uint8_t, 20>& hash160)
{
    std::vector<uint8_t> raw(25, 0);
    std::copy(hash160.begin(), hash160.end(), raw.begin() + 1);
    OvHash256 check = ov_sha256d(raw.data(), 21);
    std::copy(check.begin(), check.begin() + 4, raw.begin() + 21);
    std::vector<uint8_t> digits;  // base 58, least significant first
    for (uint8_t byte : raw) {
        int carry = byte;
        for (uint8_t& d : digits) {
            carry += d * 256;
            d = static_cast<uint8_t>(carry % 58);
            carry /= 58;
        }
        while (carry) {
            digits.push_back(static_cast<uint8_t>(carry % 58));
            carry /= 58;
        }
    }
    std::string out;
    for (size_t i = 0; i < raw.size() && raw[i] == 0; ++i) out += '1';
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) out += kAlphabet[*it];
    return out;
}

bool ov_kelvo_address_decode(const std::string& address, std::array<uint8_t, 20>& hash160)
{
    std::vector<uint8_t> bytes;  // base 256, least significant first
    for (char c : address) {
        const char* p = std::strchr(kAlphabet, c);
        if (!p || c == 0) return false;
        int carry = static_cast<int>(p - kAlphabet);
        for (uint8_t& b : bytes) {
            carry += b * 58;
            b = static_cast<uint8_t>(carry & 0xff);
            carry >>= 8;
        }
        while (carry) {
            bytes.push_back(static_cast<uint8_t>(carry & 0xff));
            carry >>= 8;
        }
    }
    for (size_t i = 0; i < address.size() && address[i] == '1'; ++i) bytes.push_back(0);
    std::reverse(bytes.begin(), bytes.end());
    if (bytes.size() != 25 || bytes[0] != 0x00) return false;
    OvHash256 check = ov_sha256d(bytes.data(), 21);
    if (!std::equal(check.begin(), check.begin() + 4, bytes.begin() + 21)) return false;
    std::copy(bytes.begin() + 1, bytes.begin() + 21, hash160.begin());
    return true;
}
