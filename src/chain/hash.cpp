/*
 * Thin wrappers over OpenSSL's one-shot digests: SHA-256, double SHA-256 built from two SHA-256
 * calls, HASH160 as RIPEMD-160 of SHA-256, and HMAC-SHA512. Only the HMAC wrapper reports failure;
 * the others return their zero-filled buffer if the library writes nothing.
 */
#include "chain/hash.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <cstring>

OvHash256 ov_sha256(const uint8_t* data, size_t len)
{
    OvHash256 out{};
    SHA256(data, len, out.data());
    return out;
}

OvHash256 ov_sha256d(const uint8_t* data, size_t len)
{
    OvHash256 once = ov_sha256(data, len);
    return ov_sha256(once.data(), once.size());
}

OvHash160 ov_hash160(const uint8_t* data, size_t len)
{
    OvHash256 sha = ov_sha256(data, len);
    OvHash160 out{};
    unsigned int out_len = 0;
    // RIPEMD-160 lives in the default provider of OpenSSL 3 (Debian and our Windows build).
    EVP_Digest(sha.data(), sha.size(), out.data(), &out_len, EVP_ripemd160(), nullptr);
    return out;
}

bool ov_hmac_sha512(const uint8_t* key, size_t key_len, const uint8_t* data, size_t data_len,
                    std::array<uint8_t, 64>& out)
{
    unsigned int out_len = 0;
    if (!HMAC(EVP_sha512(), key, static_cast<int>(key_len), data, data_len, out.data(), &out_len))
        return false;
    // True only when all 64 bytes were written.
    return out_len == out.size();
}
