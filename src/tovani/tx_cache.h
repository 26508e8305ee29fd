// Post transactions by txid, kept for the life of the process so that a reload of an
// unchanged book fetches no transaction again. An entry is only ever made from raw bytes
// that hash to its txid, and holds the outputs read from those bytes, so the cache cannot
// carry a forged or altered answer from one load to the next. Bounded: the oldest entries
// leave first. Guarded by its own mutex, which is never held across a request.
#pragma once

#include "chain/hash.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

// Most transactions the cache keeps.
constexpr size_t tovani_tx_cache_cap = 8192;

// True when the bytes are a transaction whose id (display order) is the txid (either case).
bool tovani_raw_matches_txid(const OvBytes& raw, const std::string& txid);
// The transaction JSON of raw bytes in the explorer's shape: "txid" and "vout", each output
// with "n", "valueSat" and "scriptPubKey" ("hex", and "addresses" for a P2PKH script).
// False for bytes that do not parse.
bool tovani_tx_json_from_raw(const OvBytes& raw, nlohmann::json& tx);
// The cached transaction of the txid (lower-case); false when none.
bool tovani_tx_cache_get(const std::string& txid, nlohmann::json& tx);
// Stores the transaction under the txid (lower-case), evicting the oldest beyond the cap.
void tovani_tx_cache_put(const std::string& txid, const nlohmann::json& tx);
// Whether the signature of the post in the cached transaction has verified before. The bytes
// of a cached transaction never change, so its signature need not be checked on every load;
// the author's published key still is.
bool tovani_tx_cache_signature_ok(const std::string& txid);
// Records that the cached transaction's post signature verified (nothing when not cached).
void tovani_tx_cache_note_signature(const std::string& txid);
