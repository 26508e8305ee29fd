// Lot assembly: what a lots run gathered becomes rows, and the held wallet's owned list is
// kept in step with it. Every function runs on the run's thread; caller holds
// ov_kelvo_state_lock (it guards the owned list).
#pragma once

#include "base/held.h"
#include "inventory/lot_row.h"

#include <set>
#include <string>
#include <vector>

// Merges the run's lot list into the owned list and the rows (hidden owned lots give nothing).
// True when the owned list changed.
bool ov_kelvo_lots_add_lot_list(const std::vector<LocalOrd>& lots, std::vector<OvKelvoOrdRow>& rows);
// Appends each certificate row no row already names, adding its outpoint key to listed_keys.
void ov_kelvo_lots_add_cert_rows(const std::vector<OvKelvoOrdRow>& certs, std::vector<OvKelvoOrdRow>& rows,
                                 std::set<std::string>& listed_keys);
// Rows for the visible owned lots that no source reported (no amounts carried); fills empty
// name, type and icon of rows that already name an owned lot.
void ov_kelvo_lots_add_owned_only(std::vector<OvKelvoOrdRow>& rows);
// Drops rows of hidden owned lots and folds each later row of one outpoint into the first.
void ov_kelvo_lots_prune_hidden_dups(std::vector<OvKelvoOrdRow>& rows);
