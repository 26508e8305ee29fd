// What the 1Sat index answered for one watch address during a lots run.
#pragma once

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
};

// Fills the record: the address's unspent txos (8 s), then its BSV-20 outputs (25 s for a
// receive address, else 8 s), both asked whatever the first gave. No lock held.
void ov_kelvo_index_fetch_worker(OvKelvoIndexFetch& record, bool receive);
// One thread per record, joined in record order. Called without ov_kelvo_state_lock.
void ov_kelvo_lots_index_fetch(std::vector<OvKelvoIndexFetch>& records, const std::set<std::string>& receive);
// Feeds every unspent BSV-20 output of the answered arrays to the token amount caches and adds
// its lower-case outpoint to index_tokens; true when some array answered. Lots run thread only.
bool ov_kelvo_lots_index_tokens(const std::vector<OvKelvoIndexFetch>& records, std::set<std::string>& index_tokens);
