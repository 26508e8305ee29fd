// Hash functions of the chain layer, all through OpenSSL libcrypto.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using OvBytes = std::vector<uint8_t>;
using OvHash256 = std::array<uint8_t, 32>;
using OvHash160 = std::array<uint8_t, 20>;

// SHA-256 of the bytes.
OvHash256 ov_sha256(const uint8_t* data, size_t len);
// SHA-256 applied twice (txids, checksums, sighash digests).
OvHash256 ov_sha256d(const uint8_t* data, size_t len);
// RIPEMD-160 of SHA-256 of the bytes (key hashes).
OvHash160 ov_hash160(const uint8_t* data, size_t len);
// HMAC-SHA512 of the data under the key; false when the library call fails.
bool ov_hmac_sha512(const uint8_t* key, size_t key_len, const uint8_t* data, size_t data_len,
                    std::array<uint8_t, 64>& out);

inline OvHash256 ov_sha256(const OvBytes& b) { return ov_sha256(b.data(), b.size()); }
inline OvHash256 ov_sha256d(const OvBytes& b) { return ov_sha256d(b.data(), b.size()); }
inline OvHash160 ov_hash160(const OvBytes& b) { return ov_hash160(b.data(), b.size()); }
