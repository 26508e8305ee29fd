/*
 * Keeps the per-wallet list of offer locks in one JSON file and edits it by load, change, save.
 * Adding and removing both refuse when the file is damaged, and pruning drops locks whose outpoint
 * the spent set holds. The outpoints to lock come from the inputs of the transaction in a posted
 * offer.
 */
#include "coins/offer_locks.h"

#include "base/text.h"
#include "chain/hex.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "chain/tx.h"
#include "wallet/json_io.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdlib>

using nlohmann::json;

namespace {

constexpr size_t kMinOfferDigits = 80;

std::string refusal(const std::string& path)
{
    return "error: the offer locks " + path + " do not read as offer locks; they were left unchanged.";
}

std::string hex_digits_lower(const std::string& text)
{
    // Keeps only hex digits, so blanks and line breaks in the pasted offer vanish: "AB cd\n01"
    // gives "abcd01".
    std::string digits;
    for (char c : text) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (hex) digits += c;
    }
    return lower_string(digits);
}

// The outpoint of a lock "txid_index" with a 64-digit txid; false for any other text.
bool lock_outpoint(const std::string& lock, std::string& txid, int32_t& vout)
{
    // The last "_" must sit at 64 so the text before it is exactly the txid; rfind gives npos when
    // there is none. The index must be 1 to 10 decimal digits no larger than 2147483647, so
    // "..._7" gives vout 7 and "..._4294967295" is refused.
    const size_t cut = lock.rfind('_');
    if (cut != 64 || !ov_kelvo_is_hex64(lock.substr(0, 64))) return false;
    const std::string index = lock.substr(65);
    if (index.empty() || index.size() > 10) return false;
    for (char c : index)
        if (c < '0' || c > '9') return false;
    const long long value = std::strtoll(index.c_str(), nullptr, 10);
    if (value > 0x7fffffffLL) return false;
    txid = lock.substr(0, 64);
    vout = static_cast<int32_t>(value);
    return true;
}

} // namespace

std::string ov_kelvo_offer_lock_tag()
{
    std::string id = ov_kelvo_ledger_wallet_id();
    if (id.empty()) id = "none";
    return ov_kelvo_dropping_tag(id);
}

std::string offer_locks_path()
{
    return ov_kelvo_ledger_folder("gallery") + "/offer_locks_" + ov_kelvo_offer_lock_tag() + ".json";
}

OvLedgerRead load_offer_locks(std::vector<std::string>& locks)
{
    locks.clear();
    json doc;
    const OvLedgerRead read = ov_kelvo_ledger_read(offer_locks_path(), true, doc);
    if (read != OvLedgerRead::ok) return read;
    if (!doc.is_object()) return OvLedgerRead::unreadable;
    auto list = doc.find("utxos");
    // A file without "utxos" is an empty list, not damage.
    if (list == doc.end()) return OvLedgerRead::ok;
    if (!list->is_array()) return OvLedgerRead::unreadable;
    OvLedgerRead result = OvLedgerRead::ok;
    for (const json& item : *list) {
        if (!item.is_string()) {
            result = OvLedgerRead::unreadable;
            continue;
        }
        // Lower-cased so that the exact comparisons in add and remove match however the key was
        // written.
        std::string lock = lower_string(item.get<std::string>());
        if (!lock.empty()) locks.push_back(std::move(lock));
    }
    return result;
}

bool save_offer_locks(const std::vector<std::string>& locks, std::string& err)
{
    json doc = {{"utxos", locks}};
    return ov_kelvo_ledger_write(offer_locks_path(), ov_kelvo_ledger_bytes(doc, 2), err);
}

std::string ov_kelvo_add_offer_locks(const std::vector<std::string>& outpoints)
{
    std::vector<std::string> locks;
    // Only an unreadable file refuses; a missing one starts from an empty list and is created by
    // the save.
    if (load_offer_locks(locks) == OvLedgerRead::unreadable) return refusal(offer_locks_path());
    for (const std::string& outpoint : outpoints) {
        std::string lock = lower_string(outpoint);
        // The linear search keeps file order and stops duplicates: adding "A_1" while "a_1" is
        // held changes nothing.
        if (lock.empty() || std::find(locks.begin(), locks.end(), lock) != locks.end()) continue;
        locks.push_back(std::move(lock));
    }
    std::string err;
    return save_offer_locks(locks, err) ? "" : "error: could not write the offer locks: " + err;
}

std::string ov_kelvo_remove_offer_locks(const std::vector<std::string>& outpoints)
{
    std::vector<std::string> locks;
    if (load_offer_locks(locks) == OvLedgerRead::unreadable) return refusal(offer_locks_path());
    const size_t before = locks.size();
    for (const std::string& outpoint : outpoints) {
        const std::string lock = lower_string(outpoint);
        // Erase-remove drops every copy of the key, not just the first.
        locks.erase(std::remove(locks.begin(), locks.end(), lock), locks.end());
    }
    // An unchanged count means nothing matched, so the file is not rewritten.
    if (locks.size() == before) return "";
    std::string err;
    return save_offer_locks(locks, err) ? "" : "error: could not write the offer locks: " + err;
}

void prune_spent_offer_locks(std::vector<std::string>& kept)
{
    std::vector<std::string> locks;
    const OvLedgerRead read = load_offer_locks(locks);
    kept.clear();
    for (std::string& lock : locks) {
        std::string txid;
        int32_t vout = 0;
        // A lock not in "txid_index" form is kept, since no spent check applies to it.
        if (lock_outpoint(lock, txid, vout) && ov_kelvo_outpoint_spent(txid, vout)) continue;
        kept.push_back(std::move(lock));
    }
    // Nothing is saved for a missing file, for an unreadable one (left as it is), or when every
    // lock stayed.
    if (read != OvLedgerRead::ok || kept.size() == locks.size()) return;
    std::string err;
    save_offer_locks(kept, err);  // a failed write keeps the old file; the next gathering tries again
}

void ov_kelvo_offer_outpoints(const std::string& post_json, std::vector<std::string>& outpoints)
{
    outpoints.clear();
    json post;
    if (!ov_json_parse_whole(post_json, post) || !post.is_object()) return;
    std::string offer;
    if (!ov_json_text_member(post, "offer", offer)) return;
    const std::string digits = hex_digits_lower(offer);
    // Two digits make one byte, so an odd count cannot decode.
    if (digits.size() < kMinOfferDigits || digits.size() % 2 != 0) return;
    std::vector<TxInput> inputs;
    std::vector<TxOutput> outputs;
    if (!ov_kelvo_parse_tx(ov_kelvo_hex_decode(digits), inputs, outputs)) return;
    for (const TxInput& in : inputs)
        if (ov_kelvo_is_hex64(in.txid)) outpoints.push_back(ov_kelvo_outpoint_text(in.txid, in.vout));
}
