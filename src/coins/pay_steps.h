// The pay flow's bookkeeping steps around a broadcast: marking a refused attempt's inputs
// spent, making every coin-cache entry stale, and the late-success step that turns a
// transaction WhatsOnChain already knows into the payment's success. Every function runs with
// ov_kelvo_state_lock held by the caller; the late-success check asks WhatsOnChain with it held.
#pragma once

#include "chain/hash.h"
#include "chain/tx.h"

#include <cstdint>
#include <string>
#include <vector>

// How far back a stale-made coin-cache entry is stamped, so that the next refresh fetches it.
constexpr int64_t kOvPayStaleBackNs = 30'000'000'000;

// What one payment remembers of its last broadcast, for the late-success step. Holds the
// inputs' keys; the destructor wipes them on every path out of the payment.
struct OvPayKept {
    std::string txid;               // empty until a transaction was handed to the broadcast chain
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    OvHash160 change_key_hash{};
    OvPayKept() = default;
    OvPayKept(const OvPayKept&) = delete;
    OvPayKept& operator=(const OvPayKept&) = delete;
    ~OvPayKept() { ov_kelvo_tx_inputs_wipe_keys(inputs); }
};

// Replaces the kept transaction (the old copies' keys wiped first).
void ov_kelvo_pay_keep(OvPayKept& kept, const std::string& txid, const std::vector<TxInput>& inputs,
                       const std::vector<TxOutput>& outputs, const OvHash160& change_key_hash);
// Sets every coin-cache entry's fetch time 30 s before now on the steady clock.
void ov_kelvo_make_caches_stale();
// Marks each input spent, drops spent coins from the coin cache and makes every entry stale.
void mark_inputs_spent(const std::vector<TxInput>& inputs);
// When the kept txid is 64 hex digits: makes it the last sent txid, records the kept inputs
// and outputs under it and returns "success: " + txid; otherwise "".
std::string finish_send_success(const OvPayKept& kept);
// finish_send_success when WhatsOnChain serves the kept transaction; "" otherwise.
std::string ov_kelvo_pay_late_success(const OvPayKept& kept);
