// Identity certificates: 1-satoshi "OV-Identity" "id_issue" inscriptions paid to one of the
// wallet's addresses. They are found by reading the identity oracle's recent transactions
// (the explorer's mempool history of its address, then the home server's list) rather than
// through the 1Sat index.
#pragma once

#include "inventory/lot_row.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

// Most transactions one scan reads.
constexpr size_t OV_KELVO_CERT_TXIDS = 12;

// Adds the txids (64 hex digits, lower-cased, not yet seen) of one source's "txids" or
// "result" array until the list holds 12; an element whose "tx_hash" or "txid" is not a text
// ends the answer, keeping what came before. No lock.
void ov_kelvo_collect_txids(std::set<std::string>& seen, std::vector<std::string>& list, const nlohmann::json& answer);
// One row per certificate paying one of the addresses, in the order found; its content is
// cached under the row's origin. Takes ov_kelvo_state_lock only to copy the identity key;
// every request is made without it.
void ov_kelvo_scan_identity_certs(const std::vector<std::string>& addresses, std::vector<OvKelvoOrdRow>& rows);
