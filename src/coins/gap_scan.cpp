/*
 * Finds funds addresses past the receive counter that hold coins and raises the counter to the
 * highest of them. scan_receive_gap runs one scan at a time under the gap mutex. plan_gap_scan
 * snapshots the wallet's generation and file key and derives the addresses under the state lock.
 * The batched bulk-balance requests then run without that lock. settle_gap_scan takes the lock
 * again, checks that the wallet is still the same one, and records the resume index and the raised
 * counter.
 */
#include "coins/gap_scan.h"

#include <algorithm>
#include <mutex>

#include <nlohmann/json.hpp>

#include "base/held.h"
#include "base/held_view.h"
#include "base/secure.h"
#include "base/settings.h"
#include "chain/json_text.h"
#include "chain/keys.h"
#include "chain/spent_set.h"
#include "coins/json_amount.h"
#include "net/http.h"
#include "wallet/wallet_file.h"
#include "wallet/wallet_load.h"

using nlohmann::json;

namespace {

// Timeout in seconds and attempt count passed to each bulk-balance POST.
constexpr int kBulkTimeoutS = 20;
constexpr int kBulkAttempts = 4;

// The array is accepted bare or wrapped under "value". Anything else yields null, and the answer
// then counts as unreadable.
const json* bulk_list(const json& doc)
{
    if (doc.is_array()) return &doc;
    if (!doc.is_object()) return nullptr;
    auto value = doc.find("value");
    return value != doc.end() && value->is_array() ? &*value : nullptr;
}

// An amount of the answer, rounded; 0 when absent, no number or out of range.
int64_t bulk_amount(const json& balance, const char* key)
{
    auto it = balance.find(key);
    int64_t sats = 0;
    if (it == balance.end() || !ov_kelvo_json_sats_rounded(*it, sats)) return 0;
    return sats;
}

bool address_holds_coins(const json& element)
{
    // The amounts may sit in a nested "balance" object or directly on the element.
    auto inner = element.find("balance");
    const json& balance = inner != element.end() && inner->is_object() ? *inner : element;
    return bulk_amount(balance, "confirmed") > 0 || bulk_amount(balance, "unconfirmed") > 0;
}

// The funds addresses from start to end, stopping at the first that does not derive.
std::vector<OvKelvoGapItem> derive_gap_addresses(uint32_t start, uint32_t end)
{
    std::vector<OvKelvoGapItem> items;
    if (ov_kelvo_mnemonic.empty()) return items;
    std::string priv, pub, address;
    OvWipeStrings wipe{{&priv}};
    // The 64-bit counter lets an end of 2^32-1 still terminate. Only the address is kept: priv is
    // wiped every round, and again by OvWipeStrings on exit.
    for (uint64_t i = start; i <= end; ++i) {
        // The first failed derivation or empty address ends the list, and later indexes are not
        // tried.
        if (!ov_kelvo_derive_account(1, static_cast<uint32_t>(i), priv, pub, address) || address.empty()) break;
        ov_wipe(priv);
        items.emplace_back(static_cast<int32_t>(i), address);
    }
    return items;
}

struct GapPlan {
    uint32_t last = 0;  // recv[1] when the scan began
    std::string file_key;
    uint32_t generation = 0;
    std::vector<OvKelvoGapItem> items;
};

// What to probe, read under the lock; no items when there is nothing to scan.
GapPlan plan_gap_scan()
{
    GapPlan plan;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    if (!ov_kelvo_wallet_load() || !ov_kelvo_hd) return plan;
    plan.last = ov_kelvo_recv[1];
    plan.file_key = ov_kelvo_wallet_file_key();
    plan.generation = ov_kelvo_wallet_generation.load();
    // A scan resumes where the last one stopped. With last 10 and scan_next 200, start is 200 and
    // end is 410. If scan_next is 411, start passes end and there are no items.
    const uint32_t start = std::max(plan.last + 1, ov_kelvo_gap_scan_next);
    const uint32_t end = plan.last + kOvKelvoGapScanWidth;
    if (start <= end) plan.items = derive_gap_addresses(start, end);
    return plan;
}

bool same_wallet(const GapPlan& plan)
{
    // The unlocked requests may overlap a wallet switch or reload; a changed generation or file
    // key discards this scan's results.
    return ov_kelvo_wallet_load() && ov_kelvo_hd && ov_kelvo_wallet_generation.load() == plan.generation &&
           ov_kelvo_wallet_file_key() == plan.file_key;
}

// Records what the answered batches found, for the wallet the scan was planned for only.
void settle_gap_scan(const GapPlan& plan, bool any_answered, uint32_t next, uint32_t highest)
{
    // Returns without taking the lock when nothing was answered and no higher index was found.
    if (!any_answered && highest <= plan.last) return;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    if (!same_wallet(plan)) return;
    // The max keeps the resume index from moving backwards.
    if (any_answered) ov_kelvo_gap_scan_next = std::max(ov_kelvo_gap_scan_next, next);
    // recv[1] only ever rises. The wallet is saved and the held view published only when it does.
    if (highest <= plan.last || ov_kelvo_recv[1] >= highest) return;
    ov_kelvo_recv[1] = highest;
    ov_kelvo_wallet_save();
    ov_kelvo_held_view_publish();
}

} // namespace

bool ov_kelvo_bulk_balance_answer(const std::string& body, const std::vector<OvKelvoGapItem>& items,
                                  uint32_t& highest)
{
    // Parsing does not throw; a parse failure gives a discarded value that bulk_list rejects, so
    // false is returned.
    const json doc = json::parse(body, nullptr, false);
    const json* list = bulk_list(doc);
    if (list == nullptr) return false;
    for (const json& element : *list) {
        if (!element.is_object() || !address_holds_coins(element)) continue;
        const std::string address = ov_json_text(element, "address");
        // Matches by exact address text, ignores negative indexes, and highest can only grow.
        for (const OvKelvoGapItem& item : items)
            if (item.second == address && item.first >= 0)
                highest = std::max(highest, static_cast<uint32_t>(item.first));
    }
    return true;
}

bool woc_bulk_balance_scan(const std::vector<OvKelvoGapItem>& items, uint32_t& highest)
{
    if (items.empty()) return true;
    json addresses = json::array();
    for (const OvKelvoGapItem& item : items) addresses.push_back(item.second);
    const std::string body = json{{"addresses", addresses}}.dump();
    std::string answer, error;
    if (!ov_kelvo_http_post_json(ov_settings()->woc_base + "/addresses/balance", body, answer, error, kBulkTimeoutS,
                                 kBulkAttempts))
        return false;
    return ov_kelvo_bulk_balance_answer(answer, items, highest);
}

void scan_receive_gap()
{
    std::lock_guard<std::mutex> scan(ov_kelvo_gap_scan_mutex);
    const GapPlan plan = plan_gap_scan();
    if (plan.items.empty()) return;
    // highest starts at plan.last, so settle changes the counter only if a later index holds
    // coins.
    uint32_t highest = plan.last, next = 0;
    bool any_answered = false;
    // The requests run without the state lock; only answered batches move the scan on.
    for (size_t first = 0; first < plan.items.size(); first += kOvKelvoGapBatch) {
        const size_t last = std::min(first + kOvKelvoGapBatch, plan.items.size());
        const std::vector<OvKelvoGapItem> batch(plan.items.begin() + static_cast<ptrdiff_t>(first),
                                                plan.items.begin() + static_cast<ptrdiff_t>(last));
        // The first failed batch stops the scan. With items 11 to 410, if the third batch fails,
        // next is 51 and the following scan resumes there.
        if (!woc_bulk_balance_scan(batch, highest)) break;
        any_answered = true;
        next = static_cast<uint32_t>(batch.back().first) + 1;
    }
    settle_gap_scan(plan, any_answered, next, highest);
}
