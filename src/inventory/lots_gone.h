// The gone check of a lots run: token rows the index no longer lists unspent are asked about
// one by one, and rows of hidden or locally spent token lots leave the list.
#pragma once

#include "inventory/lot_row.h"

#include <set>
#include <string>
#include <vector>

// Lower-case token outpoints the index last reported unspent, and the wallet key they were
// taken for. Memory only, empty at start; read and written only by lots runs, which the lots
// mutex serialises.
extern std::set<std::string> ov_kelvo_index_token_set;
extern std::string ov_kelvo_index_token_set_key;

// Stores the run's index token set when the index answered with some, and returns whether the
// stored set belongs to this wallet and holds anything.
bool ov_kelvo_lots_remember_index_tokens(const std::set<std::string>& run_tokens, bool tokens_answered,
                                         const std::string& wallet_key);
// Origins of the token rows neither the run's set nor (when usable) the stored set
// knows, first occurrence of each lower-case text only, in row order.
std::vector<std::string> ov_kelvo_lots_gone_candidates(const std::vector<OvKelvoOrdRow>& rows,
                                                       const std::set<std::string>& run_tokens, bool stored_usable);
// Lower-case candidates the explorer reports spent, asked on 6 workers. Called without
// ov_kelvo_state_lock: it makes one request per candidate.
std::set<std::string> ov_kelvo_lots_gone_check(const std::vector<std::string>& candidates);
// Drops token rows whose owned entry is hidden, whose outpoint is spent locally or whose
// lower-case origin is in gone. Caller holds ov_kelvo_state_lock.
void ov_kelvo_lots_drop_gone(std::vector<OvKelvoOrdRow>& rows, const std::set<std::string>& gone);
