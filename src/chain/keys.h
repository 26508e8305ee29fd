// BIP39 mnemonic check and BIP32/BIP44 key derivation from the held mnemonic. The seed, the
// master node and recent chain-level nodes live in ov_kelvo_seed_cache (wallet/held.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// An extended private key: a 32-byte big-endian key below the group order and its chain code.
struct OvKelvoNode {
    std::array<uint8_t, 32> key{};
    std::array<uint8_t, 32> chain_code{};
};

// Five indices below m; an index of OV_KELVO_HARDENED or more is hardened.
using OvKelvoPath = std::array<uint32_t, 5>;
constexpr uint32_t OV_KELVO_HARDENED = 0x80000000u;

// True when the held mnemonic is 12 list words with a matching checksum. Caller holds
// ov_kelvo_state_lock.
bool ov_kelvo_mnemonic_valid();
// BIP32 private child derivation; the child is written only on success (it may be the parent).
// Refuses a parent key of 0 or >= n. No lock.
bool ov_kelvo_bip32_ckd_priv(const OvKelvoNode& parent, uint32_t index, OvKelvoNode& child);
// Key at the path from the held mnemonic: private key (64 hex), compressed public key (66 hex)
// and address; true only when all three were produced, otherwise all three are empty. Fills
// the seed cache. Caller holds ov_kelvo_state_lock.
bool ov_kelvo_derive(const OvKelvoPath& path, std::string& priv_hex, std::string& pub_hex,
                     std::string& address);
// ov_kelvo_derive of m/44'/236'/account'/0/index; false with empty outputs for an account above
// 5 or an empty mnemonic. Caller holds ov_kelvo_state_lock.
bool ov_kelvo_derive_account(uint32_t account, uint32_t index, std::string& priv_hex,
                             std::string& pub_hex, std::string& address);
// ov_kelvo_derive of m/44'/236'/5'/1/index whatever the account and chain given; false with
// empty outputs for an empty mnemonic. Caller holds ov_kelvo_state_lock.
bool ov_kelvo_derive_ord_change(uint32_t account, uint32_t chain, uint32_t index,
                                std::string& priv_hex, std::string& pub_hex, std::string& address);

// Wipes the seed cache (seed, master key and chain-level nodes) and clears its flags. Caller
// holds ov_kelvo_state_lock.
void ov_kelvo_seed_cache_clear();

// Building blocks of the above, also used by the tests. No lock.
// The 16 entropy bytes of a valid 12-word mnemonic (words split on space and tab, ASCII
// letters lower-cased); written only on success.
bool ov_kelvo_mnemonic_entropy(const std::string& mnemonic, std::array<uint8_t, 16>& entropy);
// BIP39 seed: PBKDF2-HMAC-SHA512 of the mnemonic's bytes as given, salt "mnemonic" plus the
// passphrase, 2048 rounds. The output is wiped on failure.
bool ov_kelvo_bip39_seed(const std::string& mnemonic, const std::string& passphrase,
                         std::array<uint8_t, 64>& seed);
// BIP32 master node of a seed (HMAC-SHA512 keyed "Bitcoin seed"); written only on success.
bool ov_kelvo_bip32_master(const uint8_t* seed, size_t len, OvKelvoNode& master);
// The three outputs of the key at the path below the given root, walking all five levels
// without any cache; same contract as ov_kelvo_derive.
bool ov_kelvo_derive_from(const OvKelvoNode& root, const OvKelvoPath& path, std::string& priv_hex,
                          std::string& pub_hex, std::string& address);
