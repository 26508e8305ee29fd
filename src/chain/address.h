// Public keys, key hashes and P2PKH addresses (Base58Check, version byte 0x00).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Address of a 20-byte key hash.
std::string ov_kelvo_address_from_hash160(const std::array<uint8_t, 20>& hash160);
// Compressed public key (66 hex digits) of a 64-digit private key; false (output empty) when
// the key is not 32 bytes or not in 1..n-1.
bool ov_kelvo_pub_from_priv(const std::string& priv_hex, std::string& pub_hex);
// Address of a compressed public key given as hex; "" unless it decodes to 33 bytes.
std::string ov_kelvo_address_from_pub(const std::string& pub_hex);
// The 25-byte P2PKH locking script of a key hash.
std::vector<uint8_t> ov_kelvo_p2pkh_script(const std::array<uint8_t, 20>& hash160);
// Key hash of a P2PKH address; the output is written only on success.
bool ov_kelvo_address_decode(const std::string& address, std::array<uint8_t, 20>& hash160);
// 66-digit compressed hex of a public key given in either SEC form; "" when malformed.
std::string ov_pubkey_compressed_hex(const std::vector<uint8_t>& pubkey);
