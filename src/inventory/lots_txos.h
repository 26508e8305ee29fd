// The 1Sat index's unspent-txos answers of a lots run become rows, owned entries and each
// address's entry of the ordinal-outpoint cache. Caller holds ov_kelvo_state_lock.
#pragma once

#include "inventory/lot_row.h"
#include "inventory/lots_fetch.h"

#include <set>
#include <string>
#include <vector>

// What the txo pass learned beside the rows.
struct OvKelvoTxoPass {
    std::set<std::string> listed_keys;  // outpoint keys ("txid:vout") of every listed txo
    bool answered = false;              // some txos body parsed as an array
    bool owned_changed = false;
};

// Merges every answered txos array, in record order, into the rows and the owned list; odd
// bodies and elements are passed over. Each answered address's cache entry holds the
// outpoints of its txo and unspent BSV-20 listings, complete only when both were read to
// their end with no element passed over.
void ov_kelvo_lots_add_txo_arrays(const std::vector<OvKelvoIndexFetch>& fetches, std::vector<OvKelvoOrdRow>& rows,
                                  OvKelvoTxoPass& pass);
