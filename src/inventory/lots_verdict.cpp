/*
 * Sorts each lot of a lots run into kept, dropped or queued, asks the index and then the explorer
 * about the queued ones, and folds their answers back into the rows. The work runs in three steps
 * in a fixed order: split, then the checks, then apply. Split and apply share the caller's seen
 * sets and spent origins. The checks in between write only their own check record, so they can run
 * on several threads at once. Every outpoint is recorded both as the lower-cased origin and as a
 * lower-case "txid_vout" text, so later lookups match either form.
 */
#include "inventory/lots_verdict.h"

#include "base/settings.h"
#include "base/text.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "inventory/explorer.h"
#include "inventory/parallel_for.h"
#include "net/http.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

constexpr int kLookupTimeoutS = 8;

// The outpoint a row stands for: its txid and vout, else its origin parsed.
bool verdict_outpoint(const OvKelvoOrdRow& row, std::string& txid, int32_t& vout)
{
    if (ov_kelvo_is_hex64(row.txid)) {
        txid = row.txid;
        vout = row.vout;
        return true;
    }
    return ov_kelvo_parse_outpoint(row.origin, txid, vout) && ov_kelvo_is_hex64(txid);
}

std::string verdict_text_key(const std::string& txid, int32_t vout)
{
    return lower_string(txid) + "_" + std::to_string(vout);
}

// Txo listings are matched by the outpoint key. Token listings are matched either by the
// lower-case "txid_vout" text or by the lower-cased origin, because they can hold either form.
bool verdict_listed(const OvKelvoOrdRow& row, const std::string& txid, int32_t vout, const OvKelvoListed& listed)
{
    if (listed.txo_keys.count(ov_kelvo_outpoint_key(txid, vout))) return true;
    return listed.token_outpoints.count(verdict_text_key(txid, vout)) ||
           listed.token_outpoints.count(lower_string(row.origin));
}

// The gone set is lower-cased by the caller, so both probes are lower-case too.
bool verdict_gone(const OvKelvoOrdRow& row, const std::string& txid, int32_t vout, const std::set<std::string>& gone)
{
    return gone.count(lower_string(row.origin)) || gone.count(verdict_text_key(txid, vout));
}

// Stores both forms, so a later lookup by the origin or by "txid_vout" finds the lot.
void verdict_note(std::set<std::string>& set, const OvKelvoLotCheck& c)
{
    set.insert(lower_string(c.row.origin));
    set.insert(verdict_text_key(c.txid, c.vout));
}

// The index's word on one output: spent, unspent, or undecided when it could not tell.
int verdict_from_index(const std::string& txid, int32_t vout)
{
    const std::string url = ov_settings()->onesat_base + "/txos/" + lower_string(txid) + "_" + std::to_string(vout);
    std::string body, error;
    if (!ov_kelvo_http_get(url, body, error, kLookupTimeoutS, false)) return OV_VERDICT_UNDECIDED;
    const json doc = json::parse(body, nullptr, false);
    if (!doc.is_object()) return OV_VERDICT_UNDECIDED;
    auto spend = doc.find("spend");
    if (spend == doc.end() || spend->is_null()) return OV_VERDICT_UNSPENT;
    if (!spend->is_string()) return OV_VERDICT_UNDECIDED;
    return spend->get<std::string>().empty() ? OV_VERDICT_UNSPENT : OV_VERDICT_SPENT;
}

// Any spent state other than a named spender or "no spender" maps to undecided.
int verdict_from_explorer(const std::string& txid, int32_t vout)
{
    std::string spender;
    switch (ov_kelvo_spent_status(txid, vout, spender)) {
    case OV_SPENT:
        return OV_VERDICT_SPENT;
    case OV_NO_SPENDER:
        return OV_VERDICT_UNSPENT;
    default:
        return OV_VERDICT_UNDECIDED;
    }
}

}  // namespace

void ov_kelvo_verdict_split(std::vector<OvKelvoOrdRow>& rows, std::vector<OvKelvoLotCheck>& queued,
                            const OvKelvoListed& listed, const std::vector<std::string>& loaded_gone,
                            OvKelvoLotsSeen& seen, std::set<std::string>& spent_origins)
{
    // Lower-cased once, so verdict_gone compares lower-case texts on both sides.
    std::set<std::string> gone;
    for (const std::string& g : loaded_gone) gone.insert(lower_string(g));
    std::vector<OvKelvoOrdRow> kept;
    for (OvKelvoOrdRow& row : rows) {
        OvKelvoLotCheck c;
        // A row with no outpoint to ask about, or one the index listed this run, stays without a
        // request.
        if (!verdict_outpoint(row, c.txid, c.vout) || verdict_listed(row, c.txid, c.vout, listed)) {
            kept.push_back(std::move(row));
            continue;
        }
        // The row is moved into the check here. Rows that are neither kept nor queued are left
        // moved-from and are dropped when rows is replaced by kept.
        c.row = std::move(row);
        // The local spent set is consulted first, so a lot this wallet spent leaves without any
        // request.
        if (ov_kelvo_outpoint_spent(c.txid, c.vout) || verdict_gone(c.row, c.txid, c.vout, gone)) {
            verdict_note(seen.dropped, c);
            spent_origins.insert(c.row.origin);
            continue;
        }
        queued.push_back(std::move(c));
    }
    // Rows now holds only the kept lots. The queued ones return through ov_kelvo_verdict_apply.
    rows = std::move(kept);
}

void ov_kelvo_verdict_check(OvKelvoLotCheck& check)
{
    // The explorer is asked only when the index could not tell.
    check.verdict = verdict_from_index(check.txid, check.vout);
    if (check.verdict == OV_VERDICT_UNDECIDED) check.verdict = verdict_from_explorer(check.txid, check.vout);
}

void ov_kelvo_verdict_checks_run(std::vector<OvKelvoLotCheck>& queued)
{
    // Each worker writes only queued[i], so the workers never share a check.
    ov_kelvo_parallel_for(queued.size(), 4, [&](uint64_t i) { ov_kelvo_verdict_check(queued[i]); });
}

void ov_kelvo_verdict_apply(std::vector<OvKelvoOrdRow>& rows, const std::vector<OvKelvoLotCheck>& queued,
                            OvKelvoLotsSeen& seen, std::set<std::string>& spent_origins)
{
    // Unspent and undecided lots are appended after the kept rows, in queue order. An undecided
    // lot stays in rows but is also noted in seen.unresolved.
    for (const OvKelvoLotCheck& c : queued) {
        if (c.verdict == OV_VERDICT_SPENT) {
            verdict_note(seen.dropped, c);
            spent_origins.insert(c.row.origin);
            continue;
        }
        if (c.verdict == OV_VERDICT_UNDECIDED) verdict_note(seen.unresolved, c);
        rows.push_back(c.row);
    }
}
