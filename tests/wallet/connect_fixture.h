// Shared set-up for the connect, disconnect, wipe and notice tests: a registered app instance
// with Kelvo's registry of test wallets on disk, event and status lines collected, the
// handshake's polls counted instead of slept, and Kelvo's window and program routed to the
// test (the program's path in a scratch folder, no window, nothing started).
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/held.h"
#include "store_fixture.h"
#include "support/kelvo_approver.h"
#include "wallet/connect.h"
#include "wallet/connect_files.h"
#include "wallet/kelvo_app.h"
#include "wallet/registry_bind.h"
#include "wallet/test_seams.h"
#include "wallet/wallet_envelope.h"
#include "wallet/wallet_load.h"
#include "wallet/wallet_wipe.h"

// BIP39 test mnemonics (valid checksums).
constexpr const char* ZT_MNEMONIC_1 =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
constexpr const char* ZT_MNEMONIC_2 = "legal winner thank year wave sausage worth useful legal winner thank yellow";
constexpr const char* ZT_SINGLE_KEY = "1111111111111111111111111111111111111111111111111111111111111111";

// Kelvo's registry for the tests: w1 "Alpha" (HD), w2 "Solo" (single key), w3 "Sealed" (an
// "OV-LOCK1" file with its .seal marker), w4 "Broken" (not JSON), w5 "Gone" (no file), w6
// unnamed (HD).
constexpr const char* ZT_WALLETS = R"({"wallets":[
  {"id":"w1","name":"Alpha"},{"id":"w2","name":"Solo"},{"id":"w3","name":"Sealed"},
  {"id":"w4","name":"Broken"},{"id":"w5","name":"Gone"},{"id":"w6"}]})";

// Event lines that reached the log hook (any thread).
inline std::mutex zt_event_mutex;
inline std::vector<std::string> zt_events_seen;
inline void zt_event_collect(const std::string& line)
{
    std::lock_guard<std::mutex> guard(zt_event_mutex);
    zt_events_seen.push_back(line);
}
inline std::vector<std::string> zt_events()
{
    std::lock_guard<std::mutex> guard(zt_event_mutex);
    return zt_events_seen;
}
// "[OV-KELVO]" US kind US fields..., written with "|" for US to keep expectations readable.
inline std::string zt_event(const std::string& kind, const std::string& field = "")
{
    return std::string(OV_KELVO_EVENT_TAG) + "|" + kind + (field.empty() ? "" : "|" + field);
}
inline std::vector<std::string> zt_events_readable()
{
    std::vector<std::string> out = zt_events();
    for (std::string& line : out)
        for (char& c : line)
            if (c == OV_KELVO_EVENT_SEP) c = '|';
    return out;
}
inline std::string zt_status()
{
    std::lock_guard<std::mutex> guard(zt_status_mutex);
    return zt_status_seen;
}

// Where the tests say this program lives, and what they let Kelvo's window and program do.
struct ZtKelvoWorld {
    std::string exe_path;          // the program's path as the platform would report it
    bool window = false;           // a Kelvo window exists and is raised
    bool start_ok = true;          // the shell starts Kelvo.exe
    std::vector<std::string> raised;                           // window classes asked for
    std::vector<std::pair<std::string, std::string>> started;  // (exe, working folder)
};
inline ZtKelvoWorld zt_world;

inline std::string zt_world_exe()
{
    return zt_world.exe_path;
}
inline bool zt_world_raise(const std::string& window_class)
{
    zt_world.raised.push_back(window_class);
    return zt_world.window;
}
inline bool zt_world_start(const std::string& exe, const std::string& work_dir)
{
    zt_world.started.emplace_back(exe, work_dir);
    return zt_world.start_ok;
}
inline const OvKelvoAppOps zt_world_ops = {zt_world_exe, zt_world_raise, zt_world_start};

class ConnectTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        {
            std::lock_guard<std::mutex> guard(zt_event_mutex);
            zt_events_seen.clear();
        }
        ov_kelvo_set_log_hook(zt_event_collect);
        ov_kelvo_set_status_hook(zt_status_collect);
        ov_kelvo_app_mode = true;
        ov_kelvo_app_name = "Tovani";
        ov_kelvo_app_instance = "C:\\Tools\\Market";
        ov_kelvo_connect_set_poll(1, 2000);
        ov_kelvo_connect_set_wait_for_test(ov_test_connect_wait);
        zt_world = ZtKelvoWorld();
        zt_world.exe_path = scratch_->path + "/app/ZelmarTovani.exe";
        zt_world.window = true;  // most scenarios: Kelvo runs and its window is raised
        ov_kelvo_set_app_ops_for_test(&zt_world_ops);
        write_wallets();
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
            ov_kelvo_wipe_held_wallet();
        }
        ov_kelvo_set_app_ops_for_test(nullptr);
        ov_kelvo_connect_set_wait_for_test(nullptr);
        ov_kelvo_connect_set_poll(0, 0);
        StoreTest::TearDown();
    }

    std::string wallet_file(const std::string& id) const { return path("wallets/" + id + "/wallet.json"); }

    void write_wallets()
    {
        zt_write(path("wallets.json"), ZT_WALLETS);
        zt_write(wallet_file("w1"), nlohmann::json({{"mnemonic", ZT_MNEMONIC_1}, {"recv", {0, 0}}}).dump());
        zt_write(wallet_file("w2"), nlohmann::json({{"priv", ZT_SINGLE_KEY}}).dump());
        // Password-locked in Kelvo: this program holds no file key to open it.
        zt_write(wallet_file("w3"), R"({"lock":"OV-LOCK1","iter":210000,"salt":"00","iv":"00","tag":"00","ct":"00"})");
        zt_write(wallet_file("w3") + ".seal", "{\"lock\":\"OV-LOCK1\"}");
        zt_write(wallet_file("w4"), "{\"mnemonic\": \"abandon");
        zt_write(wallet_file("w6"), nlohmann::json({{"mnemonic", ZT_MNEMONIC_2}}).dump());
    }

    // Binds the instance to the id as an earlier run would have left it.
    void bind(const std::string& id)
    {
        ASSERT_TRUE(ov_kelvo_bind_wallet(id));
    }

    std::string held_address()
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        return ov_kelvo_main_address;
    }
    std::string held_id()
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        return ov_kelvo_wallet_id;
    }
    std::string bind_path() const { return path("binds/c__tools_market.json"); }

    // Request files left in the connect folder.
    std::vector<std::string> request_files() const
    {
        std::vector<std::string> out;
        std::error_code ec;
        for (std::filesystem::directory_iterator it(path("connect"), ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.size() > 9 && name.compare(name.size() - 9, 9, ".req.json") == 0) out.push_back(name);
        }
        return out;
    }
};
