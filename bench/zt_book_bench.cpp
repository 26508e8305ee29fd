// The book's load times against the sandbox chain: a book of 400 posts with 100 ms added to
// every request, then the same book with WhatsOnChain limited to 3 requests a second (429
// beyond, like its free tier). Prints the requests R, the bound R / 8 threads x 100 ms, the
// first load, the reload of the unchanged book and a history load. Not a test: run it through
// tools/book-bench.sh, which starts a sandbox and points the program at it.
#include "base/settings.h"
#include "net/http.h"
#include "tovani/book_gather.h"
#include "tovani/book_history.h"
#include "tovani/book_load.h"
#include "tovani/test_seams.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// kListings drives both the scenario and the printed "accepted x of 2 × kListings"; 200 listings
// with one offer each give 400 posts.
const int kListings = 200;
// This value is added to every service and is also used in the bound: R / 8 × 100 / 1000 seconds,
// so R = 800 gives 10.00 s.
const int kLatencyMs = 100;

std::string control_base()
{
    // This returns an empty string when the variable is unset; main refuses to run in that case.
    const char* c = std::getenv("ZT_SANDBOX_CONTROL");
    return c ? c : "";
}

bool control(const std::string& route, const json& body, json& out)
{
    std::string answer, error;
    // A transport error is printed with its route. A reply that is not JSON also returns false,
    // because parse is told not to throw and yields a discarded value.
    if (!ov_kelvo_http_post_json(control_base() + "/_sandbox/" + route, body.dump(), answer, error, 120, 1)) {
        std::fprintf(stderr, "sandbox %s: %s\n", route.c_str(), error.c_str());
        return false;
    }
    out = json::parse(answer, nullptr, false);
    return !out.is_discarded();
}

// Requests every service has served since the last reset.
long requests_served()
{
    std::string body, error;
    // This returns -1 when the log cannot be fetched.
    if (!ov_kelvo_http_get(control_base() + "/_sandbox/log", body, error, 60, false)) return -1;
    json log = json::parse(body, nullptr, false);
    long n = 0;
    // The request counts of the four services are added up; value(..., 0L) counts a service
    // without a "requests" entry as 0.
    for (const char* s : {"woc", "home", "onesat", "arc"}) n += log["services"][s].value("requests", 0L);
    return n;
}

long logged_tx_fetches()
{
    std::string body, error;
    if (!ov_kelvo_http_get(control_base() + "/_sandbox/log", body, error, 60, false)) return -1;
    json log = json::parse(body, nullptr, false);
    long n = 0;
    // Every logged request whose path contains "/tx/" is counted, whatever service took it.
    for (const json& r : log["requests"]) {
        std::string path = r.value("path", "");
        if (path.find("/tx/") != std::string::npos) ++n;
    }
    return n;
}

json wallet(const char* name, const char* mnemonic)
{
    // The wallet name is also used as its handle.
    return {{"name", name}, {"mnemonic", mnemonic}, {"handle", name}};
}

// 200 listings and an offer on each: 400 posts.
json book_scenario()
{
    json posts = json::array();
    for (int i = 0; i < kListings; ++i) {
        char origin[80];
        // %064x gives 64 zero-padded hex digits followed by "_0", so listing 0 gets the origin
        // 00…01_0; the same string serves as both origin and utxo.
        std::snprintf(origin, sizeof origin, "%064x_0", i + 1);
        posts.push_back({{"id", "l" + std::to_string(i)}, {"wallet", "sally"}, {"type", "tv_list"},
                         {"ts_offset", -10000 + i},
                         {"fields", {{"origin", origin}, {"kind", "picture"}, {"utxo", origin}, {"qty", "1"},
                                     {"price_sats", 1000 + i}, {"note", "bench"}, {"exp", "$now+86400"}}}});
        posts.push_back({{"wallet", "bruno"}, {"type", "tv_buy"}, {"ts_offset", -5000 + i},
                         {"fields", {{"listing", "@l" + std::to_string(i)}, {"qty", "1"}, {"pay_sats", 1000 + i},
                                     {"offer", "00"}}}});
    }
    return {{"name", "book_bench"},
            {"wallets",
             {wallet("sally", "ozone drill grab fiber curtain grace pudding thank cruise elder eight picnic"),
              wallet("bruno", "scheme spot photo card baby mountain device kick cradle pact join borrow")}},
            {"book", {{"posts", posts}}}};
}

double seconds_of(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Fresh book, fresh caches, 100 ms on every service; true with the buyer's key.
bool prepare(std::string& buyer_key)
{
    json info, ok;
    // The reset loads the scenario and returns the wallets' details; latency is then set on each
    // of the four services.
    if (!control("reset", {{"scenario", book_scenario()}}, info)) return false;
    for (const char* s : {"woc", "home", "onesat", "arc"})
        if (!control("latency", {{"service", s}, {"ms", kLatencyMs}}, ok)) return false;
    for (const json& w : info["wallets"])
        if (w["name"] == "bruno") buyer_key = w["identity"]["pubkey"];
    // Clearing the local transaction cache makes the first load fetch from the sandbox.
    tovani_tx_cache_clear_for_test();
    return true;
}

bool run(bool rate_limited)
{
    std::string buyer_key, err;
    if (!prepare(buyer_key)) return false;
    json ok;
    // The limit is set after prepare's reset and applies only to the woc service.
    if (rate_limited && !control("rate-limit", {{"service", "woc"}, {"per_second", 3}}, ok)) return false;
    std::vector<TovaniBookPost> posts;
    std::vector<std::string> failed;
    // The loads' own results are not checked here; they show only through the counts printed
    // below.
    double first = seconds_of([&] { tovani_book_fetch_posts(posts, err, failed); });
    // Read before the reload, R counts the requests made since the reset, which are those of the
    // first load.
    long r = requests_served();
    std::vector<TovaniListingRow> rows;
    long before = logged_tx_fetches();
    double reload = seconds_of([&] { tovani_book_load(rows, err, failed); });
    // The difference between two log readings gives the transactions the reload fetched, which is
    // the reload's cache misses.
    long reload_fetches = logged_tx_fetches() - before;
    std::vector<TovaniActivityRow> history;
    double hist = seconds_of([&] { tovani_book_history(history, err, buyer_key); });
    // The bound assumes every request is paid once, eight at a time; for example, R = 400 gives
    // 400 / 8 × 100 / 1000 = 5.00 s.
    double bound = static_cast<double>(r) / 8.0 * kLatencyMs / 1000.0;
    std::printf("%s\n", rate_limited ? "WhatsOnChain limited to 3 requests a second:" : "100 ms on every request:");
    std::printf("  posts accepted %zu of %d, failed fetches %zu\n", posts.size(), 2 * kListings, failed.size());
    std::printf("  requests R %ld, bound R/8 x 100 ms %.2f s\n", r, bound);
    std::printf("  first load %.2f s (%.2f x bound)\n", first, first / bound);
    std::printf("  reload %.2f s (%.1f%% of first), transactions fetched %ld, rows %zu\n", reload,
                100.0 * reload / first, reload_fetches, rows.size());
    std::printf("  history load %.2f s, rows %zu\n", hist, history.size());
    return true;
}

} // namespace

int main()
{
    curl_global_init(CURL_GLOBAL_ALL);
    // Exit code 2 marks a run without the sandbox's settings, set apart from 1, which means a
    // failed run.
    if (control_base().empty() || !ov_settings()->loopback) {
        std::fprintf(stderr, "run it through tools/book-bench.sh, which sets the sandbox's endpoints\n");
        return 2;
    }
    // The rate-limited run starts only if the first succeeds, and prepare resets the sandbox, so
    // it begins again from a fresh book.
    bool ok = run(false) && run(true);
    curl_global_cleanup();
    return ok ? 0 : 1;
}
