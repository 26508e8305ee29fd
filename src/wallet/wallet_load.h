// Filling the held wallet from the bound wallet's file, recomputing the keys that derive from
// its mnemonic, and the connection test that the program asks before every wallet action.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>

// Highest receive counter taken from a wallet file. The key searches derive one key per index
// up to the counters while ov_kelvo_state_lock is held, so a counter written as -1 or 2^32-1
// must not turn into billions of derivations.
constexpr uint32_t OV_KELVO_RECV_MAX = 100000;

// Makes sure the bound wallet is held: true at once while the main private key and address are
// held, else reads wallets/(id)/wallet.json through its envelope and fills the held wallet
// (re-saving a plain file as "OV-REST1"). On false everything the load took in is wiped and
// nothing is held. A load that reads the file republishes the held-wallet snapshot.
// Caller holds ov_kelvo_state_lock.
bool ov_kelvo_wallet_load();
// Recomputes the main key pair and address (funds index show), the identity key and the
// ordinals receive address from the mnemonic; for a single-key wallet only whether a main
// address is held. Caller holds ov_kelvo_state_lock.
bool ov_kelvo_refresh_keys();
// True when a wallet is bound and an HD wallet loads. Takes ov_kelvo_state_lock only when it is
// free (then loads and republishes the held-wallet snapshot); else answers from the snapshot.
bool ov_kelvo_is_connected();

// A receive counter as the wallet file gives it: false unless the value is a JSON integer;
// a negative one reads as 0, one above OV_KELVO_RECV_MAX as OV_KELVO_RECV_MAX. No lock.
bool ov_kelvo_recv_counter(const nlohmann::json& value, uint32_t& counter);
