// Emptying the held wallet: before a newly approved wallet is loaded and at disconnect,
// everything the program holds about the previous wallet goes, secrets overwritten first; a
// load empties what it fills before it starts and after it fails.
#pragma once

// Overwrites the held secrets (main key, mnemonic, seed cache, change-coin keys), empties
// the held wallet and every cache that describes its coins (in-memory spent set, coin and
// ordinal caches, change coins, gap-scan start), sets the cached balance to -1 and advances
// ov_kelvo_wallet_generation by one. Kept: the bound wallet id, the app registration, the
// file key slot, the spent-outpoint file and its time stamps, the hooks.
// Caller holds ov_kelvo_state_lock.
void ov_kelvo_wipe_held_wallet();
// Empties what a wallet file's load fills, the mnemonic and seed cache overwritten first:
// kind and backup flags, identity key, paymail alias, avatar, owned ordinals, contacts and
// receive counters. Kept: the main key pair and address, the show index, the cached balance,
// the coin caches and the bound id. Caller holds ov_kelvo_state_lock.
void ov_kelvo_clear_wallet_content();
// Empties all that a load takes in: the main key pair (private key overwritten) and address,
// the wallet content above and the show index. Kept: the cached balance, the coin caches and
// the bound id. Caller holds ov_kelvo_state_lock.
void ov_kelvo_clear_loaded_wallet();
