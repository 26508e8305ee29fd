// Emptying the held wallet: before a newly approved wallet is loaded and at disconnect,
// everything the program holds about the previous wallet goes, secrets overwritten first.
#pragma once

// Overwrites the held secrets (main key, mnemonic, seed cache, change-coin keys), empties
// the held wallet and every cache that describes its coins (in-memory spent set, coin and
// ordinal caches, change coins, gap-scan start), sets the cached balance to -1 and advances
// ov_kelvo_wallet_generation by one. Kept: the bound wallet id, the app registration, the
// file key slot, the spent-outpoint file and its time stamps, the hooks.
// Caller holds ov_kelvo_state_lock.
void ov_kelvo_wipe_held_wallet();
