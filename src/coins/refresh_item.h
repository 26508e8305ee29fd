// Fetching the coins of the wallet's own addresses: the work item of one address, the
// explorer's balance of an address, the 1Sat index's plain coins of an address, and the run of
// many items on a few worker threads while the caller has released ov_kelvo_state_lock.
// Nothing here touches the held wallet or its caches.
#pragma once

#include "chain/utxo.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

// The work item of one address; a worker writes only its own item.
struct RefreshItem {
    std::string address;
    std::vector<OvKelvoUtxo> coins;              // the explorer's coin list
    bool ok = false;                             // the explorer answered with a coin list
    std::unordered_set<std::string> ord_outpoints;  // "txid:vout" keys the 1Sat index names
    bool ordinals_ok = false;                    // the 1Sat index answered in full
    bool drop_mempool_spends = true;             // leave out coins unconfirmed transactions spend
    bool complete = false;                       // a full list answered, not only the unconfirmed one
    int64_t balance = -1;                        // confirmed plus unconfirmed; -1 when not fetched
    std::string error;                           // why the coin list was not fetched ("" when ok)
};

// Most fetch threads one run starts; more would only queue at the explorer's rate limit.
constexpr size_t kOvKelvoRefreshThreads = 8;

// A new item for the address, nothing fetched yet.
RefreshItem ov_kelvo_refresh_item(const std::string& address);
// The balance of an explorer /balance answer: confirmed plus unconfirmed, 0 when that sum is
// negative; -1 for a negative or out-of-range confirmed amount, no object or no JSON. No network.
int64_t ov_kelvo_balance_from_answer(const std::string& body);
// The address's balance from the explorer (8 s), -1 on any failure. No lock.
int64_t woc_address_balance(const std::string& address);
// The plain coins of a 1Sat /txos/address/.../unspent answer: no inscription, no token, more
// than 1 satoshi, a 64-hex txid; false when none is kept or the body is no JSON array. No network.
bool ov_kelvo_onesat_plain_coins(const std::string& body, std::vector<OvKelvoUtxo>& coins);
// The address's plain coins from the 1Sat index (20 s); true when at least one was found. No lock.
bool gorilla_unspent_utxos(const std::string& address, std::vector<OvKelvoUtxo>& coins);
// Fills the item from the network: coin list, then the balance when the list answered, then the
// ordinal outpoints when asked. No lock; runs on a worker thread.
void ov_kelvo_refresh_item_run(RefreshItem& item, bool with_ordinals);
// Runs the items on at most kOvKelvoRefreshThreads threads that take them in order from one
// shared index; no item starts once ov_kelvo_wallet_generation differs from generation. A thread
// that cannot start takes one item with it, marked not fetched with the reason; when no thread
// starts, every item is so marked. All threads are joined before the return. The caller does
// not hold ov_kelvo_state_lock, and nothing else reads or resizes the items meanwhile.
void run_refresh_items(std::vector<RefreshItem>& items, bool with_ordinals, uint32_t generation);
