// Keeping the coin cache of the wallet's own addresses current: the sync that refetches the
// addresses whose entries are not fresh while ov_kelvo_state_lock is released, the merge of
// the fetched items into the coin, ordinal, spent and change-coin state, and the forced
// refresh from the 1Sat index that the pay flow runs when the explorer's lists give nothing.
#pragma once

#include "coins/refresh_item.h"

#include <mutex>
#include <string>
#include <vector>

// Writes the items into the caches, in order: change coins read from their file first; a
// listed item unmarks its coins (outside their grace) and, when complete, prunes its address's
// change coins; spent coins are left out of the stored list; the ordinal set is stored when it
// was fetched, otherwise an existing set of the address stays and the incomplete mark is armed.
// Caller holds ov_kelvo_state_lock.
void merge_refresh_items(std::vector<RefreshItem>& items);
// Refetches every own address whose coin entry is not fresh, releasing the lock object's one
// hold for the fetch (it owns the lock on entry and on return). False with "no wallet", with
// "wallet changed." (another wallet, file key or generation after the fetch: nothing merged),
// or with "could not reach the chain service: " and the first fetch error when no address was
// fetched. True otherwise (also when nothing was stale), the first fetch error, if any, in error.
bool ov_kelvo_sync_utxos(std::unique_lock<std::recursive_mutex>& lock, std::string& error);
// Refetches every own address from the 1Sat index, one after the other, with the lock object's
// hold released; stores the non-empty lists as incomplete entries (so the next sync asks the
// explorer again) and prunes change coins against them. Merges nothing when the wallet, its
// file key or the generation changed meanwhile. Same lock object contract as the sync.
void force_refresh_all(std::unique_lock<std::recursive_mutex>& lock);
