// secp256k1 helpers over OpenSSL's EC_GROUP/EC_POINT/BIGNUM: the shared ground of key
// derivation, signing and verification.
#pragma once

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <cstdint>
#include <memory>
#include <vector>

struct OvBnDeleter { void operator()(BIGNUM* b) const { BN_clear_free(b); } };
struct OvBnCtxDeleter { void operator()(BN_CTX* c) const { BN_CTX_free(c); } };
struct OvPointDeleter { void operator()(EC_POINT* p) const { EC_POINT_clear_free(p); } };
using OvBn = std::unique_ptr<BIGNUM, OvBnDeleter>;
using OvBnCtx = std::unique_ptr<BN_CTX, OvBnCtxDeleter>;
using OvPoint = std::unique_ptr<EC_POINT, OvPointDeleter>;

// The process-wide secp256k1 group (created once, never freed; read-only after creation).
const EC_GROUP* ov_ec_group();
// The group order n.
const BIGNUM* ov_ec_order();
// A BIGNUM read from 32 big-endian bytes (cleared on free).
OvBn ov_ec_bn_from_bytes(const uint8_t* bytes, size_t len);
// True when the 32-byte big-endian number k satisfies 0 < k < n.
bool ov_ec_priv_in_range(const uint8_t* priv32);
// Compressed public key (33 bytes) of a 32-byte private key; false when k = 0 or k >= n.
bool ov_ec_pub_from_priv(const uint8_t* priv32, uint8_t* pub33);
// Point decoded from SEC bytes (33 or 65); null when not a point of the curve.
OvPoint ov_ec_point_decode(const uint8_t* bytes, size_t len);
// SEC encoding of a point, compressed (33 bytes) or not (65); empty on failure.
std::vector<uint8_t> ov_ec_point_encode(const EC_POINT* point, bool compressed);
// pub + tweak·G as a compressed key (BIP32's public child step). Variable time: only for a
// tweak computable from public data (a parent's public key and chain code).
bool ov_ec_pub_add_tweak(const uint8_t* pub33, const uint8_t* tweak32, uint8_t* out33);
