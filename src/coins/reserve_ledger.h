// The marketplace reserve ledger: the coins this program has listed on the marketplace, kept
// in <data>/tovani/reserves_<tag>.json so that no other payment spends them while a listing
// lives. Also the file tag that this ledger, the gallery reserves and the trading holds share.
// Outpoints are normalised with ov_kelvo_utxo_key (chain/outpoint.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One reserved coin.
struct TovaniReserve {
    std::string utxo;     // "txid_vout", lower-case (ov_kelvo_utxo_key)
    std::string origin;   // inscription origin or token id of the listed item, as given
    std::string listing;  // txid of the listing post, lower-case; empty until the post is known
    int64_t exp = 0;      // Unix seconds; carried, never tested: a reserve blocks until released
};

// The tag of a wallet id: ASCII letters, digits and "-" kept, every other byte "_", "wallet"
// when empty, at most its first 64 bytes. No lock.
std::string ov_kelvo_reserve_file_tag(const std::string& wallet_id);
// <data>/tovani/reserves_<tag>.json of the bound wallet ("none" when none is bound); creates
// the folder. Takes ov_kelvo_state_lock briefly for the wallet id.
std::string ov_kelvo_tovani_reserves_path();

// The ledger in file order; a missing or unreadable file gives an empty ledger. Always true.
// Takes no lock beyond the path's.
bool ov_kelvo_load_tovani_reserves(std::vector<TovaniReserve>& reserves);
// Writes the ledger (indent 2) through a temporary file; false when it could not be written
// (the old file is then intact).
bool ov_kelvo_save_tovani_reserves(const std::vector<TovaniReserve>& reserves);

// The four edits take ov_kelvo_state_lock for their whole read-modify-write and answer "" on
// success or an "error: " text; a ledger that exists but does not read as one is never edited.
// Reserves the coin for a listing.
std::string ov_kelvo_tovani_reserve_add(const std::string& utxo, const std::string& origin, int64_t exp);
// Records the listing post's txid on every reserve of the coin.
std::string ov_kelvo_tovani_reserve_set_listing(const std::string& utxo, const std::string& listing);
// Removes every reserve whose coin or listing txid is the text; "" also when none matched.
// The empty text releases nothing.
std::string ov_kelvo_tovani_reserve_release(const std::string& utxo_or_listing);
// Moves the reserves of the listing to another coin (a token remainder after a fill).
std::string ov_kelvo_tovani_reserve_rebind(const std::string& listing, const std::string& new_utxo);

// True when the ledger reserves the coin, whatever the reserve's expiry. Caller holds
// ov_kelvo_state_lock (coin selection).
bool ov_kelvo_is_tovani_reserved(const std::string& txid, int32_t vout);
