/*
 * Keeps one JSON file per wallet that lists the coins reserved for marketplace listings, in the
 * ledger folder's "tovani" subfolder. Every edit takes ov_kelvo_state_lock and reads the whole
 * file through read_ledger. It refuses when the file exists but does not read cleanly, otherwise
 * changes the vector in memory and rewrites the whole list through save_to. Outpoints are compared
 * only after ov_kelvo_utxo_key and listing txids only after lower_string, both when read from the
 * file and when passed in, so stored and asked keys agree. Load and the reserved test read the
 * file without taking the lock themselves.
 */
#include "coins/reserve_ledger.h"

#include "base/held.h"
#include "base/text.h"
#include "chain/outpoint.h"
#include "coins/ledger_file.h"

#include <nlohmann/json.hpp>

#include <mutex>

using nlohmann::json;

namespace {

// The tag is cut to its first 64 bytes after the byte replacement, so wallet ids that agree in
// their first 64 bytes share one file.
constexpr size_t kTagMax = 64;
// 64 txid digits, "_" and at least one index digit.
constexpr size_t kMinUtxoKey = 66;
// A listing txid must have exactly this many characters for rebind to accept it or to match a
// stored listing.
constexpr size_t kTxidDigits = 64;

// Each edit returns one of these fixed texts on failure, or an empty string on success.
const char* const kBadUtxo = "error: bad UTXO.";
const char* const kAlreadyListed = "error: that UTXO is already listed.";
const char* const kCouldNotWrite = "error: could not write Tovani reserve.";
const char* const kNoReserveForUtxo = "error: no reserve for that UTXO.";
const char* const kCouldNotUpdate = "error: could not update Tovani reserve.";
const char* const kBadRebind = "error: bad rebind.";
const char* const kNoReserveForListing = "error: no reserve for that listing.";

// Byte-wise: each byte of a multi-byte UTF-8 character fails this test and becomes its own "_".
bool is_tag_byte(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// One element as a reserve; false when it is not an object or a member has the wrong type
// (the readable members are still taken, so its coin stays blocked).
bool read_reserve(const json& item, TovaniReserve& r)
{
    if (!item.is_object()) return false;
    bool good = true;
    auto text = [&](const char* key, std::string& out) {
        out.clear();
        auto it = item.find(key);
        if (it == item.end()) return;
        if (it->is_string()) out = it->get<std::string>();
        else good = false;
    };
    // A missing member leaves its text empty and keeps good true; only a present member that is
    // not a string marks the element bad.
    text("utxo", r.utxo);
    text("origin", r.origin);
    text("listing", r.listing);
    // Normalised through the same ov_kelvo_utxo_key as every lookup key, so stored and asked keys
    // compare equal.
    r.utxo = ov_kelvo_utxo_key(r.utxo);
    r.listing = lower_string(r.listing);
    // exp stays 0 when absent; a present value that ov_kelvo_json_int64 rejects marks the element
    // bad.
    r.exp = 0;
    auto exp = item.find("exp");
    if (exp != item.end() && !ov_kelvo_json_int64(*exp, r.exp)) good = false;
    return good;
}

// The ledger as its file holds it. "clean" is false when the file is damaged or holds an
// element that does not read as a reserve: rewriting it would lose what it holds.
struct Ledger {
    OvLedgerRead read = OvLedgerRead::missing;
    bool clean = true;
    std::vector<TovaniReserve> reserves;
};

Ledger read_ledger(const std::string& path)
{
    Ledger ledger;
    json doc;
    ledger.read = ov_kelvo_ledger_read(path, true, doc);
    if (ledger.read != OvLedgerRead::ok) {
        // Only a missing file counts as clean, so an add may create it from an empty ledger; any
        // other failed read makes every edit refuse.
        ledger.clean = ledger.read == OvLedgerRead::missing;
        return ledger;
    }
    if (!doc.is_object()) {
        ledger.clean = false;
        return ledger;
    }
    auto list = doc.find("reserves");
    // An object without "reserves" is a clean, empty ledger.
    if (list == doc.end()) return ledger;
    if (!list->is_array()) {
        ledger.clean = false;
        return ledger;
    }
    for (const json& item : *list) {
        TovaniReserve r;
        if (!read_reserve(item, r)) ledger.clean = false;
        // Elements whose normalised utxo is empty are not kept; a partly readable element with a
        // coin stays listed and so still blocks that coin.
        if (!r.utxo.empty()) ledger.reserves.push_back(std::move(r));
    }
    return ledger;
}

std::string refusal(const std::string& path)
{
    return "error: the Tovani reserve ledger " + path + " does not read as a ledger; it was left unchanged.";
}

bool save_to(const std::string& path, const std::vector<TovaniReserve>& reserves)
{
    // The whole list is written in vector order each time; the write's error text is dropped and
    // only success is returned.
    json list = json::array();
    for (const TovaniReserve& r : reserves)
        list.push_back({{"utxo", r.utxo}, {"origin", r.origin}, {"listing", r.listing}, {"exp", r.exp}});
    std::string err;
    return ov_kelvo_ledger_write(path, ov_kelvo_ledger_bytes({{"reserves", list}}, 2), err);
}

} // namespace

std::string ov_kelvo_reserve_file_tag(const std::string& wallet_id)
{
    // Example: "my wallet/1" becomes "my_wallet_1"; an empty id becomes "wallet".
    std::string tag = wallet_id;
    for (char& c : tag)
        if (!is_tag_byte(c)) c = '_';
    if (tag.empty()) return "wallet";
    if (tag.size() > kTagMax) tag.resize(kTagMax);
    return tag;
}

std::string ov_kelvo_tovani_reserves_path()
{
    std::string id = ov_kelvo_ledger_wallet_id();
    // With no wallet bound the tag is "none", so reserves made then go to reserves_none.json.
    if (id.empty()) id = "none";
    return ov_kelvo_ledger_folder("tovani") + "/reserves_" + ov_kelvo_reserve_file_tag(id) + ".json";
}

bool ov_kelvo_load_tovani_reserves(std::vector<TovaniReserve>& reserves)
{
    // Missing and damaged files both give an empty or partial list here; unlike the edits, loading
    // never refuses.
    reserves = read_ledger(ov_kelvo_tovani_reserves_path()).reserves;
    return true;
}

bool ov_kelvo_save_tovani_reserves(const std::vector<TovaniReserve>& reserves)
{
    return save_to(ov_kelvo_tovani_reserves_path(), reserves);
}

std::string ov_kelvo_tovani_reserve_add(const std::string& utxo, const std::string& origin, int64_t exp)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    const std::string key = ov_kelvo_utxo_key(utxo);
    // Checked before the file is read, so a malformed outpoint is rejected even when the ledger is
    // damaged.
    if (key.size() < kMinUtxoKey) return kBadUtxo;
    const std::string path = ov_kelvo_tovani_reserves_path();
    Ledger ledger = read_ledger(path);
    if (!ledger.clean) return refusal(path);
    for (const TovaniReserve& r : ledger.reserves)
        if (r.utxo == key) return kAlreadyListed;
    // The listing starts empty and is filled by set_listing once the listing post's txid is known.
    ledger.reserves.push_back({key, origin, "", exp});
    return save_to(path, ledger.reserves) ? "" : kCouldNotWrite;
}

std::string ov_kelvo_tovani_reserve_set_listing(const std::string& utxo, const std::string& listing)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    const std::string key = ov_kelvo_utxo_key(utxo);
    // The listing text is only lower-cased, not checked; every reserve of the coin gets it.
    const std::string lst = lower_string(listing);
    const std::string path = ov_kelvo_tovani_reserves_path();
    Ledger ledger = read_ledger(path);
    if (!ledger.clean) return refusal(path);
    bool matched = false;
    for (TovaniReserve& r : ledger.reserves) {
        if (r.utxo != key) continue;
        r.listing = lst;
        matched = true;
    }
    if (!matched) return kNoReserveForUtxo;
    return save_to(path, ledger.reserves) ? "" : kCouldNotUpdate;
}

std::string ov_kelvo_tovani_reserve_release(const std::string& utxo_or_listing)
{
    // Every reserve whose listing is still unknown has an empty listing txid; an empty text
    // would match them all.
    if (utxo_or_listing.empty()) return "";
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // The one text is tried both as an outpoint key and as a listing txid, so either one releases
    // the reserve.
    const std::string key = ov_kelvo_utxo_key(utxo_or_listing);
    const std::string lx = lower_string(utxo_or_listing);
    const std::string path = ov_kelvo_tovani_reserves_path();
    Ledger ledger = read_ledger(path);
    if (!ledger.clean) return refusal(path);
    std::vector<TovaniReserve> kept;
    for (TovaniReserve& r : ledger.reserves)
        if (r.utxo != key && r.listing != lx) kept.push_back(std::move(r));
    // Nothing was removed: success, and the file is not rewritten.
    if (kept.size() == ledger.reserves.size()) return "";
    return save_to(path, kept) ? "" : kCouldNotUpdate;
}

std::string ov_kelvo_tovani_reserve_rebind(const std::string& listing, const std::string& new_utxo)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    const std::string lst = lower_string(listing);
    const std::string key = ov_kelvo_utxo_key(new_utxo);
    // Both inputs are checked before the file is read, so a bad rebind is refused whatever state
    // the ledger is in.
    if (lst.size() != kTxidDigits || key.size() < kMinUtxoKey) return kBadRebind;
    const std::string path = ov_kelvo_tovani_reserves_path();
    Ledger ledger = read_ledger(path);
    if (!ledger.clean) return refusal(path);
    bool matched = false;
    for (TovaniReserve& r : ledger.reserves) {
        if (r.listing.size() != kTxidDigits || r.listing != lst) continue;
        // Every reserve of the listing moves to the new coin and keeps its origin and exp.
        r.utxo = key;
        matched = true;
    }
    if (!matched) return kNoReserveForListing;
    return save_to(path, ledger.reserves) ? "" : kCouldNotUpdate;
}

bool ov_kelvo_is_tovani_reserved(const std::string& txid, int32_t vout)
{
    // The key is built as txid_vout through the same normaliser as stored keys; the file is read
    // afresh on each call and no lock is taken here.
    const std::string key = ov_kelvo_utxo_key(txid + "_" + std::to_string(vout));
    for (const TovaniReserve& r : read_ledger(ov_kelvo_tovani_reserves_path()).reserves)
        if (r.utxo == key) return true;
    return false;
}
