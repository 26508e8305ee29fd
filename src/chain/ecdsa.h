// ECDSA on secp256k1: low-S DER signing of digests, public-key recovery and verification of
// raw (r, s) signatures. No shared state; every function may run on any thread.
#pragma once

#include "chain/hash.h"

#include <openssl/ec.h>

#include <cstdint>
#include <memory>
#include <string>

struct OvEcdsaSigDeleter { void operator()(ECDSA_SIG* s) const { ECDSA_SIG_free(s); } };
using OvEcdsaSig = std::unique_ptr<ECDSA_SIG, OvEcdsaSigDeleter>;

// Signature (r, s) of a 32-byte digest under a 32-byte private key, with a fresh random nonce
// and s made low (s <= n/2); null when the key is not in 1..n-1 or the library fails.
OvEcdsaSig ov_ecdsa_sign_low_s(const uint8_t* priv32, const uint8_t* digest32);
// The same signature DER-encoded (at most 71 bytes); false (output empty) on failure.
bool ov_ecdsa_sign_der(const uint8_t* priv32, const uint8_t* digest32, OvBytes& der_out);
// Low-S DER signature of a 32-byte digest under a 64-hex-digit private key; false (output
// empty) when the key is malformed or out of range, or signing fails.
bool ov_kelvo_sign_digest(const std::string& priv_hex, const uint8_t* digest32, OvBytes& der_out);
// Public key recovered from (r, s) over the digest for recovery id 0..3 (SEC 1, 4.1.6), written
// into out (a point of group); false when the id, x or the result is invalid.
bool recover_public_key(const EC_GROUP* group, const uint8_t* digest32, const BIGNUM* r, const BIGNUM* s,
                        int recid, EC_POINT* out);
// True when sig (64 bytes r||s, or 65 bytes with an ignored header byte) is a valid signature
// of the digest under pub (33 or 65 SEC bytes). DER is not accepted; high S is.
bool ov_ecdsa_verify_digest(const uint8_t* digest32, const OvBytes& sig, const OvBytes& pub);
