// The coin refresh against the sandbox chain with 100 ms of latency on every WhatsOnChain
// route: one address's request chain alone, then a sync of 40 stale addresses; and how long
// the window thread's accessors take while another thread holds ov_kelvo_state_lock.
// Start the sandbox first (node tools/sandbox/fixture.mjs start <dir>) and pass the
// endpoints file it wrote: zt_refresh_bench <dir>/endpoints.env
#include "bench_sandbox.h"

#include "base/held.h"
#include "base/settings.h"
#include "base/test_seams.h"
#include "coins/balance.h"
#include "coins/own_addresses.h"
#include "coins/refresh.h"
#include "net/http.h"
#include "net/ord_cache.h"
#include "platform/platform.h"
#include "wallet/paymail.h"
#include "wallet/wallet_keys.h"
#include "wallet/wallet_load.h"
#include "wallet/wallet_wipe.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using bench::control;
using bench::use_sandbox;

// Seed phrase written into the wallet.json that hold_wallet creates, so every run derives the same
// wallet addresses.
const char* kMnemonic = "jelly better achieve collect unaware mountain thought cargo oxygen act hood bridge";
// Written as the second entry of the recv array; main sizes the sync target from the count that
// ov_kelvo_own_addresses reports, not from this constant.
constexpr uint32_t kFundsCounter = 38;  // 39 funds addresses and the identity address
// Delay the sandbox adds to each WhatsOnChain request during the two refresh timings; main sets it
// back to 0 before the accessor test.
constexpr int kLatencyMs = 100;


// Points LOCALAPPDATA at root, writes the bench wallet file under root and loads wallet id bench.
// Returns the loader's result.
bool hold_wallet(const std::string& root)
{
    ov_platform_setenv("LOCALAPPDATA", root.c_str());
    const std::string dir = root + "/Orvanet/wallets/bench";
    std::filesystem::create_directories(dir);
    // Only the second recv slot is nonzero. The temporary ofstream flushes and closes at the end
    // of this statement, before the load below runs.
    std::ofstream(dir + "/wallet.json") << R"({"mnemonic":")" << kMnemonic << R"(","version":2,"recv":[0,)"
                                        << kFundsCounter << R"(,0,0,0,0]})";
    // The wallet id and the load touch shared wallet state, so both happen under
    // ov_kelvo_state_lock.
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_wallet_id = "bench";
    return ov_kelvo_wallet_load();
}

double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes v by value, so sorting leaves the caller's vector alone. v must not be empty. Both callers
// pass five runs, which gives the third smallest. For an even count it would pick the upper
// middle, e.g. {1,2,3,4} gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// One address's request chain, on this thread alone.
double one_chain_ms(const std::string& address)
{
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        // A new item is built for each run outside the timed span, so only
        // ov_kelvo_refresh_item_run is measured.
        RefreshItem item = ov_kelvo_refresh_item(address);
        const auto start = std::chrono::steady_clock::now();
        ov_kelvo_refresh_item_run(item, false);
        runs.push_back(ms_since(start));
        // A failed chain is only reported; its time still goes into the median.
        if (!item.ok) std::fprintf(stderr, "the chain of %s failed: %s\n", address.c_str(), item.error.c_str());
    }
    return median(runs);
}

// Median of five full syncs, with the address caches cleared just before each timed sync.
double forty_stale_ms()
{
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        // The lock is taken per run and released when the iteration ends. The sync receives the
        // held unique_lock itself rather than taking the mutex again.
        std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
        ov_kelvo_clear_addr_caches();
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        // A run is reported when the call returns false or leaves text in error, but its time is
        // kept either way.
        if (!ov_kelvo_sync_utxos(lock, error) || !error.empty()) std::fprintf(stderr, "sync: %s\n", error.c_str());
        runs.push_back(ms_since(start));
    }
    return median(runs);
}

// Worst and mean time of the four accessors while another thread holds the lock.
void accessor_latency(double& worst_us, double& mean_us)
{
    // held tells this thread the holder owns the lock before timing starts; done tells the holder
    // to let go.
    std::atomic<bool> held{false}, done{false};
    // The holder keeps the lock for the whole measurement, checking done once per millisecond.
    std::thread holder([&] {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        held = true;
        while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (!held) std::this_thread::yield();
    const int rounds = 2000;
    double total = 0;
    worst_us = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        volatile bool connected = ov_kelvo_is_connected();
        const std::string handle = ov_kelvo_handle();
        const std::string pubkey = ov_kelvo_wallet_pubkey();
        volatile int64_t balance = ov_kelvo_display_balance();
        (void)connected;
        (void)balance;
        // Each round's elapsed time is turned from milliseconds into microseconds before the worst
        // and total are updated.
        const double us = ms_since(start) * 1000.0;
        worst_us = std::max(worst_us, us);
        total += us;
    }
    // The holder is released only after all 2,000 rounds. It is joined before returning, because
    // it refers to held and done on this stack.
    done = true;
    holder.join();
    mean_us = total / rounds;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zt_refresh_bench <sandbox endpoints.env>\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    std::string control_base;
    const std::string root = (std::filesystem::temp_directory_path() / "zt_refresh_bench").string();
    // Clears root first, so the wallet folder starts empty.
    std::filesystem::remove_all(root);
    // Each step runs only if the one before it succeeded: endpoints, then the reset to
    // refresh_wallets, then the latency, then the wallet.
    if (!use_sandbox(argv[1], control_base) || !control(control_base, "reset", R"({"scenario":"refresh_wallets"})") ||
        !control(control_base, "latency", R"({"service":"woc","ms":)" + std::to_string(kLatencyMs) + "}") ||
        !hold_wallet(root)) {
        std::fprintf(stderr, "no sandbox or no wallet\n");
        return 1;
    }
    // own.front() below needs at least one address here.
    std::vector<std::string> own;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_own_addresses(own);
    }
    const double chain = one_chain_ms(own.front());
    const double sync = forty_stale_ms();
    // The number of parallel rounds a sync needs if each round covers kOvKelvoRefreshThreads
    // addresses. For example, 40 addresses over 8 threads would give 5 rounds.
    const double rounds = std::ceil(static_cast<double>(own.size()) / kOvKelvoRefreshThreads);
    std::printf("one address's request chain (%d ms latency)   %8.1f ms\n", kLatencyMs, chain);
    std::printf("sync of %zu stale addresses                   %8.1f ms\n", own.size(), sync);
    // The target allows 20% over rounds times one chain. The last figure divides the measured sync
    // by that product, so 1.00 means each round cost exactly one chain.
    std::printf("target 1.2 x %.0f x chain                        %8.1f ms (%.2f x chain per round)\n", rounds,
                1.2 * rounds * chain, sync / (rounds * chain));
    // Removes the WhatsOnChain delay before the accessor test.
    control(control_base, "latency", R"({"service":"woc","ms":0})");

    double worst_us = 0, mean_us = 0;
    accessor_latency(worst_us, mean_us);
    std::printf("accessors while another thread holds the lock: mean %.2f us, worst %.1f us\n", mean_us, worst_us);
    {
        // The held wallet is wiped under the lock before its files are deleted.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wipe_held_wallet();
    }
    std::filesystem::remove_all(root);
    curl_global_cleanup();
    return 0;
}
