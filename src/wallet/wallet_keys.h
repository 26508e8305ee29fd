// The held wallet's addresses and keys as the rest of the program asks for them: the main
// address and public key, the ordinals receive address and its key hash, and the searches for
// the key pair behind a key hash or an address. Index loops run up to the receive counters,
// which the load caps at OV_KELVO_RECV_MAX.
#pragma once

#include "chain/hash.h"
#include "chain/tx.h"

#include <string>
#include <vector>

// The main address, "" when no wallet loads. Takes ov_kelvo_state_lock.
std::string ov_kelvo_wallet_address();
// The identity public key of an HD wallet, the main public key of a single-key wallet, "" when
// no wallet loads. Takes ov_kelvo_state_lock only when it is free, else answers from the
// held-wallet snapshot.
std::string ov_kelvo_wallet_pubkey();
// The ordinals receive address m/44'/236'/5'/0/recv[5] of a loaded HD wallet, else "". Takes
// ov_kelvo_state_lock.
std::string ov_kelvo_ordinals_address();
// The same address from the held wallet without loading it. Caller holds ov_kelvo_state_lock.
std::string ov_kelvo_ordinals_address_unlocked();
// The 20-byte key hash of the ordinals receive address; false with "need an HD Kelvo wallet.",
// "could not derive the ordinals address." or "ordinals address decode failed." (the error is
// untouched on success). Caller holds ov_kelvo_state_lock.
bool ov_kelvo_ordinals_key_hash(OvHash160& key_hash, std::string& error);
// Private and public key (hex) of the own key with this hash: the ordinals receive keys 0..recv[5],
// the identity key, the funds keys 0..recv[1] (HD wallets), then the main key. Outputs untouched
// on false. Caller holds ov_kelvo_state_lock.
bool ov_kelvo_key_for_hash160(const OvHash160& key_hash, std::string& priv, std::string& pub);
// Keys of an own address: HD accounts 0..5 up to their counters, then the identity key; a
// single-key wallet's main address. key_hash gets the decoded address even when no key is
// found; nothing is written when it does not decode. Caller holds ov_kelvo_state_lock.
bool find_key_for_address(const std::string& address, std::string& priv, std::string& pub, OvHash160& key_hash);
// True when the hash is the extra one (when given), an input's key hash, the main address's, or
// (HD) a funds key's 0..recv[1] or the identity address's. Caller holds ov_kelvo_state_lock.
bool is_own_key_hash(const OvHash160& key_hash, const std::vector<TxInput>& inputs, const OvHash160* extra);
// The own address of the hash: main, (HD) funds 0..recv[1], identity, then any coin-cache
// address that decodes to it; "" when none. Caller holds ov_kelvo_state_lock.
std::string address_for_key_hash(const OvHash160& key_hash);
