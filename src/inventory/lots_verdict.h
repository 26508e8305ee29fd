// The spend verdict of a lots run: every lot of any kind (picture, text, certificate, owned-only
// lot, each token output) is settled on every run, whether or not the index answered. A lot
// spent by this wallet or gone in an earlier run leaves without a request; one the index
// listed unspent stays; every other one is asked about, the index's txo lookup first and the
// explorer's spent state after it. One address answering never decides for another's lot.
#pragma once

#include "inventory/lot_row.h"
#include "inventory/lots_final.h"

#include <set>
#include <string>
#include <vector>

// Outcome of one lot's check.
enum OvKelvoVerdict : int {
    OV_VERDICT_SPENT = 0,      // a service named a spend: the lot leaves and is remembered as gone
    OV_VERDICT_UNSPENT = 1,    // still the wallet's
    OV_VERDICT_UNDECIDED = 2,  // no service could tell: kept, but not remembered as the wallet's
};

// One lot waiting for its check.
struct OvKelvoLotCheck {
    OvKelvoOrdRow row;
    std::string txid;  // the outpoint asked about
    int32_t vout = 0;
    int verdict = OV_VERDICT_UNDECIDED;
};

// What the index listed this run: "txid:vout" keys of the txo listings and lower-case
// "txid_vout" texts of the unspent token listings.
struct OvKelvoListed {
    std::set<std::string> txo_keys;
    std::set<std::string> token_outpoints;
};

// Keeps in rows the listed lots and those without an outpoint to ask about, drops (into
// seen.dropped, and their origins as written into spent_origins) the locally spent ones and
// those in the loaded gone list, and queues the rest. Caller holds ov_kelvo_state_lock.
void ov_kelvo_verdict_split(std::vector<OvKelvoOrdRow>& rows, std::vector<OvKelvoLotCheck>& queued,
                            const OvKelvoListed& listed, const std::vector<std::string>& loaded_gone,
                            OvKelvoLotsSeen& seen, std::set<std::string>& spent_origins);
// Asks the index's txo lookup, then (when it cannot tell) the explorer. Writes only the check.
// No lock held.
void ov_kelvo_verdict_check(OvKelvoLotCheck& check);
// Runs every queued check on 4 workers. Called without ov_kelvo_state_lock.
void ov_kelvo_verdict_checks_run(std::vector<OvKelvoLotCheck>& queued);
// Appends the lots that stay, in queue order: undecided ones go into seen.unresolved, spent
// ones into seen.dropped and spent_origins (their origins as written).
void ov_kelvo_verdict_apply(std::vector<OvKelvoOrdRow>& rows, const std::vector<OvKelvoLotCheck>& queued,
                            OvKelvoLotsSeen& seen, std::set<std::string>& spent_origins);
