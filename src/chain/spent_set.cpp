#include "chain/spent_set.h"

#include "base/clock.h"
#include "base/data_dir.h"
#include "base/held.h"
#include "base/hooks.h"
#include "chain/outpoint.h"
#include "platform/platform.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

std::unordered_set<std::string> ov_kelvo_spent_set;
std::unordered_map<std::string, int64_t> ov_kelvo_spent_stamps;

namespace {

constexpr size_t kFileKeyMax = 80;

bool stamp_recent(const std::string& key, int64_t now)
{
    auto it = ov_kelvo_spent_stamps.find(key);
    return it != ov_kelvo_spent_stamps.end() && now - it->second < kOvKelvoSpentGraceNs;
}

// Removes the key from the set and the stamps; true when it was in the set.
bool forget(const std::string& key)
{
    ov_kelvo_spent_stamps.erase(key);
    return ov_kelvo_spent_set.erase(key) > 0;
}

bool is_alnum_ascii(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The marks still hold in memory, but the old file would return after a restart, and with it
// coins this program has already spent: the user hears of it.
void report_unsaved(const std::string& err)
{
    const std::string prefix = "error: ";
    const std::string why = err.compare(0, prefix.size(), prefix) == 0 ? err.substr(prefix.size()) : err;
    ov_kelvo_emit_status("error: the spent coins of this wallet could not be saved (" + why +
                         "); after a restart a coin already spent may be offered again.\n");
}

} // namespace

bool ov_kelvo_outpoint_spent(const std::string& txid, int32_t vout)
{
    return ov_kelvo_keys_hold_outpoint(ov_kelvo_spent_set, txid, vout);
}

bool ov_kelvo_spent_recently(const std::string& txid, int32_t vout)
{
    int64_t now = ov_kelvo_steady_ns();
    for (const std::string& key : ov_kelvo_outpoint_keys(txid, vout))
        if (stamp_recent(key, now)) return true;
    return false;
}

void ov_kelvo_mark_spent(const std::string& txid, int32_t vout)
{
    ov_kelvo_mark_spent_all({{txid, vout}});
}

void ov_kelvo_mark_spent_all(const std::vector<std::pair<std::string, int32_t>>& outpoints)
{
    ov_kelvo_load_spent_outpoints();
    int64_t now = ov_kelvo_steady_ns();
    for (const auto& [txid, vout] : outpoints) {
        for (const std::string& key : ov_kelvo_outpoint_keys(txid, vout)) {
            ov_kelvo_spent_set.insert(key);
            ov_kelvo_spent_stamps[key] = now;
        }
    }
    ov_kelvo_save_spent_outpoints();
}

void ov_kelvo_unmark_spent(const std::vector<OvKelvoUtxo>& coins, bool force)
{
    if (coins.empty()) return;
    ov_kelvo_load_spent_outpoints();
    bool changed = false;
    for (const OvKelvoUtxo& coin : coins) {
        if (!force && ov_kelvo_spent_recently(coin.txid, coin.vout)) continue;
        for (const std::string& key : ov_kelvo_outpoint_keys(coin.txid, coin.vout)) changed |= forget(key);
    }
    if (changed) ov_kelvo_save_spent_outpoints();
}

std::string ov_kelvo_wallet_file_key()
{
    std::string source = ov_kelvo_wallet_id;
    if (source.empty()) source = ov_kelvo_identity_address;
    if (source.empty()) source = ov_kelvo_main_address;
    for (char& c : source)
        if (!is_alnum_ascii(c)) c = '_';
    if (source.empty()) return "wallet";
    if (source.size() > kFileKeyMax) source.resize(kFileKeyMax);
    return source;
}

std::string spent_snapshot_path()
{
    return ov_base_dir() + "/ord_snap/" + ov_kelvo_wallet_file_key() + "_spent.json";
}

void ov_kelvo_save_spent_outpoints()
{
    // Without a wallet there is no file of its own to keep; a shared "wallet" file would mix
    // the marks of different wallets.
    if (ov_kelvo_wallet_file_key() == "wallet") return;
    ov_platform_create_dirs(ov_base_dir() + "/ord_snap");
    std::vector<std::string> keys(ov_kelvo_spent_set.begin(), ov_kelvo_spent_set.end());
    std::sort(keys.begin(), keys.end());  // stable file contents for the same set
    nlohmann::json doc = nlohmann::json::object();
    doc["outpoints"] = keys;
    std::string text = doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string err;
    // Written whole or not at all: a truncated file would read as empty and free coins this
    // program already spent. A failed write keeps the old file; the next save writes all again.
    if (!ov_platform_write_file_atomic(spent_snapshot_path(), text, err)) report_unsaved(err);
}

void ov_kelvo_load_spent_outpoints()
{
    std::ifstream in(spent_snapshot_path(), std::ios::binary);
    if (!in) return;
    // Read through rdbuf: a read error (a folder where the file belongs) leaves the text empty
    // instead of throwing, as the iterator read does.
    std::ostringstream all;
    all << in.rdbuf();
    nlohmann::json doc = nlohmann::json::parse(all.str(), nullptr, false);
    if (!doc.is_object()) return;
    auto list = doc.find("outpoints");
    if (list == doc.end() || !list->is_array()) return;
    for (const nlohmann::json& entry : *list)
        if (entry.is_string() && !entry.get_ref<const std::string&>().empty())
            ov_kelvo_spent_set.insert(entry.get<std::string>());
}
