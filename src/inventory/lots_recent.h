// Token lots a lots run finds beside the 1Sat index: BSV-20 outputs paid to a watch address in
// its recent explorer history, and, when the index gave no token answer at all, the wallet's
// known tokens traced through their spends to the outputs that now pay the wallet.
#pragma once

#include "base/held.h"
#include "inventory/lots_fetch.h"
#include "inventory/snapshot.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

// Most txids read from one address's recent history.
constexpr int OV_KELVO_RECENT_TXIDS = 24;

// Where a token trace may start: the tokens the wallet has met, the outpoints of each that
// the run's lot list holds, and the tokens the user hid.
struct OvKelvoTokenStarts {
    std::vector<std::string> keys;                               // unique, in the order met
    std::map<std::string, std::vector<std::string>> outpoints;  // key -> lot-list outpoints
    std::set<std::string> hidden;                                // keys whose owned lots are all hidden
};

// Token keys from the owned origins, the lot list's origins and the snapshot's token ids, in
// that order (cached content only, no request); the lot list's outpoints per token; the hidden
// keys. Caller holds ov_kelvo_state_lock.
void ov_kelvo_lots_token_starts(const std::vector<LocalOrd>& lots, const OrdSnapshot& snapshot,
                                OvKelvoTokenStarts& starts);
// The run's token keys still standing once its content fetch has filled the cache: a key
// whose content now shows a picture or other non-token drops out, so the snapshot a first run
// saves is the one a second run would. Order kept. Cached content only, no request.
std::vector<std::string> ov_kelvo_lots_settled_token_keys(const std::vector<std::string>& keys);
// The HD ordinals receive addresses m/44'/236'/5'/0/0..recv[5], each once; empty for a
// single-key wallet. Private keys are wiped as they come. Caller holds ov_kelvo_state_lock.
std::vector<std::string> ov_kelvo_lots_receive_addresses();

// The BSV-20 outputs paying one of addresses in the recent history (at most 24 txids) of
// addresses[index]. Stops, giving nothing, once the wallet generation differs from the sample.
// No lock held; writes only out.
void ov_kelvo_recent_ords_worker(const std::vector<std::string>& addresses, size_t index, uint32_t generation,
                                 std::vector<LocalOrd>& out);
// Runs the worker for every address on 6 workers and appends all findings to lots. Called
// without ov_kelvo_state_lock.
void ov_kelvo_ingest_woc_recent_ords(const std::vector<std::string>& addresses, std::vector<LocalOrd>& lots,
                                     uint32_t generation);

// Whether the index answered for a receive address (for any address when receive is empty).
bool ov_kelvo_lots_receive_answered(const std::vector<OvKelvoIndexFetch>& fetches,
                                    const std::set<std::string>& receive);
// Traces one token key: from each of its lot-list outpoints, else (unless hidden) from the key
// itself following its token id. No lock held; writes only out.
void ov_kelvo_trace_tokens_worker(const OvKelvoTokenStarts& starts, size_t index,
                                  const std::vector<std::string>& addresses, uint32_t generation,
                                  std::vector<LocalOrd>& out);
// Traces every token key on 4 workers and appends what they found to lots. Called without
// ov_kelvo_state_lock.
void ov_kelvo_lots_trace_tokens(const OvKelvoTokenStarts& starts, const std::vector<std::string>& addresses,
                                uint32_t generation, std::vector<LocalOrd>& lots);
