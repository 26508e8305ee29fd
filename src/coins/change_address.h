// Where a payment's change goes: the main address, unless that is a house arcade-game oracle,
// whose incoming coins the games read as plays; then the first funds address that is not one.
#pragma once

#include "chain/hash.h"

#include <string>

// The key hash that receives change. False with "kelvo address decode failed." when the main
// address does not decode, or "change would land on a house oracle." when it is an oracle and
// no funds address m/44'/236'/1'/0/0..recv[1] (HD) escapes the oracles. Caller holds
// ov_kelvo_state_lock.
bool choose_change_address(OvHash160& change_key_hash, std::string& error);
