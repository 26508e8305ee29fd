// Token rows a lots run makes from the owned list when the index gave no token answer or lags
// behind the wallet's own last broadcast, and the explorer checks that keep them honest.
#pragma once

#include "base/held.h"
#include "inventory/bsv20.h"
#include "inventory/lot_row.h"

#include <set>
#include <string>
#include <vector>

// True with the fields when the owned lot's cached content (no request) is a BSV-20 body with
// an amount. Caller holds ov_kelvo_state_lock.
bool ov_kelvo_lots_owned_bsv20(const LocalOrd& owned, Bsv20Fields& fields);
// A token row for the owned lot, its amount fields filled from the caches, the owned entry or
// the body. Caller holds ov_kelvo_state_lock.
OvKelvoOrdRow ov_kelvo_lots_owned_token_row(const LocalOrd& owned, const Bsv20Fields& fields);
// Origins to ask the explorer about when the index gave no token answer: token rows, then the
// visible owned BSV-20 lots; each once, in that order. Caller holds ov_kelvo_state_lock.
std::vector<std::string> ov_kelvo_lots_unspent_keys(const std::vector<OvKelvoOrdRow>& rows);
// Asks the explorer about each key in order on this thread: spent keys go to spent, undecided
// ones to unknown. Called without ov_kelvo_state_lock.
void ov_kelvo_lots_unspent_checks(const std::vector<std::string>& keys, std::set<std::string>& spent,
                                  std::set<std::string>& unknown);
// Drops rows whose origin is spent and adds a row for every visible owned BSV-20 lot no row
// has. Caller holds ov_kelvo_state_lock.
void ov_kelvo_lots_apply_unspent(std::vector<OvKelvoOrdRow>& rows, const std::set<std::string>& spent);
// Rows for the owned token lots of the wallet's last broadcast that the index may not list
// yet; only when the stored index set is usable. Caller holds ov_kelvo_state_lock.
void ov_kelvo_lots_add_broadcast_tokens(std::vector<OvKelvoOrdRow>& rows, bool stored_usable);
