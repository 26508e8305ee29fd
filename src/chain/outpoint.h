// Outpoint keys ("txid:vout", lower-case txid) and txid comparisons in either byte order.
#pragma once

#include <cstdint>
#include <string>

// True when the text is exactly 64 hex digits of either case.
bool ov_kelvo_is_hex64(const std::string& text);
// The in-memory outpoint key: the ASCII-lower-cased txid, ":" and the decimal index.
std::string ov_kelvo_outpoint_key(const std::string& txid, int32_t vout);
// The 32 character pairs of a 64-character txid in the other order, lower-cased (no hex
// test); "" for any other length.
std::string ov_kelvo_txid_reversed(const std::string& txid);
// True when the indexes are equal and the ids name one transaction in either byte order.
bool ov_kelvo_same_txid_vout(const std::string& txid_a, int32_t vout_a, const std::string& txid_b, int32_t vout_b);

// Ledger forms of an outpoint, as the reservation ledgers, the offer locks and the pay flow's
// excluded list name coins.
// The outpoint text (ledger key): the ASCII-lower-cased txid, "_" and the decimal index.
std::string ov_kelvo_outpoint_text(const std::string& txid, int32_t vout);
// A ledger's form of an outpoint text: ASCII-lower-cased, every ":" turned into "_"; nothing
// is checked, so a text with ":" and upper-case digits names the same coin as its normal form.
std::string ov_kelvo_utxo_key(const std::string& text);
