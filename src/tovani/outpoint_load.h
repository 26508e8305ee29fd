// Loading a coin this wallet does not own: the seller's lot when the buyer builds an offer, and
// each input of an offer when the seller completes it. Its value and locking script go into the
// signature digests, and its inscription tells a token lot from a picture. Also the cleaner for
// offer hex texts pasted or posted by people and services.
#pragma once

#include "chain/hash.h"
#include "chain/tx.h"

#include <cstdint>
#include <string>
#include <vector>

// What an ordinal output's locking script holds: the key hash of its P2PKH part and the
// inscription envelope's fields (all empty when it carries none).
struct TovaniOrdScript {
    OvHash160 key_hash{};
    std::string content_type;
    OvBytes content;
    std::string metadata;
};

// Reads a locking script as a 1Sat ordinal output: a P2PKH followed by an envelope, an envelope
// followed by a P2PKH (anything may follow that), or a bare 25-byte P2PKH. False for any other
// shape. No shared state.
bool tovani_read_ord_script(const OvBytes& script, TovaniOrdScript& out);

// Loads txid:vout from the explorer: JSON answer first, raw /hex when that gives nothing usable.
// The input keeps the txid as given, height -1, no keys, the output's value, script and key
// hash. On false the error is "bad outpoint." or "could not load that outpoint from the chain
// yet. Wait a few seconds." (callers prefix "error: "). Up to two requests of 25 s; no lock,
// no shared state.
bool ov_kelvo_load_outpoint(const std::string& txid, int32_t vout, TxInput& input, std::string& content_type,
                            OvBytes& content, std::string& metadata, std::string& error);

// The text's hex digits in order, lower-cased; every other byte is dropped.
std::string ov_kelvo_hex_only(const std::string& text);
