// What the change coins ask the chain services about one transaction: its raw bytes, proven
// by their hash, and whether the network has dropped it. Requests run on the caller's thread;
// the change-coin callers hold ov_kelvo_state_lock across them. No shared state.
#pragma once

#include "chain/hash.h"

#include <string>

// The transaction's bytes from WhatsOnChain's hex copy (25 s); true only when their double
// SHA-256, reversed, is the txid. False with an error text otherwise.
bool ov_kelvo_fetch_tx_verified(const std::string& txid, OvBytes& raw, std::string& error);
// ARC's status of the txid (12 s): 0 known, 1 not found (HTTP 404 or a malformed txid),
// 2 undecided (no answer either way).
int ov_kelvo_arc_tx_status(const std::string& txid);
// True only when WhatsOnChain and ARC both answer not found: a send the network dropped.
bool ov_kelvo_tx_dropped(const std::string& txid);
