/*
 * Decides which token rows leave a lots run because their output is gone. Candidates are the token
 * rows that the run's index set does not list, nor the set stored from an earlier run when that
 * set is usable. The explorer is asked about each candidate on six workers. A row is then dropped
 * when its owned entry is hidden, when the local spent set marks its outpoint, or when the
 * explorer reported it spent. The stored set and its wallet key stay in memory between runs.
 */
#include "inventory/lots_gone.h"

#include "base/text.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "inventory/explorer.h"
#include "inventory/owned_ords.h"
#include "inventory/parallel_for.h"

#include <mutex>

// Replaced only when the index answered with a non-empty set. A failed run therefore keeps the set
// an earlier run stored.
std::set<std::string> ov_kelvo_index_token_set;
std::string ov_kelvo_index_token_set_key;

namespace {

bool gone_row_leaves(const OvKelvoOrdRow& row, const std::set<std::string>& gone)
{
    // Order of the tests: only token rows can leave here. The local spent set is consulted only
    // for a 64-hex txid, and the gone lookup is made in lower case, to match the keys that
    // ov_kelvo_lots_gone_check stores.
    if (!ov_kelvo_is_token_row(row)) return false;
    const LocalOrd* owned = ov_kelvo_find_owned_ord(row.origin);
    if (owned && owned->hidden) return true;
    if (ov_kelvo_is_hex64(row.txid) && ov_kelvo_outpoint_spent(row.txid, row.vout)) return true;
    return gone.count(lower_string(row.origin)) > 0;
}

}  // namespace

bool ov_kelvo_lots_remember_index_tokens(const std::set<std::string>& run_tokens, bool tokens_answered,
                                         const std::string& wallet_key)
{
    if (tokens_answered && !run_tokens.empty()) {
        ov_kelvo_index_token_set = run_tokens;
        ov_kelvo_index_token_set_key = wallet_key;
    }
    // False when nothing was ever stored, or when the stored set was taken for another wallet key.
    return ov_kelvo_index_token_set_key == wallet_key && !ov_kelvo_index_token_set.empty();
}

std::vector<std::string> ov_kelvo_lots_gone_candidates(const std::vector<OvKelvoOrdRow>& rows,
                                                       const std::set<std::string>& run_tokens, bool stored_usable)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (const OvKelvoOrdRow& row : rows) {
        if (!ov_kelvo_is_token_row(row)) continue;
        const std::string key = lower_string(row.origin);
        // Keys are compared in lower case, while the returned origins keep the case they were
        // written in.
        if (run_tokens.count(key) || (stored_usable && ov_kelvo_index_token_set.count(key))) continue;
        if (seen.insert(key).second) out.push_back(row.origin);
    }
    return out;
}

void ov_kelvo_lots_drop_gone(std::vector<OvKelvoOrdRow>& rows, const std::set<std::string>& gone)
{
    std::vector<OvKelvoOrdRow> kept;
    for (OvKelvoOrdRow& row : rows)
        if (!gone_row_leaves(row, gone)) kept.push_back(std::move(row));
    rows = std::move(kept);
}

std::set<std::string> ov_kelvo_lots_gone_check(const std::vector<std::string>& candidates)
{
    std::set<std::string> gone;
    std::mutex gone_mutex;  // guards gone
    ov_kelvo_parallel_for(candidates.size(), 6, [&](uint64_t i) {
        std::string txid;
        int32_t vout = 0;
        if (!ov_kelvo_parse_outpoint(candidates[i], txid, vout)) return;
        std::string spender;
        // Only a 0 result adds the candidate. An unparsable outpoint or any other result keeps the
        // row.
        if (ov_kelvo_spent_status(txid, vout, spender) != 0) return;
        std::lock_guard<std::mutex> hold(gone_mutex);
        gone.insert(lower_string(candidates[i]));
    });
    return gone;
}
