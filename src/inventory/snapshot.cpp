/*
 * Saves and loads one wallet's lots snapshot as a JSON file. Loading is lenient: it skips elements
 * of the wrong kind and texts that are too short. Saving writes only the members that loading
 * reads back.
 */
#include "inventory/snapshot.h"

#include "base/data_dir.h"
#include "chain/outpoint.h"
#include "inventory/file_replace.h"
#include "platform/platform.h"
#include "wallet/file_io.h"
#include "wallet/json_io.h"

#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

constexpr size_t kOutpointMin = 66;

// With exact64 set, only texts of exactly 64 characters are kept. Otherwise texts shorter than
// kOutpointMin are skipped. Elements that are not text are passed over.
void read_texts(const json& doc, const char* key, std::vector<std::string>& out, bool exact64)
{
    auto it = doc.find(key);
    if (it == doc.end() || !it->is_array()) return;
    for (const json& e : *it) {
        if (!e.is_string()) continue;
        const std::string& s = e.get_ref<const std::string&>();
        if (exact64 ? s.size() == 64 : s.size() >= kOutpointMin) out.push_back(s);
    }
}

// Reads one "lots" element; false when a member has a type that ends the reading.
bool read_lot(const json& e, LocalOrd& lot)
{
    // Any of these text members that fails ov_json_text_member ends the whole load.
    const std::pair<const char*, std::string*> texts[] = {{"origin", &lot.origin}, {"txid", &lot.txid},
                                                          {"type", &lot.type},     {"name", &lot.name},
                                                          {"icon", &lot.icon},     {"address", &lot.address}};
    for (const auto& [key, out] : texts)
        if (!ov_json_text_member(e, key, *out)) return false;
    auto vout = e.find("vout");
    // A missing "vout" leaves the default.
    if (vout == e.end()) return true;
    // True reads as 1 and false as 0. A fractional number is truncated toward zero by the cast, so
    // 2.7 becomes 2.
    if (vout->is_boolean()) lot.vout = vout->get<bool>() ? 1 : 0;
    else if (vout->is_number_integer()) lot.vout = static_cast<int32_t>(vout->get<int64_t>());
    else if (vout->is_number()) lot.vout = static_cast<int32_t>(vout->get<double>());
    else return false;
    return true;
}

// False when a lot ended the reading.
bool read_lots(const json& doc, std::vector<LocalOrd>& lots)
{
    auto it = doc.find("lots");
    if (it == doc.end() || !it->is_array()) return true;
    for (const json& e : *it) {
        // Elements that are not objects are passed over, but a bad member inside an object stops
        // the load.
        if (!e.is_object()) continue;
        LocalOrd lot;
        if (!read_lot(e, lot)) return false;
        if (lot.origin.size() < kOutpointMin) continue;
        std::string txid;
        int32_t vout = 0;
        // A lot whose txid is not 64 characters takes its txid and vout from its origin when the
        // origin parses, and keeps its own values when it does not.
        if (lot.txid.size() != 64 && ov_kelvo_parse_outpoint(lot.origin, txid, vout)) {
            lot.txid = txid;
            lot.vout = vout;
        }
        lots.push_back(std::move(lot));
    }
    return true;
}

json lot_json(const LocalOrd& lot)
{
    // The empty optional texts are left out. Origin, txid and vout are always written.
    json e = {{"origin", lot.origin}, {"txid", lot.txid}, {"vout", lot.vout}};
    if (!lot.address.empty()) e["address"] = lot.address;
    if (!lot.icon.empty()) e["icon"] = lot.icon;
    if (!lot.name.empty()) e["name"] = lot.name;
    if (!lot.type.empty()) e["type"] = lot.type;
    return e;
}

}  // namespace

std::string ov_kelvo_snapshot_path(const std::string& wallet_key)
{
    return ov_base_dir() + "/ord_snap/" + wallet_key + ".json";
}

void ov_kelvo_load_snapshot(const std::string& wallet_key, OrdSnapshot& snapshot)
{
    // Reset first, so every early return leaves an empty snapshot or the part read so far.
    snapshot = OrdSnapshot{};
    if (wallet_key.empty()) return;
    std::string text;
    if (!ov_kelvo_read_file(ov_kelvo_snapshot_path(wallet_key), text)) return;
    json doc = json::parse(text, nullptr, false);
    if (!doc.is_object()) return;
    read_texts(doc, "txids", snapshot.txids, true);
    read_texts(doc, "token_ids", snapshot.token_ids, false);
    // A lot that stops the load also leaves "gone" unread, even though txids and token_ids were
    // already filled.
    if (!read_lots(doc, snapshot.lots)) return;
    read_texts(doc, "gone", snapshot.gone, false);
}

void ov_kelvo_save_snapshot(const std::string& wallet_key, const OrdSnapshot& snapshot)
{
    if (wallet_key.empty()) return;
    ov_platform_create_dirs(ov_base_dir() + "/ord_snap");
    json lots = json::array();
    for (const LocalOrd& lot : snapshot.lots) lots.push_back(lot_json(lot));
    const json doc = {{"gone", snapshot.gone}, {"lots", lots}, {"token_ids", snapshot.token_ids},
                      {"txids", snapshot.txids}};
    // ov_json_dump with -1 writes the compact form.
    ov_kelvo_replace_with(ov_kelvo_snapshot_path(wallet_key), ov_json_dump(doc, -1));
}
