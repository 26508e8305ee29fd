// Per-operation costs of the inventory's local work, the part of a lots run that never waits
// for the network: content cache reads (a hit must stay far cheaper than any request), cache
// writes through the replacing temporary file, the BSV-20 reader and amount arithmetic, the
// snapshot of a large wallet, the watch list of an HD wallet and the parallel-for's overhead.
// Works in a scratch data folder under the system's temporary folder, removed at the end.
#include "base/held.h"
#include "base/data_dir.h"
#include "chain/keys.h"
#include "inventory/bsv20.h"
#include "inventory/content_cache.h"
#include "inventory/content_loader.h"
#include "inventory/parallel_for.h"
#include "inventory/snapshot.h"
#include "inventory/watch.h"
#include "platform/platform.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

double elapsed_us(const std::function<void()>& work)
{
    auto start = std::chrono::steady_clock::now();
    work();
    auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count();
}

void report(const char* what, int count, double total_us)
{
    std::printf("%-46s %6d ops %12.1f us total %10.1f us/op\n", what, count, total_us, total_us / count);
}

// The origin is 8 hex digits of i, then 56 'a' characters, "_" and i % 5; for example, i = 26
// gives "0000001a" + 56 a + "_1". The part before the underscore is always 64 characters.
std::string origin_of(int i)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08x", i);
    return std::string(buf) + std::string(56, 'a') + "_" + std::to_string(i % 5);
}

bool bench_cache(size_t size, const char* put_label, const char* get_label, const char* load_label)
{
    const OvBytes content(size, 0x5a);
    // The 1 MiB case runs 50 operations instead of 500.
    const int count = size > 100000 ? 50 : 500;
    report(put_label, count, elapsed_us([&] {
               // The puts write count distinct origins, so the get and load loops that follow read
               // back entries this loop wrote.
               for (int i = 0; i < count; ++i) ov_kelvo_cache_put_content(origin_of(i), "image/png", content);
           }));
    bool ok = true;
    std::string type;
    OvBytes got;
    report(get_label, count, elapsed_us([&] {
               // ok = call && ok evaluates the call on every iteration even after a failure, so
               // each loop always times all count calls.
               for (int i = 0; i < count; ++i) ok = ov_kelvo_cache_get_content(origin_of(i), type, got) && ok;
           }));
    report(load_label, count, elapsed_us([&] {
               for (int i = 0; i < count; ++i) ok = ov_kelvo_load_content(origin_of(i), type, got, true) && ok;
           }));
    // The size check confirms that the last read returned the whole content.
    return ok && got.size() == size;
}

bool bench_tokens()
{
    const OvBytes body = [] {
        const std::string s = R"({"p":"bsv-20","op":"transfer","amt":"123456789012345678901234567890","id":")" +
                              origin_of(1) + R"(","name":"A token with a name"})";
        return OvBytes(s.begin(), s.end());
    }();
    const int count = 20000;
    bool ok = true;
    Bsv20Fields f;
    report("BSV-20 body read", count, elapsed_us([&] {
               for (int i = 0; i < count; ++i) ok = ov_kelvo_parse_bsv20(body, f) && ok;
           }));
    std::string sum = "0";
    report("add two 30-digit amounts", count, elapsed_us([&] {
               // sum accumulates across the loop; if f.amt holds the body's 30-digit amount, 20000
               // additions reach 34 digits, which satisfies the check below.
               for (int i = 0; i < count; ++i) sum = ov_kelvo_dec_add(sum, f.amt);
           }));
    return ok && sum.size() > 30;
}

bool bench_snapshot()
{
    OrdSnapshot s;
    for (int i = 0; i < 5000; ++i) {
        LocalOrd lot;
        lot.origin = origin_of(i);
        // The txid is the 64 characters before the underscore.
        lot.txid = lot.origin.substr(0, 64);
        lot.name = "Lot " + std::to_string(i);
        lot.type = "image/png";
        s.lots.push_back(lot);
        s.txids.push_back(lot.txid);
    }
    const int count = 10;
    report("snapshot save, 5000 lots", count, elapsed_us([&] {
               // Each save uses the same name, so every round writes over the previous snapshot.
               for (int i = 0; i < count; ++i) ov_kelvo_save_snapshot("bench", s);
           }));
    OrdSnapshot back;
    report("snapshot load, 5000 lots", count, elapsed_us([&] {
               for (int i = 0; i < count; ++i) ov_kelvo_load_snapshot("bench", back);
           }));
    // Only the lot count of the loaded snapshot is compared.
    return back.lots.size() == s.lots.size();
}

bool bench_watch()
{
    // The lock covers the whole benchmark because it sets shared wallet state: the HD flag, the
    // mnemonic and the receive counters.
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_seed_cache_clear();
    ov_kelvo_hd = true;
    ov_kelvo_mnemonic = "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
    ov_kelvo_recv = {0, 20, 0, 0, 0, 20};
    std::vector<std::string> list;
    ov_kelvo_watch_addresses(list);  // warms the seed cache
    const int count = 20;
    report("watch list, HD counters 20 and 20", count, elapsed_us([&] {
               for (int i = 0; i < count; ++i) ov_kelvo_watch_addresses(list);
           }));
    return list.size() >= 42;
}

bool bench_parallel_for()
{
    const int count = 200;
    std::atomic<uint64_t> sum{0};
    report("parallel-for of 64 trivial calls on 6 threads", count, elapsed_us([&] {
               // Each call hands out k = 0 to 63, which adds 0 + 1 + … + 63 = 2016; after 200
               // calls the sum must be 403200.
               for (int i = 0; i < count; ++i) ov_kelvo_parallel_for(64, 6, [&](uint64_t k) { sum += k; });
           }));
    return sum.load() == static_cast<uint64_t>(count) * 2016;
}

}  // namespace

int main()
{
    const std::string stem = "zt_inventory_bench_" + std::to_string(std::time(nullptr));
    const std::string root = (std::filesystem::temp_directory_path() / stem).string();
    ov_platform_create_dirs(root);
    // The variable is set before any benchmark runs, since the cache and snapshot steps write
    // under that folder.
    ov_platform_setenv("LOCALAPPDATA", root.c_str());
    bool ok = bench_cache(1024, "cache put, 1 KiB", "cache get, 1 KiB", "content load, cache hit, 1 KiB");
    // Each later step is written as step && ok, so every benchmark still runs after an earlier one
    // fails.
    ok = bench_cache(1 << 20, "cache put, 1 MiB", "cache get, 1 MiB", "content load, cache hit, 1 MiB") && ok;
    ok = bench_tokens() && ok;
    ok = bench_snapshot() && ok;
    ok = bench_watch() && ok;
    ok = bench_parallel_for() && ok;
    std::error_code ec;
    // The error_code overload leaves a failed removal silent instead of throwing.
    std::filesystem::remove_all(root, ec);
    if (!ok) std::printf("a benchmark step failed\n");
    return ok ? 0 : 1;
}
