// Offer locks: the coins that funds this wallet's posted buy offers commit. A half-signed offer
// can only be completed while its funding coins stay unspent, so coin selection skips them
// until the offer is cancelled (or they are spent). Kept in <data>/gallery/offer_locks_<tag>.json
// as {"utxos": [ledger keys]}, indent 2. Every function that touches the file runs with
// ov_kelvo_state_lock held by its caller.
#pragma once

#include "coins/ledger_file.h"

#include <string>
#include <vector>

// The bound wallet id ("none" when none is bound) through ov_kelvo_dropping_tag. Takes
// ov_kelvo_state_lock briefly.
std::string ov_kelvo_offer_lock_tag();
// <data>/gallery/offer_locks_<tag>.json; creates the folder.
std::string offer_locks_path();
// The locks in file order: the non-empty text elements of "utxos", lower-cased (other elements
// are skipped). The whole file must be one JSON value. A missing file gives none (missing); a
// damaged file, or one holding an element that is not a text, reads as unreadable, with the
// text elements it holds.
OvLedgerRead load_offer_locks(std::vector<std::string>& locks);
// Writes the locks through a temporary file; false with err when not written (old file intact).
bool save_offer_locks(const std::vector<std::string>& locks, std::string& err);
// Adds the outpoints, lower-cased, skipping empty ones and those already locked, and saves
// (also when nothing was new). "" or an "error: " text; an unreadable file is left unchanged.
std::string ov_kelvo_add_offer_locks(const std::vector<std::string>& outpoints);
// Removes every lock equal to an outpoint of the list (lower-cased); saves only when one was
// removed. "" or an "error: " text; an unreadable file is left unchanged.
std::string ov_kelvo_remove_offer_locks(const std::vector<std::string>& outpoints);
// The locks that still hold (kept, in order): a lock "txid_index" whose outpoint the spent set
// holds is dropped and the file rewritten without it. An unreadable file is left unchanged and
// its readable locks all kept.
void prune_spent_offer_locks(std::vector<std::string>& kept);
// The input outpoints ("txid_vout", txid lower-cased, in input order) of the transaction in
// the post's "offer" member: its hex digits are kept (blanks and line breaks dropped), and at
// least 80 of them, an even number, must parse as a transaction. No shared state, no lock.
void ov_kelvo_offer_outpoints(const std::string& post_json, std::vector<std::string>& outpoints);
