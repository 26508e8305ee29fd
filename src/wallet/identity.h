// The two keys of an HD wallet that stand for the user rather than for coins: the identity
// key (m/44'/236'/100'/0/0), which signs texts in the user's name, and the second identity
// key VB (m/44'/236'/102'/0/0), whose public key and address the paymail claim announces.
// Both are derived from the held mnemonic for one use and wiped after it.
#pragma once

#include "chain/hash.h"
#include "chain/keys.h"

#include <string>

constexpr OvKelvoPath OV_KELVO_IDENTITY_PATH = {OV_KELVO_HARDENED + 44, OV_KELVO_HARDENED + 236,
                                                OV_KELVO_HARDENED + 100, 0, 0};
constexpr OvKelvoPath OV_KELVO_VB_PATH = {OV_KELVO_HARDENED + 44, OV_KELVO_HARDENED + 236,
                                          OV_KELVO_HARDENED + 102, 0, 0};

// Signs the text's signed-message digest with the identity key: the identity public key (hex)
// and the signature as base64 of 64 bytes r||s with low s (88 characters). On false the error
// says why and the other two outputs are empty. Takes ov_kelvo_state_lock.
bool ov_kelvo_identity_sign(const std::string& text, std::string& pubkey, std::string& signature,
                            std::string& error);
// The VB key: public key (66 hex), private key (64 hex; the caller wipes it) and address. On
// false the error says why and the other outputs are empty. Takes ov_kelvo_state_lock.
bool ov_kelvo_vb_key(std::string& pubkey, std::string& priv, std::string& address, std::string& error);
// 64 bytes r||s (each 32 bytes big-endian, s low) of a digest under a 64-hex private key;
// false (output empty) when signing fails. No lock.
bool ov_kelvo_sign_digest_rs(const std::string& priv_hex, const uint8_t* digest32, OvBytes& rs);
