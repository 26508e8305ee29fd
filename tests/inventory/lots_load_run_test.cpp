// The lots loader's run control against the sandbox chain, judged by the sandbox's request log
// and the files left behind: runs one at a time, a wallet wiped while an index request is held
// ends the run before anything is saved, the wallet lock stays free during requests, the
// result texts, and a bounded fan-out for a wallet with hundreds of receive addresses.
#include "base/data_dir.h"
#include "base/settings.h"
#include "base/test_seams.h"
#include "inventory/lots_load.h"
#include "inventory/snapshot.h"
#include "inventory/test_seams.h"
#include "inventory_fixture.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"
#include "wallet/wallet_load.h"
#include "wallet/wallet_wipe.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

namespace {

using nlohmann::json;

// A wallet with nothing on the sandbox chain (a BIP39 test vector no scenario uses).
const char* const kEmptyMnemonic = "letter advice cage absurd amount doctor acoustic avoid letter advice cage above";

std::mutex g_phases_mutex;
std::vector<std::string> g_phases;  // guarded by g_phases_mutex

// A slow "end" widens the moment in which a run that let the next one in before its last
// phase would be overtaken, so such a fault shows on every run rather than now and then.
void record_phase(const char* phase)
{
    if (std::string(phase) == "end") std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::lock_guard<std::mutex> hold(g_phases_mutex);
    g_phases.push_back(phase);
}

// A wallet that holds no address at all once it is loaded.
void forget_addresses(const char* phase)
{
    if (std::string(phase) != "watch") return;
    ov_kelvo_hd = false;
    ov_kelvo_identity_address.clear();
    ov_kelvo_main_address.clear();
}

// The process's thread count; 0 where /proc is missing (the sandbox's in-flight peaks still
// bound the fan-out there).
size_t process_threads()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
    return 0;
}

class LotsLoadRunTest : public InvDataTest {
protected:
    void SetUp() override
    {
        InvDataTest::SetUp();
        std::string error;
        ASSERT_TRUE(ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox, error)) << error;
        OvSettings s = ov_sandbox_settings(sandbox);
        s.identity_oracle_address = "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH";
        ASSERT_TRUE(ov_settings_set_for_test(s));
        ASSERT_TRUE(ov_sandbox_post(sandbox, "reset", json{{"scenario", "inventory"}}, info, error)) << error;
        ov_kelvo_chain_caches_reset_for_test();
        std::lock_guard<std::mutex> hold(g_phases_mutex);
        g_phases.clear();
    }
    void TearDown() override
    {
        ov_kelvo_lots_set_phase_hook_for_test(nullptr);
        {
            std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
            ov_kelvo_wipe_held_wallet();
        }
        ov_settings_reset();
        InvDataTest::TearDown();
    }
    std::string data_path(const std::string& rel) const { return ov_base_dir() + "/" + rel; }
    // Writes a plain HD wallet file as Kelvo would, binds it under the name and loads it.
    void bind_wallet(const std::string& name, const std::string& mnemonic, uint32_t receive_counter)
    {
        const json file = {{"mnemonic", mnemonic}, {"version", 2}, {"recv", {0, 0, 0, 0, 0, receive_counter}},
                           {"show", 0}};
        ASSERT_TRUE(ov_test_write_file(data_path("wallets/" + name + "/wallet.json"), file.dump(2)));
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wipe_held_wallet();
        ov_kelvo_wallet_id = name;
        ASSERT_TRUE(ov_kelvo_wallet_load()) << name;
    }
    std::string alice() const { return info["wallets"][0]["mnemonic"]; }
    json control_get(const std::string& route)
    {
        json out;
        std::string error;
        EXPECT_TRUE(ov_sandbox_get(sandbox, route, out, error)) << route << ": " << error;
        return out;
    }
    void control_post(const std::string& route, const json& body)
    {
        json out;
        std::string error;
        EXPECT_TRUE(ov_sandbox_post(sandbox, route, body, out, error)) << route << ": " << error;
    }
    void clear_log() { log_base = control_get("log")["requests"].size(); }
    // Paths of the 1Sat and explorer requests since clear_log, in order.
    std::vector<std::string> request_paths()
    {
        const json all = control_get("log")["requests"];
        std::vector<std::string> out;
        for (size_t i = log_base; i < all.size(); ++i)
            if (all[i]["service"] != "control") out.push_back(all[i]["path"]);
        return out;
    }
    size_t count_prefix(const std::vector<std::string>& paths, const std::string& prefix)
    {
        size_t n = 0;
        for (const std::string& p : paths) n += p.rfind(prefix, 0) == 0;
        return n;
    }
    std::vector<std::string> snapshot_files() const
    {
        std::vector<std::string> out;
        for (const std::string& f : all_files())
            if (f.find("ord_snap/") != std::string::npos) out.push_back(f);
        return out;
    }
    void wait_for_held_index_request()
    {
        for (int i = 0; i < 400; ++i) {
            if (control_get("log")["services"]["onesat"]["in_flight"].get<int>() > 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        FAIL() << "no index request was held";
    }

    OvSandbox sandbox;
    json info;
    size_t log_base = 0;
};

TEST_F(LotsLoadRunTest, TwoConcurrentCallsRunOneAfterTheOther)
{
    bind_wallet("alice", alice(), 1);
    ov_kelvo_lots_set_phase_hook_for_test(record_phase);
    clear_log();
    std::vector<OvKelvoOrdRow> rows_a, rows_b;
    std::string result_a, result_b;
    std::thread a([&] { result_a = ov_kelvo_list_ordinals(rows_a, true, false); });
    std::thread b([&] { result_b = ov_kelvo_list_ordinals(rows_b, true, false); });
    a.join();
    b.join();
    EXPECT_EQ(result_a, "");
    EXPECT_EQ(result_b, "");
    EXPECT_FALSE(rows_a.empty());
    EXPECT_EQ(rows_a.size(), rows_b.size());

    // Two whole passes, the second starting only after the first ended.
    std::vector<std::string> phases;
    {
        std::lock_guard<std::mutex> hold(g_phases_mutex);
        phases = g_phases;
    }
    ASSERT_GE(phases.size(), 4u);
    const auto first_end = std::find(phases.begin(), phases.end(), std::string("end"));
    ASSERT_NE(first_end, phases.end());
    EXPECT_EQ(phases.front(), "wallet");
    EXPECT_EQ(*(first_end + 1), "wallet");
    EXPECT_EQ(std::count(phases.begin(), phases.end(), std::string("wallet")), 2);
    EXPECT_EQ(phases.back(), "end");

    // The sandbox saw each watch address's txo listing twice, one pass after the other.
    const std::vector<std::string> paths = request_paths();
    std::vector<std::string> listings;
    for (const std::string& p : paths)
        if (p.find("/txos/address/") != std::string::npos) listings.push_back(p);
    ASSERT_EQ(listings.size() % 2, 0u);
    const size_t half = listings.size() / 2;
    ASSERT_GT(half, 0u);
    std::vector<std::string> first(listings.begin(), listings.begin() + half);
    std::vector<std::string> second(listings.begin() + half, listings.end());
    std::sort(first.begin(), first.end());
    std::sort(second.begin(), second.end());
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::adjacent_find(first.begin(), first.end()), first.end()) << "each address once per pass";
}

TEST_F(LotsLoadRunTest, AWipeWhileAnIndexRequestIsHeldEndsTheRunBeforeAnySave)
{
    for (const uint32_t start_generation : {0u, 7u}) {
        SCOPED_TRACE(start_generation);
        control_post("reset", json{{"scenario", "inventory"}});  // also drops the faults
        ov_kelvo_chain_caches_reset_for_test();
        bind_wallet("alice", alice(), 1);
        ov_kelvo_wallet_generation.store(start_generation);
        const std::string wallet_file = ov_test_read_file(data_path("wallets/alice/wallet.json"));
        control_post("fault", json{{"service", "onesat"}, {"kind", "late"}, {"delay_ms", 1500},
                                   {"prefix", "/api/txos/address/"}, {"count", 1}});
        std::vector<OvKelvoOrdRow> rows;
        auto run = std::async(std::launch::async, [&rows] { return ov_kelvo_list_ordinals(rows, true, false); });
        wait_for_held_index_request();
        // The run holds no wallet lock while it waits on the index: this thread takes it at once.
        ASSERT_TRUE(ov_kelvo_state_lock.try_lock());
        ov_kelvo_wipe_held_wallet();
        ov_kelvo_state_lock.unlock();
        EXPECT_EQ(run.get(), "error: wallet changed.");
        EXPECT_TRUE(snapshot_files().empty());
        EXPECT_EQ(ov_test_read_file(data_path("wallets/alice/wallet.json")), wallet_file) << "no wallet save";
    }
}

TEST_F(LotsLoadRunTest, ResultTexts)
{
    std::vector<OvKelvoOrdRow> rows(1);
    EXPECT_EQ(ov_kelvo_list_ordinals(rows, true, false), "error: no Kelvo wallet.");
    EXPECT_TRUE(rows.empty());

    bind_wallet("empty", kEmptyMnemonic, 0);
    ov_kelvo_lots_set_phase_hook_for_test(forget_addresses);
    EXPECT_EQ(ov_kelvo_list_ordinals(rows, true, false), "error: no watch addresses.");
    ov_kelvo_lots_set_phase_hook_for_test(nullptr);
    EXPECT_TRUE(request_paths().empty());

    // The index down for every request: with nothing else to show the run says so.
    bind_wallet("empty", kEmptyMnemonic, 0);
    control_post("fault", json{{"service", "onesat"}, {"status", 503}, {"count", 100000}});
    EXPECT_EQ(ov_kelvo_list_ordinals(rows, true, false),
              "error: 1Sat index unavailable. 1-sat coins are held back from spend.");
    EXPECT_TRUE(rows.empty());
    EXPECT_TRUE(snapshot_files().empty()) << "no snapshot without an index answer";

    // The same with an owned lot: its row is shown and the run succeeds.
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        LocalOrd lot;
        lot.origin = std::string(64, 'd') + "_0";
        lot.txid = std::string(64, 'd');
        lot.name = "Kept";
        ov_kelvo_owned_ords.push_back(lot);
    }
    EXPECT_EQ(ov_kelvo_list_ordinals(rows, true, false), "");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].type, "local");
    EXPECT_EQ(rows[0].name, "Kept");

    // The index answering with nothing: success with no rows, and a snapshot.
    control_post("reset", json{{"scenario", "inventory"}});
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_owned_ords.clear();
    }
    EXPECT_EQ(ov_kelvo_list_ordinals(rows, false, true), "");
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(snapshot_files().size(), 1u);
}

TEST_F(LotsLoadRunTest, TwoHundredReceiveAddressesKeepTheFanOutBounded)
{
    bind_wallet("alice", alice(), 200);
    clear_log();
    control_post("latency", json{{"service", "onesat"}, {"ms", 20}});
    control_post("latency", json{{"service", "woc"}, {"ms", 5}});
    const size_t before = process_threads();
    std::atomic<bool> done{false};
    std::atomic<size_t> most{0};
    std::thread watch([&] {
        while (!done.load()) {
            const size_t n = process_threads();
            if (n > most.load()) most.store(n);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<OvKelvoOrdRow> rows;
    const std::string result = ov_kelvo_list_ordinals(rows, true, false);
    done.store(true);
    watch.join();
    control_post("latency", json{{"service", "onesat"}, {"ms", 0}});
    control_post("latency", json{{"service", "woc"}, {"ms", 0}});
    EXPECT_EQ(result, "");
    const std::vector<std::string> paths = request_paths();
    // Identity, main, receive 0..200 and five change addresses: 208 listings.
    size_t listings = 0;
    for (const std::string& p : paths) listings += p.find("/txos/address/") != std::string::npos;
    EXPECT_EQ(listings, 208u);
    EXPECT_LE(most.load(), before + 1 + 8) << "the watcher, and at most 8 workers at a time";
    const json services = control_get("log")["services"];
    EXPECT_LE(services["onesat"]["max_in_flight"].get<int>(), 8);
    EXPECT_LE(services["woc"]["max_in_flight"].get<int>(), 8);
}

}  // namespace
