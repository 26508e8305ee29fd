// The receive-gap scan: the funds addresses past the receive counter that hold coins raise
// the counter, so that coins the wallet app received there count as the wallet's own.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Funds addresses probed past the counter by one scan.
constexpr uint32_t kOvKelvoGapScanWidth = 400;
// Addresses per bulk-balance request.
constexpr size_t kOvKelvoGapBatch = 20;

using OvKelvoGapItem = std::pair<int32_t, std::string>;  // funds index, address

// Raises highest to the index of every item whose address the bulk-balance answer shows with
// a confirmed or unconfirmed amount above 0; false when the body is neither an array nor an
// object with a "value" array. No network, no lock.
bool ov_kelvo_bulk_balance_answer(const std::string& body, const std::vector<OvKelvoGapItem>& items,
                                  uint32_t& highest);
// One explorer bulk-balance request for the items (20 s, 4 tries on rate limits); true for no
// items. No lock.
bool woc_bulk_balance_scan(const std::vector<OvKelvoGapItem>& items, uint32_t& highest);
// Probes the funds indexes from past recv[1] (or from where the last scan of this wallet
// stopped) to recv[1] + 400 in batches of 20, and raises recv[1] (saving the wallet) to the
// highest one holding coins. Takes ov_kelvo_gap_scan_mutex, then ov_kelvo_state_lock only to
// derive and to raise; the caller holds neither.
void scan_receive_gap();
