// The spend filter of a lots run: picture rows the index did not list are checked with the
// index's txo lookup or the explorer's spent state before they are offered again.
#pragma once

#include "inventory/lot_row.h"
#include "inventory/lots_fetch.h"
#include "inventory/lots_final.h"

#include <set>
#include <string>
#include <vector>

// One picture row waiting for its spend check.
struct OvKelvoSpendCheck {
    OvKelvoOrdRow row;      // a copy of the row
    bool check = false;     // index mode: qualifies for the txo lookup; after the check: keep the row
    bool explorer = false;  // explorer mode; still set after the check: the outcome is unresolved
};

// Not an identity row, and an artwork or certificate, an image or a JSON inscription.
bool ov_kelvo_is_picture_row(const OvKelvoOrdRow& row);
// Keeps in rows what needs no check, queues the unlisted pictures that need one and drops
// (into seen.dropped) those an answering address no longer lists. listed_keys holds
// "txid:vout" keys; receive the run's receive addresses. Caller holds ov_kelvo_state_lock.
void ov_kelvo_spend_filter_split(std::vector<OvKelvoOrdRow>& rows, std::vector<OvKelvoSpendCheck>& queued,
                                 const std::vector<OvKelvoIndexFetch>& fetches, const std::set<std::string>& receive,
                                 const std::set<std::string>& listed_keys, OvKelvoLotsSeen& seen);
// Runs one check against the services; writes only its own record. No lock held.
void ov_kelvo_spend_check_worker(OvKelvoSpendCheck& check, const std::set<std::string>& receive);
// Runs the worker over every queued check on 4 workers. Called without ov_kelvo_state_lock.
void ov_kelvo_spend_checks_run(std::vector<OvKelvoSpendCheck>& queued, const std::set<std::string>& receive);
// Appends the rows the checks kept, in queue order, and records the dropped and unresolved.
void ov_kelvo_spend_filter_apply(std::vector<OvKelvoOrdRow>& rows, const std::vector<OvKelvoSpendCheck>& queued,
                                 OvKelvoLotsSeen& seen);
