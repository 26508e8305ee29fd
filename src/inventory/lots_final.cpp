/*
 * Finishing passes over the assembled rows. Nameless amountless BSV-20 stubs are dropped and their
 * owned entries hidden, and rows sharing an output key are reduced to the first. A token's
 * amountless rows are dropped once another row of it carries an amount, and the rows of one token
 * id fold into a single balance row with summed amounts. The snapshot records the lots, token ids
 * and txids seen, and reports as gone those earlier outpoints that no current row still holds.
 * Stub removal changes the owned list, so it needs the same lock as lot assembly.
 */
#include "inventory/lots_final.h"

#include "base/text.h"
#include "chain/outpoint.h"
#include "inventory/bsv20.h"
#include "inventory/owned_ords.h"
#include "inventory/token_meta.h"

namespace {

// A stub is a row typed "bsv-20" with no amount whose name is empty or one that ov_kelvo_is_ticker
// accepts; any row with an amount is never a stub.
bool lots_is_stub(const OvKelvoOrdRow& row)
{
    if (row.type.find("bsv-20") == std::string::npos || !row.amt.empty()) return false;
    return row.name.empty() || ov_kelvo_is_ticker(row.name);
}

// The lower-case "txid_vout" of a row whose txid is 64 hex digits, else "".
std::string lots_txid_key(const OvKelvoOrdRow& row)
{
    // Unlike ov_kelvo_row_key, this requires hex digits, so a 64-character non-hex txid gives no
    // key.
    if (!ov_kelvo_is_hex64(row.txid)) return "";
    return lower_string(row.txid) + "_" + std::to_string(row.vout);
}

bool lots_is_unresolved(const OvKelvoOrdRow& row, const std::set<std::string>& unresolved)
{
    // A row is unresolved when either its lower-cased origin or its txid key is in the set, so the
    // set must hold lower-case keys.
    if (unresolved.count(lower_string(row.origin))) return true;
    const std::string key = lots_txid_key(row);
    return !key.empty() && unresolved.count(key);
}

// Only identity and display fields are copied; amounts, decimals and token id are left out of the
// snapshot lot.
LocalOrd lots_snapshot_lot(const OvKelvoOrdRow& row)
{
    LocalOrd lot;
    lot.origin = row.origin;
    lot.txid = row.txid;
    lot.vout = row.vout;
    lot.type = row.type;
    lot.name = row.name;
    lot.icon = row.icon;
    lot.address = row.address;
    return lot;
}

// The outpoints the wallet still holds: a gone entry for one of them would be wrong.
std::set<std::string> lots_current_keys(const std::vector<OvKelvoOrdRow>& rows, const OvKelvoLotsSeen& seen)
{
    std::set<std::string> keys;
    for (const OvKelvoOrdRow& row : rows) {
        // Unresolved rows do not count as held, so a dropped or previously gone outpoint they name
        // is still reported gone.
        if (lots_is_unresolved(row, seen.unresolved)) continue;
        keys.insert(lower_string(row.origin));
        const std::string key = lots_txid_key(row);
        if (!key.empty()) keys.insert(key);
    }
    return keys;
}

std::vector<std::string> lots_gone(const std::vector<OvKelvoOrdRow>& rows, const OrdSnapshot& loaded,
                                   const OvKelvoLotsSeen& seen)
{
    // Candidates are this run's dropped keys plus the loaded gone list lower-cased; only those
    // over 65 characters (64-digit txid, "_" and at least one vout digit) can be reported.
    std::set<std::string> candidates = seen.dropped;
    for (const std::string& g : loaded.gone) candidates.insert(lower_string(g));
    const std::set<std::string> current = lots_current_keys(rows, seen);
    std::vector<std::string> gone;
    for (const std::string& c : candidates)
        if (c.size() > 65 && !current.count(c)) gone.push_back(c);
    return gone;
}

// Whether a member other than the deploy outpoint itself holds some of the token.
bool lots_has_other_origin(const std::vector<OvKelvoOrdRow>& group, const std::string& key)
{
    // Here key is the lower-cased token id, which is compared with each member's origin.
    for (const OvKelvoOrdRow& m : group)
        if (lower_string(m.origin) != key) return true;
    return false;
}

// Appends the member's outpoint and amount, adds the amount into the head's total, and fills the
// head's empty dec, icon and name. One member with height below 1 makes the whole balance
// unconfirmed (height 0), and the named flags are ORed.
void lots_take_member(OvKelvoOrdRow& head, const OvKelvoOrdRow& member)
{
    if (head.dec.empty()) head.dec = member.dec;
    if (head.icon.empty()) head.icon = member.icon;
    if (head.name.empty()) head.name = member.name;
    if (member.height < 1) head.height = 0;
    head.own_unnamed = head.own_unnamed || member.own_unnamed;
    head.named = head.named || member.named;
    head.outpoints.push_back(member.origin);
    head.outpoint_amts.push_back(member.amt);
    head.amt = ov_kelvo_dec_add(head.amt, member.amt);
}

// The head starts as a copy of the first row with its amount and outpoint lists cleared, so only
// the members taken contribute. A repeated lower-case origin is skipped, though an empty origin
// never is. For example, token id "abc…_0" with members "abc…_0" and "def…_1", when the index
// lists only "def…_1": the deploy member is skipped, and the balance is def's amount under origin
// "def…_1".
OvKelvoOrdRow lots_merge_group(const std::vector<OvKelvoOrdRow>& group, const std::set<std::string>& index_tokens)
{
    OvKelvoOrdRow head = group.front();
    head.amt.clear();
    head.outpoints.clear();
    head.outpoint_amts.clear();
    const OvKelvoOrdRow* first = nullptr;  // the first member taken in names the balance
    const std::string deploy = lower_string(head.token_id);
    std::set<std::string> member_keys;
    for (const OvKelvoOrdRow& member : group) {
        const std::string key = lower_string(member.origin);
        if (!key.empty() && !member_keys.insert(key).second) continue;
        // The index no longer lists the deploy output unspent: its amount moved on.
        if (!index_tokens.empty() && key == deploy && !index_tokens.count(key) && lots_has_other_origin(group, key))
            continue;
        lots_take_member(head, member);
        if (!first) first = &member;
    }
    if (head.outpoints.empty()) head.outpoints.push_back(head.origin);
    // The balance is named by its first member taken, and txid and vout below come from that same
    // member.
    head.origin = head.outpoints.front();
    if (first) {
        head.txid = first->txid;
        head.vout = first->vout;
    }
    return head;
}

}  // namespace

// Removes stubs, hiding any visible owned entry they name, and keeps only the first row of each
// non-empty row key. Stubs use up no key. Returns true only when some owned entry was newly
// hidden.
bool ov_kelvo_lots_drop_stubs(std::vector<OvKelvoOrdRow>& rows)
{
    bool hid = false;
    std::set<std::string> seen;
    std::vector<OvKelvoOrdRow> kept;
    for (OvKelvoOrdRow& row : rows) {
        if (lots_is_stub(row)) {
            LocalOrd* owned = ov_kelvo_find_owned_ord(row.origin);
            // The chained assignment sets both the owned entry's hidden flag and the result.
            if (owned && !owned->hidden) owned->hidden = hid = true;
            continue;
        }
        const std::string key = ov_kelvo_row_key(row);
        if (!key.empty() && !seen.insert(key).second) continue;
        kept.push_back(std::move(row));
    }
    rows = std::move(kept);
    return hid;
}

// Token ids keep token_keys in their given order, then append each new row token id. Txids are the
// union of the loaded ones and every 64-hex row txid. Rows whose status is unknown (matched by
// exact origin) or unresolved add nothing.
OrdSnapshot ov_kelvo_lots_build_snapshot(const std::vector<OvKelvoOrdRow>& rows,
                                         const std::vector<std::string>& token_keys,
                                         const OrdSnapshot& loaded, const OvKelvoLotsSeen& seen)
{
    OrdSnapshot snap;
    snap.token_ids = token_keys;
    std::set<std::string> token_set(token_keys.begin(), token_keys.end());
    std::set<std::string> txids(loaded.txids.begin(), loaded.txids.end());
    std::set<std::string> lot_origins;
    for (const OvKelvoOrdRow& row : rows) {
        if (seen.unknown_status.count(row.origin) || lots_is_unresolved(row, seen.unresolved)) continue;
        if (!row.token_id.empty() && token_set.insert(row.token_id).second) snap.token_ids.push_back(row.token_id);
        if (ov_kelvo_is_hex64(row.txid)) txids.insert(row.txid);
        // A "local" lot is known only from the owned list, which already remembers it; as a
        // snapshot lot it would come back typed (a nameless token stub, or "local" written
        // into the owned entry and the wallet saved on every later run).
        if (row.type != "local" && row.origin.size() > 65 && lot_origins.insert(row.origin).second)
            snap.lots.push_back(lots_snapshot_lot(row));
    }
    // Assigned from a set, so the txids come out sorted and without repeats.
    snap.txids.assign(txids.begin(), txids.end());
    snap.gone = lots_gone(rows, loaded, seen);
    return snap;
}

// For example, rows of token "X" with amounts "3" and "": the empty one is dropped. When no row of
// "X" has an amount, all of them are kept. Token ids are compared lower-cased.
void ov_kelvo_lots_drop_amountless(std::vector<OvKelvoOrdRow>& rows)
{
    std::set<std::string> held;
    for (const OvKelvoOrdRow& row : rows)
        if (!row.token_id.empty() && !row.amt.empty()) held.insert(lower_string(row.token_id));
    std::vector<OvKelvoOrdRow> kept;
    for (OvKelvoOrdRow& row : rows) {
        if (!row.token_id.empty() && row.amt.empty() && held.count(lower_string(row.token_id))) continue;
        kept.push_back(std::move(row));
    }
    rows = std::move(kept);
}

void ov_kelvo_lots_merge_tokens(std::vector<OvKelvoOrdRow>& rows, const std::set<std::string>& index_tokens)
{
    // Marks rows already folded into an earlier group. Groups match token ids exactly
    // (case-sensitive), and a later row of the same id joins even when its amount is empty.
    std::vector<bool> used(rows.size(), false);
    std::vector<OvKelvoOrdRow> out;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (used[i]) continue;
        // Rows without a token id or amount pass through unchanged; each merged group takes the
        // position of its first row.
        if (rows[i].token_id.empty() || rows[i].amt.empty()) {
            out.push_back(rows[i]);
            continue;
        }
        std::vector<OvKelvoOrdRow> group = {rows[i]};
        for (size_t j = i + 1; j < rows.size(); ++j) {
            if (used[j] || rows[j].token_id != rows[i].token_id) continue;
            used[j] = true;
            group.push_back(rows[j]);
        }
        out.push_back(lots_merge_group(group, index_tokens));
    }
    rows = std::move(out);
}
