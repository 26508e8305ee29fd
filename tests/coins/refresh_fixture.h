// Shared set-up of the coin refresh and wallet status tests: the coin fixture (fresh data
// folder, hand-set clocks) with the sandbox chain's refresh_wallets scenario serving
// WhatsOnChain and 1Sat, the paymail routes of the home server from the paymail fake, scenario
// wallets written as wallet files and bound, event lines collected, and the sandbox's request
// log, latency and fault controls.
#pragma once

#include "coins_fixture.h"

#include "base/held_view.h"
#include "base/hooks.h"
#include "base/test_seams.h"
#include "coins/own_addresses.h"
#include "net/http.h"
#include "support/home_paymail_fake.h"
#include "support/sandbox_fixture.h"
#include "support/test_data.h"
#include "wallet/paymail.h"
#include "wallet/wallet_load.h"
#include "wallet/wallet_wipe.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

inline std::mutex refresh_events_mutex;
inline std::vector<std::string> refresh_events_seen;  // guarded by refresh_events_mutex

inline void refresh_collect_event(const std::string& line)
{
    std::lock_guard<std::mutex> guard(refresh_events_mutex);
    refresh_events_seen.push_back(line);
}

// Every held value back to program start, the bound id cleared and the snapshot republished.
inline void refresh_reset_held()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_wipe_held_wallet();
    ov_kelvo_wallet_id.clear();
    ov_kelvo_spent_stamps.clear();
    ov_kelvo_held_view_publish();
}

class RefreshTest : public CoinsTest {
protected:
    void SetUp() override
    {
        CoinsTest::SetUp();
        std::string error;
        ASSERT_TRUE(ov_sandbox_read(ov_test_sandbox_endpoints_file(), sandbox_, error)) << error;
        ASSERT_TRUE(home_fake_.start());
        ov_fake_paymail_serve(home_fake_, home_);
        OvSettings s = ov_sandbox_settings(sandbox_);
        s.home_port = home_fake_.port();
        s.home_base = home_fake_.base();
        ASSERT_TRUE(ov_settings_set_for_test(s));
        ASSERT_TRUE(ov_sandbox_post(sandbox_, "reset", {{"scenario", "refresh_wallets"}}, info_, error)) << error;
        clear_log();
        refresh_reset_held();
        {
            std::lock_guard<std::mutex> claim(ov_kelvo_paymail_claim_mutex);
            ov_kelvo_last_paymail_claim.clear();  // a claim an earlier test made is not made again
        }
        ov_kelvo_set_log_hook(refresh_collect_event);
        std::lock_guard<std::mutex> guard(refresh_events_mutex);
        refresh_events_seen.clear();
    }
    void TearDown() override
    {
        for (const char* service : {"woc", "onesat"}) set_latency(service, 0);
        control_delete("faults");
        ov_kelvo_set_log_hook(nullptr);
        refresh_reset_held();
        ov_settings_reset();
        home_fake_.stop();
        CoinsTest::TearDown();
    }

    nlohmann::json wallet(const std::string& name) const
    {
        for (const nlohmann::json& w : info_["wallets"])
            if (w["name"] == name) return w;
        ADD_FAILURE() << "no scenario wallet " << name;
        return nlohmann::json::object();
    }
    // The scenario wallet's address at the path.
    std::string coin_address(const std::string& name, const std::string& path) const
    {
        const nlohmann::json w = wallet(name);
        for (const nlohmann::json& c : w["coins"])
            if (c["path"] == path) return c["address"];
        ADD_FAILURE() << name << " has no coins at " << path;
        return {};
    }
    // Writes the scenario wallet as Kelvo would (a plain HD file with the funds counter, shown
    // index 0 and the alias when given); bind_wallet also binds it under its name and loads it.
    void write_wallet_file(const std::string& name, uint32_t funds_counter, const std::string& alias = "")
    {
        nlohmann::json file = {{"mnemonic", wallet(name)["mnemonic"]},
                               {"version", 2},
                               {"recv", {0, funds_counter, 0, 0, 0, 0}},
                               {"show", 0}};  // the main address is funds address 0
        if (!alias.empty()) file["paymail"] = alias;
        write("wallets/" + name + "/wallet.json", file.dump(2));
    }
    void bind_wallet(const std::string& name, uint32_t funds_counter, const std::string& alias = "")
    {
        write_wallet_file(name, funds_counter, alias);
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wipe_held_wallet();
        ov_kelvo_wallet_id = name;
        ASSERT_TRUE(ov_kelvo_wallet_load()) << name;
    }
    // Another wallet takes the place of the held one, as a connect to it would.
    void switch_wallet(const std::string& name)
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wipe_held_wallet();
        ov_kelvo_wallet_id = name;
    }

    nlohmann::json control_get(const std::string& route)
    {
        nlohmann::json out;
        std::string error;
        EXPECT_TRUE(ov_sandbox_get(sandbox_, route, out, error)) << error;
        return out;
    }
    void control_post(const std::string& route, const nlohmann::json& body)
    {
        nlohmann::json out;
        std::string error;
        EXPECT_TRUE(ov_sandbox_post(sandbox_, route, body, out, error)) << route << ": " << error;
    }
    void control_delete(const std::string& route)
    {
        std::string body, error;
        OvHttpRequest request;
        ASSERT_TRUE(ov_http_open(request, sandbox_.control + "/_sandbox/" + route, body, OvHttpOptions{}));
        curl_easy_setopt(request.handle.get(), CURLOPT_CUSTOMREQUEST, "DELETE");
        long status = 0;
        EXPECT_TRUE(ov_http_perform(request, status, error)) << error;
        EXPECT_EQ(status, 200) << route << ": " << body;
    }
    void set_latency(const std::string& service, int ms)
    {
        control_post("latency", {{"service", service}, {"ms", ms}});
    }
    void add_fault(nlohmann::json fault) { control_post("fault", fault); }
    // Empties the request log and the in-flight peaks.
    void clear_log() { control_delete("log"); }
    // The logged requests of the service, oldest first.
    nlohmann::json requests(const std::string& service)
    {
        return control_get("log?service=" + service)["requests"];
    }
    int max_in_flight(const std::string& service) { return control_get("log")["services"][service]["max_in_flight"]; }
    // Logged request paths of the service that name the address.
    size_t requests_naming(const std::string& service, const std::string& address)
    {
        size_t n = 0;
        for (const nlohmann::json& r : requests(service))
            if (r["path"].get<std::string>().find(address) != std::string::npos) ++n;
        return n;
    }
    // Waits (at most 10 s) until the service has a request in flight.
    bool wait_in_flight(const std::string& service)
    {
        for (int i = 0; i < 1000; ++i) {
            if (control_get("log")["services"][service]["in_flight"].get<int>() > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    static std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> guard(refresh_events_mutex);
        return refresh_events_seen;
    }
    // Own addresses of the held wallet.
    static std::vector<std::string> own_addresses()
    {
        std::vector<std::string> out;
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_own_addresses(out);
        return out;
    }

    OvSandbox sandbox_;
    nlohmann::json info_;
    OvFakeService home_fake_;
    std::shared_ptr<OvFakePaymailHome> home_ = std::make_shared<OvFakePaymailHome>();
};
