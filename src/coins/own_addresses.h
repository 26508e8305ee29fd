// The wallet's own addresses, the ones its coins may sit at, and the test for the house
// arcade games' oracle addresses (a payment never sends its change there).
#pragma once

#include <string>
#include <vector>

// Funds addresses 0..recv[1] then the identity address (HD), or the main address (single key),
// then the house-game oracle addresses the wallet holds keys for (each row's third, first,
// second); each address once, first occurrence kept. No network. Caller holds
// ov_kelvo_state_lock.
void ov_kelvo_own_addresses(std::vector<std::string>& out);
// True when the address is not empty and is the first or the third oracle address of a house
// game (the second is never compared). No lock.
bool ov_kelvo_is_house_oracle(const std::string& address);
