// TEMPORARY stand-in for ov_kelvo_address_decode so that the network tests link before the
// address module lands; remove this file when src/chain/address.cpp defines it.
#include "chain/address.h"
#include "chain/hash.h"

#include <cstring>

bool ov_kelvo_address_decode(const std::string& address, std::array<uint8_t, 20>& hash160)
{
    static const char alphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    if (address.empty() || address.size() > 40) return false;
    std::vector<uint8_t> num;  // big-endian base-256
    for (char c : address) {
        const char* p = std::strchr(alphabet, c);
        if (!p || c == '\0') return false;
        int carry = static_cast<int>(p - alphabet);
        for (size_t i = num.size(); i-- > 0;) {
            carry += 58 * num[i];
            num[i] = static_cast<uint8_t>(carry & 0xff);
            carry >>= 8;
        }
        while (carry) {
            num.insert(num.begin(), static_cast<uint8_t>(carry & 0xff));
            carry >>= 8;
        }
    }
    size_t zeros = 0;
    while (zeros < address.size() && address[zeros] == '1') ++zeros;
    std::vector<uint8_t> raw(zeros, 0);
    raw.insert(raw.end(), num.begin(), num.end());
    if (raw.size() != 25 || raw[0] != 0x00) return false;
    OvHash256 check = ov_sha256d(raw.data(), 21);
    if (std::memcmp(check.data(), raw.data() + 21, 4) != 0) return false;
    std::memcpy(hash160.data(), raw.data() + 1, 20);
    return true;
}
