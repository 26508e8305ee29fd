/*
 * Fetches each own address's coin list and balance from the explorer and, when asked, its ordinal
 * outpoints from the 1Sat index. It also parses the explorer's balance answer and the 1Sat unspent
 * list. run_refresh_items wraps the caller's items in a RefreshRun and starts up to
 * kOvKelvoRefreshThreads workers that claim items through the run's atomic counter, so each item
 * is filled by one thread. Workers stop claiming once ov_kelvo_wallet_generation moves. A hook
 * that tests can set runs before each thread is created, and any exception it throws is handled as
 * a thread that did not start.
 */
#include "coins/refresh_item.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include <nlohmann/json.hpp>

#include "base/held.h"
#include "base/settings.h"
#include "chain/json_text.h"
#include "chain/ord_record.h"
#include "chain/outpoint.h"
#include "coins/json_amount.h"
#include "coins/test_seams.h"
#include "net/http.h"
#include "net/onesat.h"
#include "net/woc.h"

using nlohmann::json;

namespace {

constexpr int kBalanceTimeoutS = 8;
constexpr int kOneSatTimeoutS = 20;

// Atomic, so a test storing a hook and run_refresh_items reading it do not race.
std::atomic<OvKelvoRefreshStartHook> start_hook{nullptr};

// A 1Sat element that carries an inscription or a token: never fee money.
bool onesat_holds_ordinal(const json& element)
{
    // An origin together with data marks an inscription.
    if (!ov_kelvo_ord_origin(element).empty() && ov_kelvo_ord_has_data(element)) return true;
    auto data = element.find("data");
    if (data == element.end() || !data->is_object()) return false;
    return data->contains("bsv21") || data->contains("bsv20") || data->contains("insc");
}

// The element's amount: "satoshis", else "value", truncated; 0 when neither reads.
int64_t onesat_amount(const json& element)
{
    int64_t sats = 0;
    for (const char* key : {"satoshis", "value"}) {
        auto it = element.find(key);
        if (it == element.end() || !it->is_number()) continue;
        // The first key holding a number decides: a "satoshis" number that does not convert gives
        // 0 without falling back to "value".
        return ov_kelvo_json_sats_truncated(*it, sats) ? sats : 0;
    }
    return 0;
}

// "vout" as an int32 (0 when absent or no number); false for a number no output index can be.
bool onesat_vout(const json& element, int32_t& vout)
{
    vout = 0;
    auto it = element.find("vout");
    // A missing or non-numeric vout is taken as output 0 and the coin is kept.
    if (it == element.end() || !it->is_number()) return true;
    if (!it->is_number_integer()) return false;
    if (it->is_number_unsigned()) {
        // For example, 3000000000 is an integer but no int32 output index, so the coin is skipped.
        if (it->get<uint64_t>() > static_cast<uint64_t>(INT32_MAX)) return false;
    } else if (it->get<int64_t>() < INT32_MIN || it->get<int64_t>() > INT32_MAX) {
        return false;
    }
    // The range checks above make this conversion exact.
    vout = static_cast<int32_t>(it->get<int64_t>());
    return true;
}

// Shared by pointer with every worker and lives on run_refresh_items' stack, so every thread must
// be joined before that function returns. items refers to the caller's vector.
struct RefreshRun {
    std::vector<RefreshItem>& items;
    bool with_ordinals;
    uint32_t generation;
    // The next index to claim. fetch_add hands each index to one caller only and may run past the
    // end, which ends a worker.
    std::atomic<size_t> next{0};
};

bool run_still_wanted(const RefreshRun& run)
{
    return ov_kelvo_wallet_generation.load() == run.generation;
}

void refresh_worker(RefreshRun* run)
{
    // The generation is checked before each claim, so an item already running finishes but no new
    // one starts after a wallet change.
    while (run_still_wanted(*run)) {
        const size_t i = run->next.fetch_add(1);
        if (i >= run->items.size()) return;
        ov_kelvo_refresh_item_run(run->items[i], run->with_ordinals);
    }
}

// The item a thread that never started would have taken: it stays not fetched, with the reason.
void take_for_failed_start(RefreshRun& run, const std::string& reason)
{
    // Claiming the index keeps every worker off this item, which keeps ok false and now carries
    // the reason.
    const size_t i = run.next.fetch_add(1);
    if (i < run.items.size()) run.items[i].error = reason;
}

bool start_worker(RefreshRun& run, size_t index, std::vector<std::thread>& threads, std::string& failure)
{
    try {
        if (OvKelvoRefreshStartHook hook = start_hook.load()) hook(index);
        // Thread creation can throw std::system_error, which the catch below turns into a failed
        // start.
        threads.emplace_back(refresh_worker, &run);
        return true;
    } catch (const std::exception& e) {
        failure = std::string("could not start a fetch thread: ") + e.what();
        return false;
    }
}

} // namespace

void ov_kelvo_refresh_set_start_hook_for_test(OvKelvoRefreshStartHook hook)
{
    start_hook.store(hook);
}

RefreshItem ov_kelvo_refresh_item(const std::string& address)
{
    RefreshItem item;
    item.address = address;
    return item;
}

int64_t ov_kelvo_balance_from_answer(const std::string& body)
{
    // With exceptions turned off, bad JSON parses to a discarded value, which is no object, so the
    // result is -1.
    const json doc = json::parse(body, nullptr, false);
    if (!doc.is_object()) return -1;
    auto confirmed_it = doc.find("confirmed");
    int64_t confirmed = 0, unconfirmed = 0;
    if (confirmed_it == doc.end() || !ov_kelvo_json_sats_truncated(*confirmed_it, confirmed)) return -1;
    auto unconfirmed_it = doc.find("unconfirmed");
    // An absent or non-numeric unconfirmed counts as 0; a number that does not convert fails the
    // whole answer.
    if (unconfirmed_it != doc.end() && unconfirmed_it->is_number() &&
        !ov_kelvo_json_sats_truncated(*unconfirmed_it, unconfirmed))
        return -1;
    if (confirmed < 0) return -1;
    // For example, confirmed 1000 and unconfirmed -1500 give 0, not -500.
    return std::max<int64_t>(0, confirmed + unconfirmed);  // both within the supply: no overflow
}

int64_t woc_address_balance(const std::string& address)
{
    if (address.empty()) return -1;
    const std::string url = ov_settings()->woc_base + "/address/" + ov_kelvo_url_encode(address) + "/balance";
    std::string body, error;
    if (!ov_kelvo_http_get(url, body, error, kBalanceTimeoutS, false)) return -1;
    return ov_kelvo_balance_from_answer(body);
}

bool ov_kelvo_onesat_plain_coins(const std::string& body, std::vector<OvKelvoUtxo>& coins)
{
    coins.clear();
    const json doc = json::parse(body, nullptr, false);
    if (!doc.is_array()) return false;
    for (const json& element : doc) {
        if (!element.is_object() || onesat_holds_ordinal(element)) continue;
        OvKelvoUtxo coin;
        coin.txid = ov_json_text(element, "txid");
        coin.satoshis = onesat_amount(element);
        coin.height = -1;
        // A 1-sat output is how an ordinal travels; the index may not have tagged it yet.
        if (!onesat_vout(element, coin.vout) || !ov_kelvo_is_hex64(coin.txid) || coin.satoshis <= 1) continue;
        coins.push_back(std::move(coin));
    }
    // False also for a valid array from which nothing was kept, so true always means at least one
    // coin.
    return !coins.empty();
}

bool gorilla_unspent_utxos(const std::string& address, std::vector<OvKelvoUtxo>& coins)
{
    coins.clear();
    if (address.empty()) return false;
    const std::string url =
        ov_settings()->onesat_base + "/txos/address/" + ov_kelvo_url_encode(address) + "/unspent";
    std::string body, error;
    if (!ov_kelvo_http_get(url, body, error, kOneSatTimeoutS, false)) return false;
    return ov_kelvo_onesat_plain_coins(body, coins);
}

void ov_kelvo_refresh_item_run(RefreshItem& item, bool with_ordinals)
{
    item.error.clear();
    item.ok = ov_kelvo_woc_address_utxos(item.address, item.coins, item.error, item.drop_mempool_spends,
                                         &item.complete);
    if (item.ok) {
        item.error.clear();  // a listing that failed beside one that answered is no failure
        // The balance is asked for only after a listing answered; otherwise it stays -1.
        item.balance = woc_address_balance(item.address);
    } else if (item.error.empty()) {
        item.error = "no answer";
    }
    // Ordinals are fetched even when the coin list failed.
    if (with_ordinals) item.ordinals_ok = ov_kelvo_ord_outpoints(item.address, item.ord_outpoints);
}

void run_refresh_items(std::vector<RefreshItem>& items, bool with_ordinals, uint32_t generation)
{
    RefreshRun run{items, with_ordinals, generation};
    // For example, 3 items start 3 threads and 20 items start 8.
    const size_t wanted = std::min(items.size(), kOvKelvoRefreshThreads);
    std::vector<std::thread> threads;
    threads.reserve(wanted);
    std::string failure;
    // Starting stops once the generation moves; items nobody claimed keep ok false and an empty
    // error.
    for (size_t t = 0; t < wanted && run_still_wanted(run); ++t)
        if (!start_worker(run, t, threads, failure)) take_for_failed_start(run, failure);
    for (std::thread& thread : threads) thread.join();
    // Any joined thread drained the counter before it stopped, and with no failure there is
    // nothing to mark.
    if (!threads.empty() || failure.empty()) return;
    // No thread to take the rest: every item left is just as unfetched.
    for (size_t i = run.next.load(); i < items.size(); ++i) items[i].error = failure;
}
