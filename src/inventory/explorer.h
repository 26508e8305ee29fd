// The explorer caches shared by the inventory's workers and the trade code: transactions in
// the explorer's JSON, and the spent state of outputs. One plain mutex guards them, held only
// while a map is read or written, never across a request.
//
// A transaction outlives the current lots run only when the explorer reports it confirmed and
// its raw bytes (/tx/{txid}/hex) hash to the txid and carry the outputs its JSON shows; any
// other answer serves until ov_kelvo_clear_chain_caches, which every lots run calls first.
#pragma once

#include <nlohmann/json.hpp>

#include <mutex>
#include <string>

// Guards the transaction, spent-status and spender caches.
extern std::mutex ov_kelvo_chain_cache_lock;

// Spent states of one output, the same for every caller; only OV_SPENT counts as spent.
enum OvKelvoSpentStatus : int {
    OV_SPENT = 0,      // the explorer named a spending transaction (cached until the next run)
    OV_NO_SPENDER = 1, // answered without a usable spender
    OV_UNDECIDED = 2,  // the request failed, or the refusal could not be judged
    OV_TX_UNKNOWN = 3, // refused while the explorer does not know the transaction (cached)
};

// True with the transaction's JSON object (from the cache, or /tx/{txid}); false for a txid
// that is not 64 hex digits, a failed request or an answer that is not an object (out then
// untouched, nothing cached). Any thread.
bool ov_kelvo_fetch_tx_json(const std::string& txid, nlohmann::json& out);
// Spent state of txid:vout, with the spending txid for OV_SPENT (spender emptied first). No
// request for a txid that is not 64 hex digits or a negative vout (OV_UNDECIDED). Any thread.
int ov_kelvo_spent_status(const std::string& txid, int vout, std::string& spender);
// Forgets the spent states and the transactions that were not verified; lots run start.
void ov_kelvo_clear_chain_caches();
