// Where the held wallet may receive inscriptions and tokens, and the reading of one explorer
// transaction output as a BSV-20 token output.
#pragma once

#include "chain/hash.h"
#include "inventory/bsv20.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// Replaces the list: the own addresses, the identity and main addresses, (HD) the ordinals
// receive addresses 0..recv[5], then the addresses of visible owned entries; each once.
// Caller holds ov_kelvo_state_lock with the wallet loaded.
void ov_kelvo_watch_addresses(std::vector<std::string>& out);
// True when the output ("scriptPubKey"."hex") is a P2PKH part next to an inscription whose
// body is a BSV-20 record with an amount: gives the paid key hash, the fields and the outpoint
// text "txid_n", and caches the body under it. All outputs are reset at entry. No lock.
bool ov_kelvo_parse_vout_inscription(const nlohmann::json& output, const std::string& txid, int n,
                                     OvHash160& hash160, Bsv20Fields& fields, std::string& origin);
