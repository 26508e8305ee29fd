// Outpoints: a coin named by the id of the transaction that made it and the index of the
// output. Every form below is made, read and compared here and nowhere else.
//
// Transaction ids: services print them in either byte order and letter case, and our own
// records hold ids from several services, so ids are compared ignoring ASCII case and in
// either byte order (the 32 character pairs of a 64-character id taken last to first).
// "Hex64" means exactly 64 characters, each 0-9, a-f or A-F.
//
// The pair (txid, vout): the id as its source wrote it (case and byte order kept), the index
// a signed 32-bit integer. Two pairs name one coin when ov_kelvo_same_txid_vout says so.
//
// Outpoint key "txid:vout" (memory, and the spent-outpoint file, which stores keys as they
// stand): the id ASCII-lower-cased and otherwise unchecked, ":", the index in decimal (a
// negative index keeps its minus sign). Keys are made, never parsed back; a set of keys is
// asked in either byte order with ov_kelvo_keys_hold_outpoint.
//
// Outpoint text "txid_vout" (files, ledgers, posts, index paths): written as the lower-cased
// id, "_" and the decimal index. Read by ov_kelvo_parse_outpoint: a hex64 id of either case
// (case kept), alone (index 0) or followed by "_" and one or more ASCII digits (leading zeros
// allowed; no sign, no space, nothing after them) with a value of at most 2^31-1; ":" is
// not accepted. Ledgers normalise the texts they are given with ov_kelvo_utxo_key, which
// lower-cases and turns ":" into "_" but checks nothing.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// True when the text is exactly 64 hex digits of either case.
bool ov_kelvo_is_hex64(const std::string& text);
// The 32 character pairs of a 64-character txid in the other order, lower-cased (no hex
// test); "" for any other length.
std::string ov_kelvo_txid_reversed(const std::string& txid);
// True when the indexes are equal and the ids name one transaction in either byte order.
bool ov_kelvo_same_txid_vout(const std::string& txid_a, int32_t vout_a, const std::string& txid_b, int32_t vout_b);

// The in-memory outpoint key: the ASCII-lower-cased txid, ":" and the decimal index.
std::string ov_kelvo_outpoint_key(const std::string& txid, int32_t vout);
// The outpoint's key, then (for a 64-character txid) its key under the reversed txid.
std::vector<std::string> ov_kelvo_outpoint_keys(const std::string& txid, int32_t vout);
// True when the set holds the outpoint's key in either txid byte order.
bool ov_kelvo_keys_hold_outpoint(const std::unordered_set<std::string>& keys, const std::string& txid, int32_t vout);

// The outpoint text (ledger key): the ASCII-lower-cased txid, "_" and the decimal index.
std::string ov_kelvo_outpoint_text(const std::string& txid, int32_t vout);
// True when the text is longer than 65 characters, starts with a hex64 txid and has "_" at
// position 64: the shape of an outpoint text with an index, whatever the index holds.
bool ov_kelvo_has_outpoint_head(const std::string& text);
// "txid" (vout 0) or "txid_N" (rules above); the txid keeps its case. False for anything
// else; txid is set once its 64 digits are checked, vout stays 0 on false.
bool ov_kelvo_parse_outpoint(const std::string& text, std::string& txid, int32_t& vout);
// A ledger's form of an outpoint text: ASCII-lower-cased, every ":" turned into "_"; nothing
// is checked, so a text with ":" and upper-case digits names the same coin as its normal form.
std::string ov_kelvo_utxo_key(const std::string& text);
