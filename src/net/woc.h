// WhatsOnChain client: the unspent coins of an address from its three listings (merged,
// de-duplicated in either txid byte order, optionally without the coins that unconfirmed
// transactions spend) and the probes that tell whether the network knows a transaction.
// Keeps no state; every function may run on many threads at once, no lock held.
#pragma once

#include "chain/utxo.h"

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <unordered_set>
#include <vector>

// Appends the coins of a listing (an array, or an object with a "result" array); false when
// the document is neither.
bool ov_kelvo_woc_parse_utxos(const nlohmann::json& doc, std::vector<OvKelvoUtxo>& coins);
// The answer readers below turn one answer body into data; no network.
// Txids (64 hex digits, at most 1000, in order) of an /unconfirmed/history answer.
std::vector<std::string> ov_kelvo_woc_history_txids(const std::string& body);
// Adds the outpoint keys (both txid byte orders) that the transactions of a POST /txs answer
// (an array, or an object with a "txs" array) spend; false when it holds no transaction.
bool ov_kelvo_woc_txs_inputs(const std::string& body, std::unordered_set<std::string>& spent);
// The same for the one transaction of a /tx/{txid} answer.
void ov_kelvo_woc_tx_inputs(const std::string& body, std::unordered_set<std::string>& spent);
// True when a /tx/{txid}/hex answer is raw hex that hashes to the txid.
bool ov_kelvo_woc_hex_names_txid(const std::string& body, const std::string& txid);
// True when a /tx/{txid} answer is a JSON object whose "txid" is the txid (any case).
bool ov_kelvo_woc_json_names_txid(const std::string& body, const std::string& txid);

// Fetches one listing URL (10 s) and appends its coins; false with the error text on failure.
bool ov_kelvo_woc_fetch_utxos(const std::string& url, std::vector<OvKelvoUtxo>& coins, std::string& error);
// Pages through /unspent/all (at most 40 pages); true when at least one page was read.
// *complete (when given) is true only when the paging ended on a page without a next token.
bool ov_kelvo_woc_unspent_all(const std::string& address, std::vector<OvKelvoUtxo>& coins, std::string& error,
                              bool* complete = nullptr);
// The coins of a P2PKH address (list replaced), largest first, each outpoint once; true when
// any listing answered. *complete is true when /unspent/all paged to its end or /unspent answered.
bool ov_kelvo_woc_address_utxos(const std::string& address, std::vector<OvKelvoUtxo>& coins, std::string& error,
                                bool drop_mempool_spends, bool* complete = nullptr);
// Removes the coins that an unconfirmed transaction of the address spends (either byte order).
void ov_kelvo_woc_drop_mempool_spent(const std::string& address, std::vector<OvKelvoUtxo>& coins);
// True when WhatsOnChain serves the transaction: raw hex that hashes to the txid, or JSON
// whose "txid" is the txid (25 s per request).
bool ov_kelvo_woc_tx_known(const std::string& txid);
// 0 known, 1 not found (404 or a malformed txid), 2 undecided (12 s per request).
int ov_kelvo_woc_tx_status(const std::string& txid);
// One 2-second probe of the raw hex; true when it hashes to the txid.
bool ov_kelvo_woc_tx_quick(const std::string& txid);
