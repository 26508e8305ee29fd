// Input signing: the BIP143 digest with SIGHASH_ALL|FORKID (0x41) that Bitcoin SV uses, and the
// P2PKH unlocking script made from it. No shared state.
#pragma once

#include "chain/hash.h"
#include "chain/tx.h"

#include <string>
#include <vector>

// The three transaction-wide hashes of the digest; computed once, they serve every input.
struct OvSighashHashes {
    OvHash256 prevouts{};  // sha256d of every input's outpoint
    OvHash256 sequences{}; // sha256d of every input's sequence (all 0xffffffff)
    OvHash256 outputs{};   // sha256d of every serialised output
};

// The transaction-wide hashes of the final input and output lists; false when a txid is not
// 64 hex digits.
bool ov_kelvo_sighash_hashes(const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs,
                             OvSighashHashes& out);
// The preimage of one input's digest; script_code is the spent output's locking script.
// Empty when the input's txid is not 64 hex digits.
OvBytes ov_kelvo_sighash_preimage(const OvSighashHashes& hashes, const TxInput& input, const OvBytes& script_code);
// The digest that signs the input: sha256d of the preimage (callers check the txid first).
OvHash256 ov_kelvo_sighash_digest(const OvSighashHashes& hashes, const TxInput& input, const OvBytes& script_code);

// Signs input (part of inputs) and replaces its unlocking script by <DER sig + 0x41> <pubkey>.
// The private key (64 hex digits, in 1..n-1) must yield pub_hex (66 digits); when the input's
// locking script is empty, key_hash must be hash160 of that key and its P2PKH script is
// signed. False (input unchanged) on any mismatch or failure.
bool ov_kelvo_sign_input(TxInput& input, const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs,
                         const OvHash160& key_hash, const std::string& priv_hex, const std::string& pub_hex);
// Same as ov_kelvo_sign_input with the hashes already computed for these inputs and outputs
// (for signing many inputs of one transaction).
bool ov_kelvo_sign_input_hashed(TxInput& input, const OvSighashHashes& hashes, const OvHash160& key_hash,
                                const std::string& priv_hex, const std::string& pub_hex);
