// Gathering the book: candidate post txids from the QX index of the home server, the
// WhatsOnChain history of the book oracle address and the user's own reserves; every
// candidate transaction fetched (at most 8 at a time, through the post transaction cache)
// and kept when it carries an accepted post; the posts sorted into replay order. Runs on the
// calling worker thread and joins every thread it starts.
#pragma once

#include "tovani/book_post.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// Most fetch threads, the calling thread included.
constexpr int tovani_fetch_threads = 8;
// WhatsOnChain adds txids only while the list holds fewer than this.
constexpr size_t tovani_woc_txid_cap = 400;

// The posts of the book, in replay order, and the candidate txids whose transaction could
// not be fetched (lower-case, in list order). False with the QX index's err when the index
// failed and either no source gave a txid or no service answered at all (the oracle's lists
// failed and no transaction came from a service: the own reserves' listings were fetched in
// vain or only from the transaction cache).
bool tovani_book_fetch_posts(std::vector<TovaniBookPost>& posts, std::string& err,
                             std::vector<std::string>& failed_txids);
bool tovani_book_fetch_posts(std::vector<TovaniBookPost>& posts, std::string& err);

// The QX index pager: up to 10 pages of 2,000 txids. False with err when the first page fails
// or a page has no "txids" array (the txids of earlier pages stay in the list).
bool tovani_qx_book_txids(std::vector<std::string>& txids, std::string& err);
// Adds txids from the oracle address's WhatsOnChain history: two lists when the QX index
// answered, all four otherwise. True when the list is not empty afterwards.
bool tovani_woc_oracle_history(std::vector<std::string>& txids, bool qx_ok);
// Adds the txids of one history answer: an array, or an object's "result" array.
void tovani_history_collect(const nlohmann::json& doc, std::vector<std::string>& txids);
// Adds the txid of one history item (a text, or "tx_hash" else "txid") while the list holds
// fewer than 400.
void tovani_history_item(const nlohmann::json& item, std::vector<std::string>& txids);
// Appends the txid lower-cased when it is 64 hex digits and not yet in the list.
void tovani_txid_set_add(std::vector<std::string>& txids, const std::string& txid);
// One transaction by txid: from the cache, else WhatsOnChain (the QX copy when that lists
// more outputs); an answer whose raw bytes hash to the txid is read from those bytes and
// cached. False when no answer lists an output, or the txid is not 64 hex digits.
bool tovani_fetch_tx_json(const std::string& txid, nlohmann::json& tx);
