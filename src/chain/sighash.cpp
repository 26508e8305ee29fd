/*
 * Computes the BIP143-style signature digest for one input and turns it into a P2PKH unlocking
 * script. ov_kelvo_sighash_hashes hashes all outpoints, sequences and outputs once;
 * ov_kelvo_sighash_preimage combines those with one input's outpoint, script code and amount;
 * ov_kelvo_sign_input_hashed checks the key material, hashes the preimage and writes signature and
 * public key into the input. Each input is given sequence 0xffffffff, with version 1 and locktime
 * 0, the same values ov_kelvo_serialize_tx writes.
 */
#include "chain/sighash.h"

#include "base/secure.h"
#include "chain/address.h"
#include "chain/ec.h"
#include "chain/ecdsa.h"
#include "chain/hex.h"

#include <algorithm>

namespace {

constexpr uint32_t kSighashAllForkId = 0x41;
constexpr uint32_t kSequenceFinal = 0xffffffffU;

// The txid's bytes in wire order; false unless it is 64 hex digits.
bool put_outpoint(OvBytes& out, const TxInput& input)
{
    // Decoding and reversing turns the displayed id into wire order; anything that does not decode
    // to exactly 32 bytes is refused.
    OvBytes txid = ov_kelvo_hex_decode(input.txid);
    if (txid.size() != 32) return false;
    out.insert(out.end(), txid.rbegin(), txid.rend());
    ov_kelvo_put_u32le(out, static_cast<uint32_t>(input.vout));
    return true;
}

} // namespace

bool ov_kelvo_sighash_hashes(const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs,
                             OvSighashHashes& out)
{
    OvBytes prevouts, sequences, outs;
    for (const TxInput& in : inputs) {
        // One bad txid anywhere fails the whole set, since every input's digest covers all
        // outpoints.
        if (!put_outpoint(prevouts, in)) return false;
        ov_kelvo_put_u32le(sequences, kSequenceFinal);
    }
    for (const TxOutput& o : outputs) {
        ov_kelvo_put_u64le(outs, static_cast<uint64_t>(o.satoshis));
        ov_kelvo_put_varint(outs, o.locking_script.size());
        outs.insert(outs.end(), o.locking_script.begin(), o.locking_script.end());
    }
    out.prevouts = ov_sha256d(prevouts);
    out.sequences = ov_sha256d(sequences);
    out.outputs = ov_sha256d(outs);
    return true;
}

OvBytes ov_kelvo_sighash_preimage(const OvSighashHashes& hashes, const TxInput& input, const OvBytes& script_code)
{
    OvBytes pre;
    // Field order: version, prevouts hash, sequences hash, this outpoint, script code with its
    // length, spent amount, this input's sequence, outputs hash, locktime, sighash type; changing
    // it changes every signature.
    ov_kelvo_put_u32le(pre, 1);
    pre.insert(pre.end(), hashes.prevouts.begin(), hashes.prevouts.end());
    pre.insert(pre.end(), hashes.sequences.begin(), hashes.sequences.end());
    if (!put_outpoint(pre, input)) return {};
    ov_kelvo_put_varint(pre, script_code.size());
    pre.insert(pre.end(), script_code.begin(), script_code.end());
    ov_kelvo_put_u64le(pre, static_cast<uint64_t>(input.satoshis));
    ov_kelvo_put_u32le(pre, kSequenceFinal);
    pre.insert(pre.end(), hashes.outputs.begin(), hashes.outputs.end());
    ov_kelvo_put_u32le(pre, 0);
    ov_kelvo_put_u32le(pre, kSighashAllForkId);
    return pre;
}

OvHash256 ov_kelvo_sighash_digest(const OvSighashHashes& hashes, const TxInput& input, const OvBytes& script_code)
{
    return ov_sha256d(ov_kelvo_sighash_preimage(hashes, input, script_code));
}

bool ov_kelvo_sign_input_hashed(TxInput& input, const OvSighashHashes& hashes, const OvHash160& key_hash,
                                const std::string& priv_hex, const std::string& pub_hex)
{
    OvBytes priv = ov_kelvo_hex_decode(priv_hex);
    OvWipeBytes wipe{{&priv}};
    // The input's txid is tested here as well so the digest is never taken over the empty preimage
    // a bad txid produces.
    if (priv.size() != 32 || ov_kelvo_hex_decode(input.txid).size() != 32) return false;
    OvBytes pub(33);
    if (!ov_ec_pub_from_priv(priv.data(), pub.data())) return false;
    // A caller that pairs a key with the wrong public key or key hash would otherwise produce a
    // script that can never unlock the coin; refuse it here instead of at broadcast.
    if (ov_kelvo_hex_decode(pub_hex) != pub) return false;
    // A non-empty locking script is signed as it stands and key_hash is not consulted; an empty
    // one is replaced by the P2PKH script of key_hash once the key's hash160 matches.
    OvBytes script_code = input.locking_script;
    if (script_code.empty()) {
        if (ov_hash160(pub) != key_hash) return false;
        script_code = ov_kelvo_p2pkh_script(key_hash);
    }
    OvHash256 digest = ov_kelvo_sighash_digest(hashes, input, script_code);
    OvBytes sig;
    if (!ov_ecdsa_sign_der(priv.data(), digest.data(), sig)) return false;
    // The sighash type byte follows the DER signature, so a 71-byte DER signature becomes a
    // 72-byte push.
    sig.push_back(static_cast<uint8_t>(kSighashAllForkId));
    OvBytes script;
    ov_kelvo_put_pushdata(script, sig);
    ov_kelvo_put_pushdata(script, pub);
    // The unlocking script is replaced only after every step succeeds, so any false return leaves
    // the input unchanged.
    input.unlocking_script = std::move(script);
    return true;
}

bool ov_kelvo_sign_input(TxInput& input, const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs,
                         const OvHash160& key_hash, const std::string& priv_hex, const std::string& pub_hex)
{
    OvSighashHashes hashes;
    if (!ov_kelvo_sighash_hashes(inputs, outputs, hashes)) return false;
    return ov_kelvo_sign_input_hashed(input, hashes, key_hash, priv_hex, pub_hex);
}
