// How much the wallet can spend: the sum of the spendable coins of the coin caches, the figure
// kept in the held wallet and in the per-wallet balance face file (tx_hist/<file key>_face.json,
// compact {"address","sats"}) so that the header shows a figure before any refresh, and the
// softening of the figure right after a send.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>

struct OvKelvoUtxo;

// How far below "old balance minus what a send spent" a fresh figure may fall right after it.
constexpr int64_t kOvKelvoBalanceSlackSats = 8000;

// Adds the coin to sum unless it is spent, counts as an ordinal (of the address, or of any
// address when address is empty) or was counted already in either txid byte order.
// Caller holds ov_kelvo_state_lock.
void count_spendable_coin(std::unordered_set<std::string>& seen, int64_t& sum, const OvKelvoUtxo& coin,
                          const std::string& address);
// The main address's explorer balance (else its spendable coins), plus the spendable coins of
// at least 1000 sats on own house-game oracle addresses and such change coins; -1 when the main
// address has no valid entry and nothing was counted. Caller holds ov_kelvo_state_lock.
int64_t spendable_balance();
// The wallet header's figure: the cached balance of the held main address, else the face
// file's figure for the bound wallet's address, -1 when none. Takes ov_kelvo_state_lock only
// when it is free, else answers from the held-wallet snapshot. Window thread.
int64_t ov_kelvo_display_balance();
// Stores a fresh balance (cached, face file, snapshot), raised to "old minus spent" when it
// fell more than 8000 sats below that; a negative one is returned untouched and not stored.
// Caller holds ov_kelvo_state_lock.
int64_t smooth_balance(int64_t balance, int64_t spent);
// After a send: recompute, smooth, store and emit the "[OV-BALANCE]" line (only when standard
// output is no terminal). Caller holds ov_kelvo_state_lock.
void log_balance_event(int64_t spent);
// The face file of the current file key. Caller holds ov_kelvo_state_lock.
std::string balance_face_path();
// Writes the figure when it is 0 or more and a main address is held; a file that does not open
// is skipped. Caller holds ov_kelvo_state_lock.
void save_balance_face(int64_t sats);
// The face file's integer figure when it names the address, else -1. Caller holds
// ov_kelvo_state_lock.
int64_t load_balance_face(const std::string& address);
