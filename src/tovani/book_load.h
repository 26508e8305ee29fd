// The book load that the book load thread calls: gather, replay, expire, keep what the book
// view shows, order it and complete token metadata.
#pragma once

#include "tovani/book_overlay.h"
#include "tovani/book_rows.h"

#include <cstdint>

#include <string>
#include <vector>

// The listings to show: not sold, qty above 0, live ones past their expiry marked "expired",
// newest first. failed_txids names the candidate posts whose transaction could not be
// fetched, so that nothing is concluded from their absence. After a load with no such post,
// the coins of the user's own offers that can no longer complete leave the offer locks.
// False with err only when the gathering failed.
bool tovani_book_load(std::vector<TovaniListingRow>& rows, std::string& err, std::vector<std::string>& failed_txids);
bool tovani_book_load(std::vector<TovaniListingRow>& rows, std::string& err);
// The listings of a replay that the book view shows at time now: live ones past their expiry
// turned "expired", sold ones and those of qty 0 left out, newest first. No request.
std::vector<TovaniListingRow> tovani_book_rows(TovaniListingMap listings, int64_t now);
// Newest listing first (ts descending).
void tovani_sort_listings(std::vector<TovaniListingRow>& rows);
