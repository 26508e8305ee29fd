/*
 * Reads and writes the trading holds of the bound wallet: a JSON object whose "holds" array gives
 * each hold's outpoint, listing, trade, sats and cover. Loading is all or nothing, because one
 * malformed element empties the list and returns false. The held-coin check and the move both
 * reload the file on each call instead of keeping a copy. They compare outpoints only through
 * ov_kelvo_utxo_key.
 */
#include "coins/pexmar_holds.h"

#include "base/hooks.h"
#include "chain/outpoint.h"
#include "coins/ledger_file.h"
#include "coins/reserve_ledger.h"
#include "wallet/json_io.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

using nlohmann::json;

namespace {

bool read_hold(const json& item, PexmarHold& h)
{
    if (!item.is_object()) return false;
    return ov_json_text_member(item, "utxo", h.utxo) && ov_json_text_member(item, "listing", h.listing) &&
           ov_json_text_member(item, "trade", h.trade) && ov_kelvo_json_int64_member(item, "sats", 0, h.sats) &&
           ov_kelvo_json_int64_member(item, "cover", 0, h.cover);
}

bool read_holds(const json& doc, std::vector<PexmarHold>& holds)
{
    if (!doc.is_object()) return false;
    auto list = doc.find("holds");
    // An object without "holds" reads as no holds, which is not a failure.
    if (list == doc.end()) return true;
    if (!list->is_array()) return false;
    for (const json& item : *list) {
        PexmarHold h;
        if (!read_hold(item, h)) return false;
        // An element with an empty utxo reads without error but is dropped.
        if (!h.utxo.empty()) holds.push_back(std::move(h));
    }
    return true;
}

} // namespace

std::string ov_kelvo_pexmar_holds_path()
{
    std::string id = ov_kelvo_ledger_wallet_id();
    // An unbound wallet still gets a file name.
    if (id.empty()) id = "none";
    return ov_kelvo_ledger_folder("pexmar") + "/reserves_" + ov_kelvo_reserve_file_tag(id) + ".json";
}

bool ov_kelvo_load_pexmar_holds(std::vector<PexmarHold>& holds)
{
    holds.clear();
    json doc;
    const OvLedgerRead read = ov_kelvo_ledger_read(ov_kelvo_pexmar_holds_path(), false, doc);
    if (read == OvLedgerRead::missing) return true;
    // holds is cleared again because read_holds may have appended elements before it met a bad
    // one.
    if (read == OvLedgerRead::unreadable || !read_holds(doc, holds)) {
        holds.clear();
        return false;
    }
    return true;
}

bool ov_kelvo_save_pexmar_holds(const std::vector<PexmarHold>& holds)
{
    json list = json::array();
    for (const PexmarHold& h : holds)
        list.push_back({{"utxo", h.utxo}, {"listing", h.listing}, {"trade", h.trade}, {"sats", h.sats},
                        {"cover", h.cover}});
    std::string err;
    if (ov_kelvo_ledger_write(ov_kelvo_pexmar_holds_path(), ov_kelvo_ledger_bytes({{"holds", list}}, 2), err))
        return true;
    ov_kelvo_emit_status("error: the trading holds were not moved: " + err);
    return false;
}

bool ov_kelvo_is_pexmar_held(const std::string& txid, int32_t vout)
{
    // Built as "<txid>_<vout>" and normalised the same way as each hold's utxo, so the two forms
    // compare equal.
    const std::string key = ov_kelvo_utxo_key(txid + "_" + std::to_string(vout));
    std::vector<PexmarHold> holds;
    // A file that does not read makes every coin count as not held.
    if (!ov_kelvo_load_pexmar_holds(holds)) return false;
    for (const PexmarHold& h : holds)
        if (ov_kelvo_utxo_key(h.utxo) == key) return true;
    return false;
}

void ov_kelvo_move_pexmar_holds(const std::vector<std::string>& spent, const std::string& new_outpoint,
                                int64_t new_sats)
{
    if (new_outpoint.empty() || spent.empty() || new_sats <= 0) return;
    std::vector<PexmarHold> holds;
    if (!ov_kelvo_load_pexmar_holds(holds) || holds.empty()) return;
    std::unordered_set<std::string> spent_keys;
    for (const std::string& s : spent) spent_keys.insert(ov_kelvo_utxo_key(s));
    const std::string new_key = ov_kelvo_utxo_key(new_outpoint);
    bool moved = false;
    for (PexmarHold& h : holds) {
        // Every hold on any spent outpoint is moved, so several holds can end on the one new
        // outpoint, each with new_sats.
        if (!spent_keys.count(ov_kelvo_utxo_key(h.utxo))) continue;
        h.utxo = new_key;
        h.sats = new_sats;
        moved = true;
    }
    // The file is rewritten only when a hold moved.
    if (moved) ov_kelvo_save_pexmar_holds(holds);
}
