/*
 * Reads the gallery reserve ledger of the bound wallet into GalleryReserve records and says
 * whether a coin is held by a live reserve. Loading goes through ov_kelvo_ledger_read, and each
 * element of the "reserves" array passes read_reserve. Its outpoint texts are rewritten by
 * ov_kelvo_utxo_key so they match keys built the same way elsewhere. The query function reloads
 * the file on every call.
 */
#include "coins/gallery_reserves.h"

#include "base/clock.h"
#include "chain/outpoint.h"
#include "coins/ledger_file.h"
#include "coins/reserve_ledger.h"
#include "wallet/json_io.h"

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// An absent "spot" leaves 0, a boolean maps to 1 or 0, and any other value must read as an int32
// or the whole reserve is rejected.
bool read_spot(const json& item, int32_t& spot)
{
    spot = 0;
    auto it = item.find("spot");
    if (it == item.end()) return true;
    if (it->is_boolean()) {
        spot = it->get<bool>() ? 1 : 0;
        return true;
    }
    return ov_kelvo_json_int32(*it, spot);
}

bool read_reserve(const json& item, GalleryReserve& r)
{
    if (!item.is_object()) return false;
    if (!ov_json_text_member(item, "pic_utxo", r.pic_utxo) || !ov_json_text_member(item, "cert_utxo", r.cert_utxo) ||
        !ov_json_text_member(item, "pic", r.pic) || !ov_json_text_member(item, "cert", r.cert))
        return false;
    // Both keys are normalised here, so the lookup below and the gathering's claimed set compare
    // like with like.
    r.pic_utxo = ov_kelvo_utxo_key(r.pic_utxo);
    r.cert_utxo = ov_kelvo_utxo_key(r.cert_utxo);
    return ov_kelvo_json_int64_member(item, "price_sats", -1, r.price_sats) &&
           ov_kelvo_json_int64_member(item, "exp", 0, r.exp) && read_spot(item, r.spot);
}

} // namespace

std::string ov_kelvo_gallery_reserves_path()
{
    std::string id = ov_kelvo_ledger_wallet_id();
    if (id.empty()) id = "none";
    return ov_kelvo_ledger_folder("gallery") + "/reserves_" + ov_kelvo_reserve_file_tag(id) + ".json";
}

bool ov_kelvo_load_gallery_reserves(std::vector<GalleryReserve>& reserves)
{
    reserves.clear();
    json doc;
    // Any read result other than ok, a root that is not an object, or a missing or non-array
    // "reserves" gives an empty list, and still returns true.
    if (ov_kelvo_ledger_read(ov_kelvo_gallery_reserves_path(), false, doc) != OvLedgerRead::ok) return true;
    if (!doc.is_object()) return true;
    auto list = doc.find("reserves");
    if (list == doc.end() || !list->is_array()) return true;
    for (const json& item : *list) {
        GalleryReserve r;
        // Break, not continue: one malformed element ends the reading, though the reserves before
        // it are kept. An entry with an empty pic_utxo is only skipped.
        if (!read_reserve(item, r)) break;
        if (!r.pic_utxo.empty()) reserves.push_back(std::move(r));
    }
    return true;
}

bool ov_kelvo_is_gallery_reserved(const std::string& txid, int32_t vout)
{
    const std::string key = ov_kelvo_utxo_key(txid + "_" + std::to_string(vout));
    std::vector<GalleryReserve> reserves;
    ov_kelvo_load_gallery_reserves(reserves);
    const int64_t now = ov_kelvo_unix_now();
    for (const GalleryReserve& r : reserves) {
        // Live means exp is 0 or less, or exp is not before now. An exp equal to now is still
        // live; now minus 1 has expired.
        const bool live = r.exp <= 0 || r.exp >= now;
        if (live && (r.pic_utxo == key || r.cert_utxo == key)) return true;
    }
    return false;
}
