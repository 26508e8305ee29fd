// What the 1Sat index answered for one watch address during a lots run.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

// One per watch address, made in watch-address order before the fetch threads start; each
// thread writes only its own record.
struct OvKelvoIndexFetch {
    std::string address;
    std::string txos_body;                            // raw unspent-txos answer, parsed at assembly
    nlohmann::json tokens = nlohmann::json::array();  // the BSV-20 answer; empty until answered
    bool txos_ok = false;                             // the unspent-txos request succeeded
    bool tokens_ok = false;                           // the BSV-20 request answered with an array
    bool txos_complete = false;                       // the txo listing was read to its last page
    bool tokens_complete = false;                     // the BSV-20 listing was read to its last page
};

// Page size and most pages read of an address's txo listing.
constexpr int OV_KELVO_TXO_PAGE = 100;
constexpr int OV_KELVO_TXO_PAGES = 100;
// Workers of the index fetch.
constexpr uint32_t OV_KELVO_INDEX_WORKERS = 8;

// Fills the record: the address's unspent txos page by page into one array (8 s a page), then
// its BSV-20 outputs (25 s for a receive address, else 8 s), both asked whatever the first
// gave; an address that does not decode is not asked. No lock held.
void ov_kelvo_index_fetch_worker(OvKelvoIndexFetch& record, bool receive);
// Every record on at most 8 workers, so that a wallet with hundreds of receive addresses does
// not start hundreds of threads; returns when all are done. Called without ov_kelvo_state_lock.
void ov_kelvo_lots_index_fetch(std::vector<OvKelvoIndexFetch>& records, const std::set<std::string>& receive);
// Feeds every unspent BSV-20 output of the answered arrays to the token amount caches and adds
// its lower-case outpoint to index_tokens; true when some array answered. Lots run thread only.
bool ov_kelvo_lots_index_tokens(const std::vector<OvKelvoIndexFetch>& records, std::set<std::string>& index_tokens);
