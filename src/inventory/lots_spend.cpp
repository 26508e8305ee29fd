/*
 * Decides which picture rows the index did not list may be offered again.
 * ov_kelvo_spend_filter_split runs under the state lock and keeps the rows that need no check,
 * drops some and queues the rest for one of two checks. ov_kelvo_spend_checks_run runs those
 * checks without the lock, each worker writing only its own record. ov_kelvo_spend_filter_apply
 * then appends the surviving rows after the kept ones and records the dropped and the unresolved
 * origins.
 */
#include "inventory/lots_spend.h"

#include "base/settings.h"
#include "base/text.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "inventory/explorer.h"
#include "inventory/owned_ords.h"
#include "inventory/parallel_for.h"
#include "net/http.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

std::set<std::string> spend_answered_addresses(const std::vector<OvKelvoIndexFetch>& fetches)
{
    std::set<std::string> out;
    for (const OvKelvoIndexFetch& f : fetches)
        if (f.txos_ok && !f.address.empty()) out.insert(f.address);
    return out;
}

bool spend_receive_answered(const std::set<std::string>& answered, const std::set<std::string>& receive)
{
    for (const std::string& a : answered)
        if (receive.count(a)) return true;
    return false;
}

// Only a picture this wallet inscribed at a receive address, and not spent by this wallet,
// is worth asking the index about; any other unlisted picture has left.
bool spend_index_worthy(const OvKelvoOrdRow& row, const std::set<std::string>& receive)
{
    // The wallet must have inscribed the picture itself and not hidden it, its recorded address
    // must be a receive address, and the local spent set must not hold the outpoint.
    const LocalOrd* owned = ov_kelvo_find_owned_ord(row.origin);
    if (!owned || !owned->created || owned->hidden) return false;
    if (owned->address.empty() || !receive.count(owned->address)) return false;
    return ov_kelvo_is_hex64(row.txid) && !ov_kelvo_outpoint_spent(row.txid, row.vout);
}

std::string spend_text(const json& body, const char* name)
{
    auto it = body.find(name);
    return it != body.end() && it->is_string() ? it->get<std::string>() : "";
}

void spend_check_explorer(OvKelvoSpendCheck& c)
{
    // A row without a txid returns unchanged; because it stays in explorer mode, apply keeps it as
    // unresolved.
    if (!ov_kelvo_is_hex64(c.row.txid)) return;
    std::string spender;
    // Status 0 clears both flags, so apply drops the row; 1 keeps it; 2 or more keeps it but marks
    // it unresolved.
    const int status = ov_kelvo_spent_status(c.row.txid, c.row.vout, spender);
    c.check = status != 0;
    c.explorer = status >= 2;
}

void spend_check_index(OvKelvoSpendCheck& c, const std::set<std::string>& receive)
{
    const std::string url = ov_settings()->onesat_base + "/txos/" + c.row.txid + "_" + std::to_string(c.row.vout);
    std::string body;
    std::string error;
    // When the index cannot be reached, the explorer decides, and only status 1 keeps the row.
    if (!ov_kelvo_http_get(url, body, error, 8, false)) {
        std::string spender;
        c.check = ov_kelvo_spent_status(c.row.txid, c.row.vout, spender) == 1;
        return;
    }
    json doc;
    try {
        doc = json::parse(body);
    } catch (const json::exception&) {
        c.check = false;
        return;
    }
    // A body that parses but is not an object leaves check true, so the row is kept.
    if (!doc.is_object()) return;
    const std::string owner = spend_text(doc, "owner");
    // Kept only when the txo has no spend and its owner is empty or a receive address; a txo with
    // no spend that is owned by another address is dropped.
    c.check = spend_text(doc, "spend").empty() && (owner.empty() || receive.count(owner));
}

}  // namespace

bool ov_kelvo_is_picture_row(const OvKelvoOrdRow& row)
{
    // Identity rows are never pictures, whatever their art class or content type.
    if (row.identity) return false;
    if (row.art_class == "Artwork" || row.art_class == "Certificate") return true;
    return row.type.rfind("image/", 0) == 0 || row.type == "application/json";
}

void ov_kelvo_spend_filter_split(std::vector<OvKelvoOrdRow>& rows, std::vector<OvKelvoSpendCheck>& queued,
                                 const std::vector<OvKelvoIndexFetch>& fetches, const std::set<std::string>& receive,
                                 const std::set<std::string>& listed_keys, OvKelvoLotsSeen& seen)
{
    const std::set<std::string> answered = spend_answered_addresses(fetches);
    const bool receive_answered = spend_receive_answered(answered, receive);
    std::vector<OvKelvoOrdRow> kept;
    for (OvKelvoOrdRow& row : rows) {
        // Rows that are not pictures, and pictures the index listed under their "txid:vout" key,
        // stay in place.
        if (!ov_kelvo_is_picture_row(row) || listed_keys.count(ov_kelvo_outpoint_key(row.txid, row.vout))) {
            kept.push_back(std::move(row));
            continue;
        }
        OvKelvoSpendCheck c;
        // When any receive address answered, the index mode applies to every queued row.
        if (receive_answered) {
            c.check = spend_index_worthy(row, receive);
        } else if (row.address.empty() || !answered.count(row.address)) {
            c.explorer = true;
            c.check = ov_kelvo_is_hex64(row.txid);
        } else {
            // No receive address answered, but the row's own address did and did not list it, so
            // it is dropped at once.
            seen.dropped.insert(lower_string(row.origin));
            continue;
        }
        c.row = std::move(row);
        queued.push_back(std::move(c));
    }
    // Kept rows replace rows; the queued ones are appended later by apply, so rows that survive a
    // check end up after them.
    rows = std::move(kept);
}

void ov_kelvo_spend_check_worker(OvKelvoSpendCheck& check, const std::set<std::string>& receive)
{
    if (check.explorer) {
        spend_check_explorer(check);
        return;
    }
    if (check.check) spend_check_index(check, receive);
}

void ov_kelvo_spend_checks_run(std::vector<OvKelvoSpendCheck>& queued, const std::set<std::string>& receive)
{
    // Each index belongs to one worker, so no two workers write the same record.
    ov_kelvo_parallel_for(queued.size(), 4, [&](uint64_t i) { ov_kelvo_spend_check_worker(queued[i], receive); });
}

void ov_kelvo_spend_filter_apply(std::vector<OvKelvoOrdRow>& rows, const std::vector<OvKelvoSpendCheck>& queued,
                                 OvKelvoLotsSeen& seen)
{
    for (const OvKelvoSpendCheck& c : queued) {
        if (c.explorer) {
            // Both the origin and the lowercased "txid_vout" are recorded, so either form can be
            // matched later.
            seen.unresolved.insert(lower_string(c.row.origin));
            if (ov_kelvo_is_hex64(c.row.txid))
                seen.unresolved.insert(lower_string(c.row.txid) + "_" + std::to_string(c.row.vout));
            rows.push_back(c.row);
        } else if (c.check) {
            rows.push_back(c.row);
        } else {
            seen.dropped.insert(lower_string(c.row.origin));
        }
    }
}
