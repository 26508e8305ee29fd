/*
 * Reads the family button payments' record file and tells whether an outpoint was spent by one of
 * them. The path comes from the bound wallet id through ov_kelvo_button_file_tag. Each lookup
 * reloads the whole file under ov_kelvo_state_lock, and no use list is kept in memory.
 */
#include "coins/button_uses.h"

#include "base/held.h"
#include "chain/outpoint.h"
#include "coins/ledger_file.h"
#include "wallet/json_io.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <mutex>

using nlohmann::json;

namespace {

// Only the text elements of an "inputs" array count; anything else there protects nothing.
void read_inputs(const json& item, std::vector<std::string>& inputs)
{
    auto it = item.find("inputs");
    if (it == item.end() || !it->is_array()) return;
    // Inputs are stored in ov_kelvo_utxo_key form so they compare equal to the key that
    // ov_kelvo_is_button_input builds.
    for (const json& v : *it)
        if (v.is_string()) inputs.push_back(ov_kelvo_utxo_key(v.get<std::string>()));
}

bool read_copied(const json& item, bool& copied)
{
    copied = false;
    auto it = item.find("copied");
    // An absent "copied" member is valid and means false; a value that is not a boolean fails the
    // whole use.
    if (it == item.end()) return true;
    if (!it->is_boolean()) return false;
    copied = it->get<bool>();
    return true;
}

bool read_use(const json& item, ButtonUse& u)
{
    const bool typed = ov_json_text_member(item, "id", u.id) && ov_json_text_member(item, "payee", u.payee) &&
                       ov_kelvo_json_int64_member(item, "sats", 0, u.sats) &&
                       ov_json_text_member(item, "message", u.message) && ov_json_text_member(item, "raw", u.raw) &&
                       ov_json_text_member(item, "txid", u.txid) && read_copied(item, u.copied);
    // The && chain stops at the first member of the wrong type, and inputs are read only for a
    // fully typed use.
    if (typed) read_inputs(item, u.inputs);
    return typed;
}

} // namespace

std::string ov_kelvo_button_file_tag()
{
    std::string id = ov_kelvo_ledger_wallet_id();
    if (id.empty()) id = "none";
    return ov_kelvo_dropping_tag(id);
}

std::string ov_kelvo_button_uses_path()
{
    return ov_kelvo_ledger_folder("zbutton") + "/nokelvo_" + ov_kelvo_button_file_tag() + ".json";
}

bool ov_kelvo_load_button_uses(std::vector<ButtonUse>& uses)
{
    uses.clear();
    json doc;
    // A missing or unreadable file, or one of the wrong shape, gives an empty list and still
    // returns true.
    if (ov_kelvo_ledger_read(ov_kelvo_button_uses_path(), true, doc) != OvLedgerRead::ok) return true;
    if (!doc.is_object()) return true;
    auto list = doc.find("uses");
    if (list == doc.end() || !list->is_array()) return true;
    for (const json& item : *list) {
        if (!item.is_object()) continue;
        ButtonUse u;
        // A typed failure ends the reading but keeps the uses already read. A use without an id or
        // a raw transaction is skipped.
        if (!read_use(item, u)) break;
        if (!u.id.empty() && !u.raw.empty()) uses.push_back(std::move(u));
    }
    return true;
}

bool ov_kelvo_is_button_input(const std::string& txid, int32_t vout)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    const std::string key = ov_kelvo_utxo_key(txid + "_" + std::to_string(vout));
    std::vector<ButtonUse> uses;
    ov_kelvo_load_button_uses(uses);
    for (const ButtonUse& u : uses)
        if (std::find(u.inputs.begin(), u.inputs.end(), key) != u.inputs.end()) return true;
    return false;
}
