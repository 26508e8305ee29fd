/*
 * Turns what a lots run gathered into rows while keeping the held wallet's owned list in step. The
 * run's lots update or extend the owned list and become rows, certificates are appended, and owned
 * lots no source reported are added. Hidden lots and duplicate outpoints are then removed. Rows
 * are matched to each other by ov_kelvo_find_by_outpoint on the origin. Descriptive fields merge
 * only into empty slots, so the first non-empty value wins, while the owned list's amount fields
 * follow the latest non-empty value a lot reports.
 */
#include "inventory/lots_assembly.h"

#include "chain/art_tag.h"
#include "chain/outpoint.h"
#include "inventory/owned_ords.h"

namespace {

void fill_if_empty(std::string& target, const std::string& source)
{
    if (target.empty()) target = source;
}

// Like fill_if_empty, reporting whether the target changed.
bool fill_changed(std::string& target, const std::string& source)
{
    if (!target.empty() || source.empty()) return false;
    target = source;
    return true;
}

// A newer non-empty amount field replaces the owned one; an empty one never clears it.
bool replace_changed(std::string& target, const std::string& source)
{
    if (source.empty() || source == target) return false;
    target = source;
    return true;
}

// Type, name and icon only fill gaps, while amt, dec and token_id take any new non-empty value, so
// the owned entry follows the latest reported amount. Each call sits before its || so none is
// skipped.
bool lots_update_owned(LocalOrd& owned, const LocalOrd& lot)
{
    bool changed = fill_changed(owned.type, lot.type);
    changed = fill_changed(owned.name, lot.name) || changed;
    changed = fill_changed(owned.icon, lot.icon) || changed;
    changed = replace_changed(owned.amt, lot.amt) || changed;
    changed = replace_changed(owned.dec, lot.dec) || changed;
    return replace_changed(owned.token_id, lot.token_id) || changed;
}

// A lot without a content type is typed as a BSV-20 token; its art class is looked up by origin.
OvKelvoOrdRow lots_row_of_lot(const LocalOrd& lot)
{
    OvKelvoOrdRow row;
    row.origin = lot.origin;
    row.txid = lot.txid;
    row.vout = lot.vout;
    row.address = lot.address;
    row.name = lot.name;
    row.icon = lot.icon;
    row.amt = lot.amt;
    row.dec = lot.dec;
    row.token_id = lot.token_id;
    row.type = lot.type.empty() ? "application/bsv-20" : lot.type;
    row.art_class = ov_kelvo_get_art_tag(lot.origin);
    return row;
}

// No amt, dec or token_id is carried, so ov_kelvo_is_token_row is false for such a row unless the
// owned type contains "bsv-20".
OvKelvoOrdRow lots_row_of_owned(const LocalOrd& owned)
{
    OvKelvoOrdRow row;
    row.origin = owned.origin;
    row.txid = owned.txid;
    row.vout = owned.vout;
    row.address = owned.address;
    row.name = owned.name;
    row.icon = owned.icon;
    row.type = owned.type.empty() ? "local" : owned.type;
    row.art_class = ov_kelvo_get_art_tag(owned.origin);
    return row;
}

}  // namespace

bool ov_kelvo_lots_add_lot_list(const std::vector<LocalOrd>& lots, std::vector<OvKelvoOrdRow>& rows)
{
    bool changed = false;
    for (const LocalOrd& lot : lots) {
        LocalOrd* owned = ov_kelvo_find_owned_ord(lot.origin);
        // A hidden owned lot neither updates the owned list nor yields a row.
        if (owned && owned->hidden) continue;
        if (owned) changed = lots_update_owned(*owned, lot) || changed;
        else changed = ov_kelvo_add_owned_ord(lot) || changed;
        OvKelvoOrdRow* row = ov_kelvo_find_by_outpoint(rows, lot.origin);
        if (!row) {
            rows.push_back(lots_row_of_lot(lot));
            continue;
        }
        // An existing row keeps its amounts; the lot fills only the empty ones, and its name is
        // not copied here.
        fill_if_empty(row->amt, lot.amt);
        fill_if_empty(row->dec, lot.dec);
        fill_if_empty(row->token_id, lot.token_id);
    }
    return changed;
}

void ov_kelvo_lots_add_cert_rows(const std::vector<OvKelvoOrdRow>& certs, std::vector<OvKelvoOrdRow>& rows,
                                 std::set<std::string>& listed_keys)
{
    for (const OvKelvoOrdRow& cert : certs) {
        // A row already naming this outpoint wins; the certificate is dropped whole and its key is
        // not added to listed_keys.
        if (ov_kelvo_find_by_outpoint(rows, cert.origin)) continue;
        // Only a 64-hex-digit txid yields a listed key.
        if (ov_kelvo_is_hex64(cert.txid)) listed_keys.insert(ov_kelvo_outpoint_key(cert.txid, cert.vout));
        rows.push_back(cert);
    }
}

void ov_kelvo_lots_add_owned_only(std::vector<OvKelvoOrdRow>& rows)
{
    for (const LocalOrd& owned : ov_kelvo_owned_ords) {
        // Rows that already name a hidden lot are left in place here;
        // ov_kelvo_lots_prune_hidden_dups removes them.
        if (owned.hidden) continue;
        OvKelvoOrdRow* row = ov_kelvo_find_by_outpoint(rows, owned.origin);
        if (!row) {
            rows.push_back(lots_row_of_owned(owned));
            continue;
        }
        fill_if_empty(row->name, owned.name);
        fill_if_empty(row->type, owned.type);
        fill_if_empty(row->icon, owned.icon);
    }
}

// Builds a fresh list in which the first row of each outpoint is kept and later ones only fill its
// empty name, type and art class. The identity flag is ORed, so one identity row marks the kept
// row. Rows are moved from, so the input is empty until it is reassigned at the end.
void ov_kelvo_lots_prune_hidden_dups(std::vector<OvKelvoOrdRow>& rows)
{
    std::vector<OvKelvoOrdRow> kept;
    for (OvKelvoOrdRow& row : rows) {
        const LocalOrd* owned = ov_kelvo_find_owned_ord(row.origin);
        if (owned && owned->hidden) continue;
        // The owned name only fills an empty row name; it never replaces one.
        if (owned) fill_if_empty(row.name, owned->name);
        OvKelvoOrdRow* first = ov_kelvo_find_by_outpoint(kept, row.origin);
        if (!first) {
            kept.push_back(std::move(row));
            continue;
        }
        fill_if_empty(first->name, row.name);
        fill_if_empty(first->type, row.type);
        fill_if_empty(first->art_class, row.art_class);
        first->identity = first->identity || row.identity;
    }
    rows = std::move(kept);
}
