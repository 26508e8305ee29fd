// Bitcoin signed messages: the message digest, the compact 65-byte signature with its
// recovery id (88 base64 characters), the lenient verifier of signed texts, and base64.
// No shared state; every function may run on any thread.
#pragma once

#include "chain/hash.h"

#include <string>

// sha256d(0x18 "Bitcoin Signed Message:\n" CompactSize(len) text): what every text signer and
// verifier signs.
OvHash256 ov_kelvo_message_digest(const std::string& text);
// Base64 of the compact signature (header 31 + recovery id, r, s; low S) of the message digest
// under a 64-hex-digit private key; false (output empty) on a bad key or failure.
bool sign_message_compact(const std::string& priv_hex, const std::string& message, std::string& out_b64);
// True when the base64 signature (64 bytes r||s or 65 with a header) verifies under the hex
// public key for the message digest, sha256 or sha256d of the text. Lenient about white space,
// "=" and a 0x prefix on the key.
bool ov_verify_message_signature(const std::string& text, const std::string& pub_hex, const std::string& sig_b64);

// Standard base64 (A-Z a-z 0-9 + /) with "=" padding.
std::string ov_kelvo_base64_encode(const uint8_t* data, size_t len);
inline std::string ov_kelvo_base64_encode(const OvBytes& b) { return ov_kelvo_base64_encode(b.data(), b.size()); }
// Lenient base64: "=" and white space skipped anywhere, leftover bits dropped; false on any
// other character outside the standard alphabet.
bool ov_kelvo_base64_decode_lenient(const std::string& text, OvBytes& out);
// Strict base64 of one line (padding only at the end); empty for an empty text or anything that
// does not decode.
OvBytes ov_kelvo_base64_decode(const std::string& text);
