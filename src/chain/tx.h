// Raw transactions: the input and output records, the little-endian, CompactSize and push
// writers, the version-1 serialiser (with a size-estimate mode for fees) and the parsers.
// No shared state; callers serialise access to the vectors they own.
#pragma once

#include "chain/hash.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One input, or a spendable coin with the keys that spend it. Plain value: copy and move are
// the implicit ones, so callers wipe priv_hex (ov_kelvo_tx_inputs_wipe_keys) when done.
struct TxInput {
    std::string txid;          // funding txid, 64 hex digits, display order
    int32_t vout = 0;
    int64_t satoshis = 0;      // value of the spent output (signed over)
    int32_t height = -1;       // 0 unconfirmed, -1 not given
    OvBytes unlocking_script;  // scriptSig; written by signing or read by the parser
    OvBytes locking_script;    // spent output's script; empty means P2PKH of key_hash
    std::string priv_hex;      // 64 hex digits
    std::string pub_hex;       // 66 hex digits, compressed
    OvHash160 key_hash{};      // hash160 of the public key
};

// One output.
struct TxOutput {
    int64_t satoshis = 0;
    OvBytes locking_script;
};

// Appends v as 4 bytes, least significant first.
void ov_kelvo_put_u32le(OvBytes& out, uint32_t v);
// Appends v as 8 bytes, least significant first.
void ov_kelvo_put_u64le(OvBytes& out, uint64_t v);
// Appends v as a CompactSize (1, 3, 5 or 9 bytes).
void ov_kelvo_put_varint(OvBytes& out, uint64_t v);
// Appends a script push of data (direct, OP_PUSHDATA1/2/4 by length; never OP_1..OP_16).
void ov_kelvo_put_pushdata(OvBytes& out, const uint8_t* data, size_t len);
inline void ov_kelvo_put_pushdata(OvBytes& out, const OvBytes& data)
{
    ov_kelvo_put_pushdata(out, data.data(), data.size());
}

// Raw version-1 transaction (sequences all 0xffffffff, lock time 0); in estimate mode every
// unlocking script counts as a 107-byte P2PKH one. Empty when a txid is not 64 hex digits.
OvBytes ov_kelvo_serialize_tx(const std::vector<TxInput>& inputs, const std::vector<TxOutput>& outputs,
                              bool estimate);
// Reads one CompactSize at pos and advances pos past it; false when it runs past the end.
bool ov_kelvo_read_varint(const OvBytes& data, size_t& pos, uint64_t& value);
// Value and locking script of output n of a raw transaction; true only when the script is not
// empty. Both outputs are reset first and stay reset on false.
bool ov_kelvo_tx_output(const OvBytes& raw, int32_t n, int64_t& value, OvBytes& script);
// Inputs (txid, vout, unlocking script; satoshis 0, height -1) and outputs of a raw
// transaction; true when both lists are non-empty. Counts must be 1..500. Lock time not read.
bool ov_kelvo_parse_tx(const OvBytes& raw, std::vector<TxInput>& inputs, std::vector<TxOutput>& outputs);
// The outpoints (txid, vout) the inputs spend, in order.
std::vector<std::pair<std::string, int32_t>> ov_kelvo_tx_input_outpoints(const std::vector<TxInput>& inputs);
// Wipes the private keys that the inputs carry.
void ov_kelvo_tx_inputs_wipe_keys(std::vector<TxInput>& inputs);
