// Token ingest of a lots run: each unspent BSV-20 output the index listed becomes an entry of
// the run's lot list, its inscription (when the output script carries one) cached on the way.
#pragma once

#include "base/held.h"
#include "inventory/lots_fetch.h"

#include <vector>

// Appends one entry per usable unspent token output of the record's answered array; odd
// elements are passed over. Lots run thread only.
void ov_kelvo_ingest_token_txos(const OvKelvoIndexFetch& record, std::vector<LocalOrd>& lots);
