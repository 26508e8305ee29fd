// The last steps of a lots run over the sorted rows: token stubs dropped and hidden, one row
// per output, the snapshot the next run starts from, and one balance row per token.
#pragma once

#include "inventory/lot_row.h"
#include "inventory/snapshot.h"

#include <set>
#include <string>
#include <vector>

// The run's sets of lower-case outpoint texts that decide what the snapshot remembers.
struct OvKelvoLotsSeen {
    std::set<std::string> dropped;         // removed because the services no longer list them
    std::set<std::string> unresolved;      // kept although their spend check did not decide
    std::set<std::string> unknown_status;  // token lots whose explorer answer did not decide
};

// Drops bsv-20 rows without an amount whose name is empty or ticker-like (hiding their owned
// entry), then every row whose key was already seen. True when an owned entry became hidden:
// the caller saves the wallet. Caller holds ov_kelvo_state_lock.
bool ov_kelvo_lots_drop_stubs(std::vector<OvKelvoOrdRow>& rows);
// The snapshot of this run: token ids, every txid seen (the loaded ones kept), the decided
// inscription lots and the long outpoints that left the wallet. Pure.
OrdSnapshot ov_kelvo_lots_build_snapshot(const std::vector<OvKelvoOrdRow>& rows,
                                         const std::vector<std::string>& token_keys,
                                         const OrdSnapshot& loaded, const OvKelvoLotsSeen& seen);
// Drops the amount-less rows of every token some other row holds an amount of. Pure.
void ov_kelvo_lots_drop_amountless(std::vector<OvKelvoOrdRow>& rows);
// Merges the rows of each token id into one balance row (sum of amounts, members and their
// own amounts in row order; origin, txid and vout those of the first member taken in).
// index_tokens: the lower-case token outpoints the index last listed unspent; a deploy
// outpoint missing from it is left out when the token has other members. Pure.
void ov_kelvo_lots_merge_tokens(std::vector<OvKelvoOrdRow>& rows, const std::set<std::string>& index_tokens);
