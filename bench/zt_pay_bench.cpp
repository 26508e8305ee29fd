// A whole 20-input payment against the sandbox chain (bench_pay scenario) with 100 ms of latency
// on every service, timed in its parts as the pay flow runs them: coin refresh, gathering and
// selection, signing, broadcast (taken by QX). Then the pay flow itself in one call, and how
// long the window thread's accessors take while a broadcast is stalled past QX's limit.
// Start the sandbox first (node tools/sandbox/fixture.mjs start <dir>) and pass the endpoints
// file it wrote: zt_pay_bench <dir>/endpoints.env
#include "bench_sandbox.h"

#include "base/held.h"
#include "base/settings.h"
#include "base/test_seams.h"
#include "chain/address.h"
#include "chain/sighash.h"
#include "coins/balance.h"
#include "coins/broadcast.h"
#include "coins/change_address.h"
#include "coins/coin_gather.h"
#include "coins/coin_select.h"
#include "coins/own_addresses.h"
#include "coins/pay_flow.h"
#include "coins/refresh.h"
#include "net/http.h"
#include "net/ord_cache.h"
#include "net/utxo_cache.h"
#include "platform/platform.h"
#include "wallet/wallet_keys.h"
#include "wallet/wallet_load.h"
#include "wallet/wallet_wipe.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

const char* kMnemonic = "legal winner thank year wave sausage worth useful legal winner thank yellow";
const char* kPayee = "15oP7jY3jcpgjVd9G91WBFbyb297eXiXDM";  // quinn's funds address in the scenario
constexpr int kLatencyMs = 100;
constexpr int64_t kPaid = 19500;  // with its fee, more than 19 of the 1,000-sat coins hold


// A fresh chain and data folder, the wallet held, every service 100 ms away.
bool fresh_round(const std::string& control_base, const std::string& root)
{
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wipe_held_wallet();
        ov_kelvo_clear_addr_caches();
    }
    std::filesystem::remove_all(root);
    ov_platform_setenv("LOCALAPPDATA", root.c_str());
    const std::string dir = root + "/Orvanet/wallets/bench";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/wallet.json") << R"({"mnemonic":")" << kMnemonic << R"(","version":2,"recv":[0,0,0,0,0,0]})";
    if (!control(control_base, "reset", R"({"scenario":"bench_pay"})")) return false;
    for (const char* service : {"woc", "onesat", "arc", "home"})
        if (!control(control_base, "latency", std::string(R"({"service":")") + service + R"(","ms":)" +
                                                   std::to_string(kLatencyMs) + "}"))
            return false;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_wallet_id = "bench";
    return ov_kelvo_wallet_load();
}

double ms_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::vector<TxOutput> payment_outputs()
{
    OvHash160 payee{};
    ov_kelvo_address_decode(kPayee, payee);
    return {{kPaid, ov_kelvo_p2pkh_script(payee)}, {0, {0x00, 0x6a, 0x04, 'b', 'e', 'n', 'c'}}};
}

struct Parts {
    double refresh = 0, select = 0, sign = 0, broadcast = 0;
    size_t inputs = 0;
    std::string result;
};

// The pay flow's steps one after the other, each timed.
Parts timed_parts()
{
    Parts p;
    std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
    std::string error;
    auto start = std::chrono::steady_clock::now();
    if (!ov_kelvo_sync_utxos(lock, error)) std::fprintf(stderr, "sync: %s\n", error.c_str());
    p.refresh = ms_since(start);

    start = std::chrono::steady_clock::now();
    OvHash160 change{};
    std::vector<TxInput> inputs;
    OvTxInputsWipe wipe{inputs};
    std::vector<TxOutput> outputs;
    int64_t total = 0, fee = 0;
    if (!choose_change_address(change, error) || !ov_kelvo_gather_inputs(inputs, total, error, nullptr, false) ||
        !ov_kelvo_build_tx(inputs, outputs, change, payment_outputs(), fee, error, 0)) {
        p.result = "error: " + error;
        return p;
    }
    p.select = ms_since(start);
    p.inputs = inputs.size();

    start = std::chrono::steady_clock::now();
    for (TxInput& in : inputs)
        if (!ov_kelvo_sign_input(in, inputs, outputs, in.key_hash, in.priv_hex, in.pub_hex)) p.result = "sign failed";
    p.sign = ms_since(start);

    start = std::chrono::steady_clock::now();
    p.result = ov_kelvo_broadcast_run(inputs, outputs, change).text;
    p.broadcast = ms_since(start);
    return p;
}

// The refresh of one address alone, for the refresh target.
double one_address_refresh_ms()
{
    std::vector<std::string> own;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_own_addresses(own);
    }
    RefreshItem item = ov_kelvo_refresh_item(own.front());
    const auto start = std::chrono::steady_clock::now();
    ov_kelvo_refresh_item_run(item, false);
    return ms_since(start);
}

// Worst time of the window thread's accessors while a payment's broadcast waits on QX.
double accessors_during_stalled_broadcast_ms(const std::string& control_base, std::string& result)
{
    control(control_base, "fault", R"({"service":"home","path":"/qx/submit","kind":"late","delay_ms":2600})");
    std::atomic<bool> done{false};
    std::thread payer([&] {
        std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
        result = ov_kelvo_pay_outputs(lock, payment_outputs(), nullptr);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // into the QX wait
    double worst = 0;
    while (!done) {
        const auto start = std::chrono::steady_clock::now();
        volatile bool connected = ov_kelvo_is_connected();
        const std::string pubkey = ov_kelvo_wallet_pubkey();
        volatile int64_t balance = ov_kelvo_display_balance();
        (void)connected;
        (void)balance;
        worst = std::max(worst, ms_since(start));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    payer.join();
    return worst;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: zt_pay_bench <sandbox endpoints.env>\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    std::string control_base;
    const std::string root = (std::filesystem::temp_directory_path() / "zt_pay_bench").string();
    if (!use_sandbox(argv[1], control_base) || !fresh_round(control_base, root)) {
        std::fprintf(stderr, "no sandbox or no wallet\n");
        return 1;
    }
    const Parts p = timed_parts();
    std::printf("%zu-input payment, %d ms latency per request: %s\n", p.inputs, kLatencyMs, p.result.c_str());
    std::printf("  refresh                %8.1f ms\n", p.refresh);
    std::printf("  gathering + selection  %8.1f ms\n", p.select);
    std::printf("  signing                %8.1f ms\n", p.sign);
    std::printf("  broadcast (QX)         %8.1f ms\n", p.broadcast);
    const double one = one_address_refresh_ms();
    std::printf("  one address's refresh  %8.1f ms (refresh / one address: %.2f)\n", one, p.refresh / one);

    if (!fresh_round(control_base, root)) return 1;
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
    const std::string whole = ov_kelvo_pay_outputs(lock, payment_outputs(), nullptr);
    lock.unlock();
    std::printf("whole pay flow in one call %8.1f ms: %s\n", ms_since(start), whole.c_str());

    if (!fresh_round(control_base, root)) return 1;
    std::string stalled;
    const double worst = accessors_during_stalled_broadcast_ms(control_base, stalled);
    std::printf("accessors while a broadcast waits on QX: worst %.1f ms (%s)\n", worst, stalled.c_str());
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wipe_held_wallet();
    }
    std::filesystem::remove_all(root);
    curl_global_cleanup();
    return 0;
}
