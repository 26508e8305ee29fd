// The trade history: one row per accepted post, seen from the user's side (own listings,
// cancels, offers and sales; fills of listings the user offered on; others' offers on the
// user's listings). Fills and force-cancels count only when they bind their digest, as in the
// book. Runs on the history worker thread.
#pragma once

#include "tovani/book_post.h"
#include "tovani/book_rows.h"

#include <string>
#include <vector>

// Rows of the gathered book for the user key (every post when it is empty), newest first.
// False with err only when the gathering failed.
bool tovani_book_history(std::vector<TovaniActivityRow>& rows, std::string& err, const std::string& user_key);
// The rows of already gathered posts (in replay order); no request beyond the replay's and the
// token metadata's.
void tovani_history_rows(const std::vector<TovaniBookPost>& posts, const std::string& user_key,
                         std::vector<TovaniActivityRow>& rows);
// ts descending; equal ts by txid descending, bytewise.
void tovani_sort_activity(std::vector<TovaniActivityRow>& rows);
