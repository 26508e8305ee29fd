/*
 * Collects candidate txids from the QX index, the oracle address's WhatsOnChain history and the
 * user's own reserves, fetches each transaction on a small pool and keeps the accepted posts.
 * While the QX pager runs, a side thread asks for the first history list, and oracle_history uses
 * that answer instead of asking again. FetchContext is the only state the workers share: an atomic
 * index hands out the txids and a mutex guards the result vectors. A transaction whose raw bytes
 * hash to its txid is re-read from those bytes and cached, so later loads can skip the network.
 */
#include "tovani/book_gather.h"

#include "base/clock.h"
#include "base/settings.h"
#include "base/text.h"
#include "chain/hex.h"
#include "coins/reserve_ledger.h"
#include "tovani/book_accept.h"
#include "tovani/http_json.h"
#include "tovani/post_read.h"
#include "tovani/tx_cache.h"
#include "tovani/url_safe.h"
#include "wallet/wallet_load.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_set>

namespace {

// Must equal the limit=2000 in the pager's URL, since a page shorter than this ends the paging.
const int qx_page_size = 2000;
// The offset of the tenth page, so the pager asks for at most 10 pages: offsets 0, 2000, …, 18000.
const int qx_last_offset = 18000;

// What the fetch threads share while they run.
struct FetchContext {
    // Each fetch_add claims one index, so each txid is handled by exactly one worker.
    std::atomic<int64_t> next{0};
    const std::vector<std::string>* txids = nullptr;  // read only while the threads run
    int64_t now = 0;
    std::mutex mutex;                                 // guards posts and failed
    std::vector<TovaniBookPost> posts;
    std::vector<std::string> failed;
    // Set by any worker without the mutex and read only after all threads are joined.
    std::atomic<bool> network_answered{false};        // some transaction came from a service, not the cache
};

std::string woc_tx_url(const std::string& txid, const char* suffix)
{
    return ov_settings()->woc_base + "/tx/" + tovani_url_segment(txid) + suffix;
}

// The raw bytes behind a fetched answer: its "hex", else WhatsOnChain's /hex body.
OvBytes raw_of(const std::string& txid, const nlohmann::json& tx)
{
    // Prefers the hex in the answer; otherwise a second request fetches the /hex body. A failure
    // gives empty bytes, which never match a txid.
    if (tx.is_object() && tx.contains("hex") && tx["hex"].is_string())
        return ov_kelvo_hex_decode(tx["hex"].get<std::string>());
    std::string body;
    if (!tovani_http_get_text(woc_tx_url(txid, "/hex"), body, 10)) return {};
    return ov_kelvo_hex_decode(ov_trim_space(body));
}

// Reads the answer from its own bytes when they hash to the txid, and caches that reading.
void authenticate(const std::string& txid, nlohmann::json& tx)
{
    OvBytes raw = raw_of(txid, tx);
    nlohmann::json read;
    // An answer that does not hash to its txid, or whose bytes do not parse, is left as fetched
    // and not cached.
    if (!tovani_raw_matches_txid(raw, txid) || !tovani_tx_json_from_raw(raw, read)) return;
    tx = std::move(read);
    tovani_tx_cache_put(txid, tx);
}

void fetch_worker(FetchContext& ctx)
{
    const auto& txids = *ctx.txids;
    for (;;) {
        int64_t i = ctx.next.fetch_add(1);
        // Indices past the end mean the list is exhausted, and the worker returns.
        if (i >= static_cast<int64_t>(txids.size())) return;
        const std::string& txid = txids[static_cast<size_t>(i)];
        nlohmann::json tx;
        const bool cached = tovani_tx_cache_get(txid, tx);
        if (!cached && !tovani_fetch_tx_json(txid, tx)) {
            std::lock_guard<std::mutex> lock(ctx.mutex);
            ctx.failed.push_back(txid);
            continue;
        }
        // Set before acceptance, so a service answer counts even when its post is rejected.
        if (!cached) ctx.network_answered = true;
        TovaniBookPost post;
        if (!tovani_accept_post(txid, std::move(tx), ctx.now, post)) continue;
        std::lock_guard<std::mutex> lock(ctx.mutex);
        ctx.posts.push_back(std::move(post));
    }
}

// The order matters: index 0 is the list asked early, and with the QX index answering only the
// first two are asked.
const char* const oracle_lists[] = {"/unconfirmed/history", "/unspent", "/confirmed/history", "/history"};

std::string oracle_list_url(size_t i)
{
    auto settings = ov_settings();
    return settings->woc_base + "/address/" + tovani_url_segment(settings->book_oracle_address) + oracle_lists[i];
}

// The answer to the first list, asked while the QX pager runs (it is asked in every case).
struct FirstList {
    bool ok = false;
    nlohmann::json doc;
};

// answered, when given, tells whether any of the lists asked was answered at all.
bool oracle_history(std::vector<std::string>& txids, bool qx_ok, const FirstList* first, bool* answered)
{
    // Asks 2 lists or 4 and stops early once the list reaches 400 txids. answered is set by any
    // successful answer, even one that adds nothing.
    size_t asked = qx_ok ? 2 : 4;
    for (size_t i = 0; i < asked; ++i) {
        nlohmann::json doc;
        // For index 0 the early answer is reused when given; every other index is fetched here
        // with an 8-second limit.
        bool ok = i == 0 && first ? first->ok : tovani_http_get_json(oracle_list_url(i), doc, 8);
        if (!ok) continue;
        if (answered) *answered = true;
        tovani_history_collect(i == 0 && first ? first->doc : doc, txids);
        if (txids.size() >= tovani_woc_txid_cap) break;
    }
    return !txids.empty();
}

// Only runs with a connection; the reserves' listing txids go through tovani_txid_set_add, so they
// are validated and deduplicated but not held to the 400 cap.
void add_own_reserves(std::vector<std::string>& txids)
{
    if (!ov_kelvo_is_connected()) return;
    std::vector<TovaniReserve> reserves;
    ov_kelvo_load_tovani_reserves(reserves);
    for (const auto& r : reserves) tovani_txid_set_add(txids, r.listing);
}

// Runs the worker on min(count, 8) threads, the calling one included.
void fetch_all(FetchContext& ctx)
{
    size_t count = ctx.txids->size();
    size_t n = std::min<size_t>(std::max<size_t>(count, 1), tovani_fetch_threads);
    std::vector<std::thread> threads;
    if (count >= 2)
        for (size_t i = 0; i + 1 < n; ++i) threads.emplace_back(fetch_worker, std::ref(ctx));
    fetch_worker(ctx);
    for (auto& t : threads) t.join();
}

} // namespace

// Invalid txids are ignored, and the duplicate check is on the lower-cased form.
void tovani_txid_set_add(std::vector<std::string>& txids, const std::string& txid)
{
    if (!tovani_is_txid(txid)) return;
    std::string t = lower_string(txid);
    if (std::find(txids.begin(), txids.end(), t) == txids.end()) txids.push_back(std::move(t));
}

// seen removes duplicates across pages. Paging stops when a page adds nothing new, is shorter than
// 2000, or is at the last offset. Example: 4,500 ids give full pages at 0 and 2000, then 500 at
// 4000, and paging stops. A request that fails after the first page keeps the txids so far and
// returns true, whereas a malformed page returns false.
bool tovani_qx_book_txids(std::vector<std::string>& txids, std::string& err)
{
    txids.clear();
    std::unordered_set<std::string> seen;
    for (int offset = 0;; offset += qx_page_size) {
        nlohmann::json doc;
        std::string url = ov_settings()->home_base + "/qx/oracle/tovani/txids?limit=2000&offset=" +
                          std::to_string(offset);
        if (!tovani_http_get_json(url, doc, 12)) {
            if (offset > 0) return true;
            err = "QX tovani txids failed";
            return false;
        }
        if (!doc.is_object() || !doc.contains("txids") || !doc["txids"].is_array()) {
            err = "QX tovani returned no txids";
            return false;
        }
        size_t added = 0;
        for (const auto& item : doc["txids"]) {
            if (!item.is_string()) continue;
            std::string t = lower_string(item.get<std::string>());
            if (!tovani_is_txid(t) || !seen.insert(t).second) continue;
            txids.push_back(t);
            ++added;
        }
        if (added == 0 || doc["txids"].size() < static_cast<size_t>(qx_page_size) || offset == qx_last_offset)
            return true;
    }
}

void tovani_history_item(const nlohmann::json& item, std::vector<std::string>& txids)
{
    // The cap is checked first; "tx_hash" is preferred over "txid".
    if (txids.size() >= tovani_woc_txid_cap) return;
    if (item.is_string()) return tovani_txid_set_add(txids, item.get<std::string>());
    if (!item.is_object()) return;
    auto hash = item.find("tx_hash");
    if (hash != item.end() && hash->is_string()) return tovani_txid_set_add(txids, hash->get<std::string>());
    auto id = item.find("txid");
    if (id != item.end() && id->is_string()) tovani_txid_set_add(txids, id->get<std::string>());
}

void tovani_history_collect(const nlohmann::json& doc, std::vector<std::string>& txids)
{
    const nlohmann::json* items = nullptr;
    if (doc.is_array()) items = &doc;
    else if (doc.is_object() && doc.contains("result") && doc["result"].is_array()) items = &doc["result"];
    if (!items) return;
    for (const auto& item : *items) tovani_history_item(item, txids);
}

bool tovani_woc_oracle_history(std::vector<std::string>& txids, bool qx_ok)
{
    return oracle_history(txids, qx_ok, nullptr, nullptr);
}

bool tovani_fetch_tx_json(const std::string& txid_in, nlohmann::json& tx)
{
    tx = nlohmann::json();
    if (!tovani_is_txid(txid_in)) return false;
    const std::string txid = lower_string(txid_in);
    if (tovani_tx_cache_get(txid, tx)) return true;
    // A WhatsOnChain answer is taken at once only when it lists more than one output. Otherwise
    // the QX copy replaces it if it lists more; for example, 1 output against 3 picks QX, while 1
    // against 1 keeps WhatsOnChain. An answer with no outputs is cleared first so it cannot
    // survive as the result.
    if (tovani_http_get_json(woc_tx_url(txid, ""), tx, 10) && tovani_vout_count(tx) > 1) {
        authenticate(txid, tx);
        return true;
    }
    if (tovani_vout_count(tx) == 0) tx = nlohmann::json();
    nlohmann::json copy;
    std::string qx = ov_settings()->home_base + "/qx/tx/" + tovani_url_segment(txid);
    if (tovani_http_get_json(qx, copy, 4) && tovani_vout_count(copy) > tovani_vout_count(tx)) tx = std::move(copy);
    if (tovani_vout_count(tx) < 1) return false;
    authenticate(txid, tx);
    return true;
}

bool tovani_book_fetch_posts(std::vector<TovaniBookPost>& posts, std::string& err,
                             std::vector<std::string>& failed_txids)
{
    posts.clear();
    err.clear();
    failed_txids.clear();
    std::vector<std::string> txids;
    std::string qx_err;
    FirstList first;
    // The thread captures first by reference and is joined before first is read.
    std::thread early([&first] { first.ok = tovani_http_get_json(oracle_list_url(0), first.doc, 8); });
    bool qx_ok = tovani_qx_book_txids(txids, qx_err);
    early.join();
    bool lists_answered = false;
    oracle_history(txids, qx_ok, &first, &lists_answered);
    add_own_reserves(txids);
    // No candidates at all with a failed index ends the load before any fetch.
    if (txids.empty() && !qx_ok) {
        err = qx_err;
        return false;
    }
    FetchContext ctx;
    ctx.txids = &txids;
    ctx.now = ov_kelvo_unix_now();
    fetch_all(ctx);
    // The own reserves are read from this machine and their posts may come from the cache: when
    // neither the index nor the oracle's lists answered and no transaction came from a service,
    // the load reached no service. Its book (empty, or the cached own listings without the
    // posts that closed them) would be a claim about the market that nothing supports.
    if (!qx_ok && !lists_answered && !ctx.network_answered) {
        err = qx_err;
        return false;
    }
    posts = std::move(ctx.posts);
    // The three passes run in this order on the accepted posts.
    tovani_drop_conflicting_legacy(posts);
    tovani_drop_replayed_copies(posts);
    tovani_sort_book_posts(posts);
    // Failed txids are reported in candidate-list order, not in the order the workers finished.
    std::unordered_set<std::string> failed(ctx.failed.begin(), ctx.failed.end());
    for (const auto& t : txids)
        if (failed.count(t) != 0) failed_txids.push_back(t);
    return true;
}

// The same load, with the failed txids discarded.
bool tovani_book_fetch_posts(std::vector<TovaniBookPost>& posts, std::string& err)
{
    std::vector<std::string> failed;
    return tovani_book_fetch_posts(posts, err, failed);
}
