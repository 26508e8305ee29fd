/*
 * Builds token rows from the wallet's owned list where the index falls short, using cached content
 * only. ov_kelvo_lots_unspent_keys collects origins under the state lock.
 * ov_kelvo_lots_unspent_checks asks the explorer about them one at a time without the lock, and
 * ov_kelvo_lots_apply_unspent then drops the spent rows and adds the missing visible owned BSV-20
 * lots. ov_kelvo_lots_add_broadcast_tokens adds rows for owned lots of the wallet's last broadcast
 * that no row covers yet.
 */
#include "inventory/lots_token_rows.h"

#include "base/text.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "inventory/content_loader.h"
#include "inventory/explorer.h"
#include "inventory/owned_ords.h"
#include "inventory/token_outputs.h"

#include <algorithm>

namespace {

bool token_row_has_origin(const std::vector<OvKelvoOrdRow>& rows, const std::string& origin)
{
    // Exact string equality; the broadcast path matches with ov_kelvo_same_outpoint instead.
    return std::any_of(rows.begin(), rows.end(), [&](const OvKelvoOrdRow& r) { return r.origin == origin; });
}

bool token_locally_spent(const LocalOrd& owned)
{
    // Only an owned lot with a full txid can be found in the local spent set.
    return ov_kelvo_is_hex64(owned.txid) && ov_kelvo_outpoint_spent(owned.txid, owned.vout);
}

// The row of one owned lot of the last broadcast, or false when it gets none.
bool token_broadcast_row(const LocalOrd& owned, const std::vector<OvKelvoOrdRow>& rows, OvKelvoOrdRow& row)
{
    if (owned.hidden || owned.origin.empty() || token_locally_spent(owned)) return false;
    for (const OvKelvoOrdRow& r : rows)
        if (ov_kelvo_same_outpoint(r.origin, owned.origin)) return false;
    Bsv20Fields fields;
    if (!ov_kelvo_lots_owned_bsv20(owned, fields)) return false;
    row = ov_kelvo_lots_owned_token_row(owned, fields);
    // An empty or exactly "0" amount gets no row.
    return !row.amt.empty() && row.amt != "0";
}

}  // namespace

bool ov_kelvo_lots_owned_bsv20(const LocalOrd& owned, Bsv20Fields& fields)
{
    std::string type;
    OvBytes content;
    // A cache miss gives false, not a request.
    if (!ov_kelvo_load_content(owned.origin, type, content, false)) return false;
    return ov_kelvo_parse_bsv20(content, fields);
}

OvKelvoOrdRow ov_kelvo_lots_owned_token_row(const LocalOrd& owned, const Bsv20Fields& fields)
{
    OvKelvoOrdRow row;
    row.origin = owned.origin;
    row.txid = owned.txid;
    row.vout = owned.vout;
    row.address = owned.address;
    row.name = owned.name;
    row.icon = owned.icon;
    // An owned entry without a type is shown as BSV-20, and a body without an id makes the origin
    // the token id.
    row.type = owned.type.empty() ? "application/bsv-20" : owned.type;
    row.token_id = fields.id.empty() ? owned.origin : fields.id;
    ov_kelvo_fill_row_token(row, fields, &owned);
    return row;
}

std::vector<std::string> ov_kelvo_lots_unspent_keys(const std::vector<OvKelvoOrdRow>& rows)
{
    std::vector<std::string> keys;
    std::set<std::string> seen;
    for (const OvKelvoOrdRow& row : rows)
        if ((!row.token_id.empty() || !row.amt.empty()) && seen.insert(row.origin).second) keys.push_back(row.origin);
    for (const LocalOrd& owned : ov_kelvo_owned_ords) {
        Bsv20Fields fields;
        if (owned.hidden || !ov_kelvo_lots_owned_bsv20(owned, fields)) continue;
        if (seen.insert(owned.origin).second) keys.push_back(owned.origin);
    }
    return keys;
}

void ov_kelvo_lots_unspent_checks(const std::vector<std::string>& keys, std::set<std::string>& spent,
                                  std::set<std::string>& unknown)
{
    for (const std::string& key : keys) {
        std::string txid;
        int32_t vout = 0;
        // Keys that do not parse as outpoints are never asked about.
        if (!ov_kelvo_parse_outpoint(key, txid, vout)) continue;
        std::string spender;
        const int status = ov_kelvo_spent_status(txid, vout, spender);
        // Status 1 puts the key in neither set; 0 marks it spent, 2 or more undecided.
        if (status == 0) spent.insert(key);
        else if (status >= 2) unknown.insert(key);
    }
}

void ov_kelvo_lots_apply_unspent(std::vector<OvKelvoOrdRow>& rows, const std::set<std::string>& spent)
{
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](const OvKelvoOrdRow& r) { return spent.count(r.origin) > 0; }),
               rows.end());
    for (const LocalOrd& owned : ov_kelvo_owned_ords) {
        // Spent or hidden owned lots, and those that already have a row with the same origin, get
        // no new row.
        if (spent.count(owned.origin) || owned.hidden || token_row_has_origin(rows, owned.origin)) continue;
        Bsv20Fields fields;
        if (ov_kelvo_lots_owned_bsv20(owned, fields)) rows.push_back(ov_kelvo_lots_owned_token_row(owned, fields));
    }
}

void ov_kelvo_lots_add_broadcast_tokens(std::vector<OvKelvoOrdRow>& rows, bool stored_usable)
{
    const std::string last = lower_string(ov_kelvo_last_broadcast_txid);
    // Nothing is added when the stored set is unusable or the last broadcast txid is not a full
    // txid; both sides are lowercased before comparing.
    if (!stored_usable || !ov_kelvo_is_hex64(last)) return;
    for (const LocalOrd& owned : ov_kelvo_owned_ords) {
        OvKelvoOrdRow row;
        if (lower_string(owned.txid) == last && token_broadcast_row(owned, rows, row)) rows.push_back(row);
    }
}
