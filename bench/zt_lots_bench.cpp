// A whole lots run against the sandbox chain (lots_bench scenario: 300 pictures over four
// receive addresses, 150 of them at one so its listing pages, and 20 token outputs), with 100 ms
// of latency on every service. The first run starts cold: no snapshot, no caches. The reload
// runs in the same process, with the snapshot and every cache the first run left. Each is shown
// beside the request-bound limit (requests / 8 x 100 ms: every request paid once, eight at a
// time); per phase when the reload costs more than a tenth of the first run.
// Run it through tools/lots-bench.sh, or start the sandbox first (node tools/sandbox/fixture.mjs
// start <dir>) and pass the endpoints file it wrote: zt_lots_bench <dir>/endpoints.env
#include "bench_sandbox.h"
#include "base/data_dir.h"
#include "base/held.h"
#include "inventory/lots_load.h"
#include "inventory/test_seams.h"
#include "net/http.h"
#include "platform/platform.h"
#include "wallet/wallet_wipe.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bench::control;
using bench::use_sandbox;
using Clock = std::chrono::steady_clock;

const char* kMnemonic = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
constexpr int kLatencyMs = 100;
constexpr int kParallel = 8;

std::string g_control;  // the sandbox's control base, for the phase hook

// Requests the chain services have taken since the last reset (control routes not counted).
long service_requests()
{
    std::string body, error;
    if (!ov_kelvo_http_get(g_control + "/_sandbox/log?service=none", body, error, 10, false)) {
        std::fprintf(stderr, "sandbox log: %s\n", error.c_str());
        return -1;
    }
    try {
        const nlohmann::json doc = nlohmann::json::parse(body);
        long total = 0;
        for (const auto& [name, counts] : doc.at("services").items()) total += counts.at("requests").get<long>();
        return total;
    } catch (const nlohmann::json::exception& e) {
        std::fprintf(stderr, "sandbox log: %s: %.200s\n", e.what(), body.c_str());
        return -1;
    }
}

struct PhaseMark {
    std::string phase;
    Clock::time_point at;
    long requests = 0;
};
std::vector<PhaseMark> g_marks;  // written by the run's thread only, read after the run

void mark_phase(const char* phase) { g_marks.push_back({phase, Clock::now(), service_requests()}); }

struct RunFigures {
    double ms = 0;
    long requests = 0;
    size_t rows = 0;
    std::string result;
    std::vector<PhaseMark> marks;
};

RunFigures timed_run()
{
    RunFigures f;
    g_marks.clear();
    const long before = service_requests();
    std::vector<OvKelvoOrdRow> rows;
    const Clock::time_point start = Clock::now();
    f.result = ov_kelvo_list_ordinals(rows, true, false);
    f.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    f.requests = service_requests() - before;
    f.rows = rows.size();
    f.marks = g_marks;
    f.marks.insert(f.marks.begin(), {"start", start, before});
    return f;
}

void print_run(const char* label, const RunFigures& f)
{
    const double bound = static_cast<double>(f.requests) / kParallel * kLatencyMs;
    std::printf("%-12s %9.0f ms %6ld requests  request-bound limit %7.0f ms  %4zu rows  result \"%s\"\n", label, f.ms,
                f.requests, bound, f.rows, f.result.c_str());
}

// Time and requests from each phase's start to the next one's (the hook's own control request
// is not counted among the requests; its few milliseconds are in the times).
void print_phases(const char* label, const RunFigures& f)
{
    std::printf("%s, per phase:\n", label);
    for (size_t i = 1; i + 1 < f.marks.size(); ++i) {
        const PhaseMark &a = f.marks[i], &b = f.marks[i + 1];
        const double ms = std::chrono::duration<double, std::milli>(b.at - a.at).count();
        std::printf("  %-28s %9.1f ms %6ld requests\n", a.phase.c_str(), ms, b.requests - a.requests);
    }
}

bool fresh_wallet(const std::string& root)
{
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wipe_held_wallet();
    }
    std::filesystem::remove_all(root);
    ov_platform_setenv("LOCALAPPDATA", root.c_str());
    const std::string dir = ov_base_dir() + "/wallets/bench";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/wallet.json") << R"({"mnemonic":")" << kMnemonic
                                        << R"(","version":2,"recv":[0,0,0,0,0,3],"show":0})";
    if (!control(g_control, "reset", R"({"scenario":"lots_bench"})")) return false;
    for (const char* service : {"woc", "onesat", "arc", "home"})
        if (!control(g_control, "latency", std::string(R"({"service":")") + service + R"(","ms":)" +
                                               std::to_string(kLatencyMs) + "}"))
            return false;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_wallet_id = "bench";
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: zt_lots_bench <sandbox endpoints.env>\n");
        return 2;
    }
    curl_global_init(CURL_GLOBAL_ALL);
    const std::string root =
        (std::filesystem::temp_directory_path() / ("zt_lots_bench_" + std::to_string(std::time(nullptr)))).string();
    if (!use_sandbox(argv[1], g_control) || !fresh_wallet(root)) {
        std::fprintf(stderr, "no sandbox or no wallet\n");
        return 1;
    }
    ov_kelvo_lots_set_phase_hook_for_test(mark_phase);
    const RunFigures first = timed_run();
    const RunFigures reload = timed_run();
    ov_kelvo_lots_set_phase_hook_for_test(nullptr);

    std::printf("lots run, %d ms latency on every service, %d requests at a time for the limit\n", kLatencyMs,
                kParallel);
    print_run("first load", first);
    print_run("reload", reload);
    std::printf("reload / first load: %.1f%% (goal at most 10%%)\n", 100.0 * reload.ms / first.ms);
    if (reload.ms > first.ms / 10) {
        print_phases("first load", first);
        print_phases("reload", reload);
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    curl_global_cleanup();
    const bool ok = first.result.empty() && reload.result.empty() && first.rows > 0 && reload.rows == first.rows;
    if (!ok) std::printf("a run failed or the reload's rows differ\n");
    return ok ? 0 : 1;
}
