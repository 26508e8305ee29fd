// The wallet status refresh against the sandbox chain: the quick mode fetches the main address
// only and skips the claim but not the quota, the balance shows "-" until an address answered,
// a wallet changed during the fetch leaves no event, and the receive-gap scan walks the funds
// indexes in batches of 20.
#include "refresh_fixture.h"

#include "coins/balance.h"
#include "coins/gap_scan.h"
#include "coins/refresh.h"
#include "coins/wallet_status.h"
#include "net/utxo_cache.h"
#include "wallet/paymail.h"
#include "wallet/wallet_file.h"
#include "wallet/wallet_keys.h"

#include <atomic>

using nlohmann::json;

namespace {

// Drives ov_kelvo_wallet_status and scan_receive_gap against the fakes of RefreshTest and checks
// what they return, which chain and home requests they log, and which event lines they emit.
// event() builds each expected line through ov_kelvo_event_line with the same tag, so tests
// compare whole vectors of lines. Globals such as ov_kelvo_cached_balance, ov_kelvo_recv and
// ov_kelvo_gap_scan_next are read or set only under ov_kelvo_state_lock. The concurrency tests
// start the call on a second thread, add latency, use wait_in_flight to act while a chain request
// is pending, and join before checking.
std::string event(const std::string& kind, const std::string& f1 = "", const std::string& f2 = "",
                  const std::string& f3 = "")
{
    return ov_kelvo_event_line(OV_KELVO_EVENT_TAG, kind, f1, f2, f3);
}

class StatusRefreshTest : public RefreshTest {
protected:
    // Counts home fake requests whose path begins with path_start. rfind at position 0 is a prefix
    // test, so "/api/paymail/quota/" matches every quota path whatever follows it.
    size_t home_requests(const std::string& path_start)
    {
        size_t n = 0;
        for (const OvFakeRequest& r : home_fake_.requests())
            if (r.path.rfind(path_start, 0) == 0) ++n;
        return n;
    }
    std::string domain() const { return ov_settings()->paymail_domain; }
};

TEST_F(StatusRefreshTest, QuickModeFetchesOnlyTheMainAddressAndSkipsTheClaim)
{
    bind_wallet("gwen", 1, "gwen");
    const std::string main = coin_address("gwen", "m/44'/236'/1'/0/0");
    ASSERT_EQ(own_addresses().size(), 3u);
    WalletStatus status;
    ov_kelvo_wallet_status(status, true);
    EXPECT_TRUE(status.loaded);
    EXPECT_TRUE(status.hd);
    EXPECT_TRUE(status.refreshed);
    EXPECT_TRUE(status.several_addresses);
    EXPECT_EQ(status.address, main);
    EXPECT_EQ(status.balance, 70000);
    const json woc = requests("woc");
    ASSERT_FALSE(woc.empty());
    // Every logged chain request must name the main address. With three own addresses, this shows
    // the other two were never fetched.
    for (const json& r : woc) EXPECT_NE(r["path"].get<std::string>().find(main), std::string::npos) << r.dump();
    EXPECT_TRUE(requests("onesat").empty());  // quick mode asks for no ordinals
    EXPECT_EQ(home_requests("/api/paymail/claim"), 0u);
    // The quota is still asked once, even though the claim is skipped.
    EXPECT_EQ(home_requests("/api/paymail/quota/"), 1u);
    EXPECT_EQ(events(), (std::vector<std::string>{event("status", main, "70000", "hd"),
                                                  event("paymail", "gwen@" + domain())}));
    // The published held view and the display accessor carry the same figure as the returned
    // status.
    EXPECT_EQ(ov_kelvo_held_view()->last_status.balance, 70000);
    EXPECT_EQ(ov_kelvo_display_balance(), 70000);
}

TEST_F(StatusRefreshTest, FullModeClaimsTheAliasAndFetchesOrdinals)
{
    bind_wallet("gwen", 1, "gwen");
    WalletStatus status;
    ov_kelvo_wallet_status(status, false);
    EXPECT_FALSE(status.several_addresses);
    EXPECT_EQ(status.balance, 70000);
    // Full mode makes one accepted claim and fetches every own address, unlike the quick test
    // above.
    EXPECT_EQ(home_->accepted_claims().size(), 1u);
    EXPECT_EQ(home_requests("/api/paymail/quota/"), 1u);
    EXPECT_FALSE(requests("onesat").empty());
    for (const std::string& address : own_addresses()) EXPECT_GT(requests_naming("woc", address), 0u) << address;
}

TEST_F(StatusRefreshTest, TheBalanceShowsADashWhenNoAddressWasRefreshed)
{
    bind_wallet("gwen", 1, "gwen");
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_cached_balance = 5000;
    }
    // A count of 1000 makes every single-address lookup answer 503, so no address is refreshed.
    add_fault({{"service", "woc"}, {"prefix", "/v1/bsv/main/address/"}, {"status", 503}, {"count", 1000}});
    WalletStatus status;
    ov_kelvo_wallet_status(status, true);
    EXPECT_TRUE(status.loaded);
    EXPECT_FALSE(status.refreshed);
    EXPECT_EQ(status.balance, 5000);  // the cached figure, not shown as current
    const std::string main = coin_address("gwen", "m/44'/236'/1'/0/0");
    ASSERT_FALSE(events().empty());
    // With refreshed false, the status event puts "-" in the balance field, although
    // status.balance still holds the cached 5000.
    EXPECT_EQ(events()[0], event("status", main, "-", "hd"));
}

TEST_F(StatusRefreshTest, NoWalletEmitsTheTwoBareEvents)
{
    WalletStatus status;
    status.balance = 99;
    // With no wallet bound, the preset 99 is overwritten with 0 and no chain request is made.
    ov_kelvo_wallet_status(status, true);
    EXPECT_FALSE(status.loaded);
    EXPECT_EQ(status.balance, 0);
    EXPECT_EQ(events(), (std::vector<std::string>{event("status"), event("paymail")}));
    EXPECT_TRUE(requests("woc").empty());
}

TEST_F(StatusRefreshTest, AWalletChangedDuringTheFetchLeavesNoEvent)
{
    bind_wallet("gwen", 1, "gwen");
    set_latency("woc", 500);
    WalletStatus status;
    // The fetch runs on a worker so that the main thread can switch wallets while a woc request is
    // held back by the 500 ms latency.
    std::thread worker([&] { ov_kelvo_wallet_status(status, true); });
    ASSERT_TRUE(wait_in_flight("woc"));
    switch_wallet("hal");
    worker.join();
    EXPECT_TRUE(status.loaded);
    EXPECT_TRUE(status.hd);
    // loaded and hd keep their values from before the switch, but everything fetched is dropped:
    // no refresh, balance 0, no events, no quota request and nothing put in the UTXO cache.
    EXPECT_FALSE(status.refreshed);
    EXPECT_EQ(status.balance, 0);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(home_requests("/api/paymail/quota/"), 0u);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_TRUE(ov_kelvo_utxo_cache.empty());
}

// Bulk-balance requests logged since the last clear.
size_t bulk_requests(const json& woc)
{
    size_t n = 0;
    for (const json& r : woc)
        if (r["path"] == "/v1/bsv/main/addresses/balance") ++n;
    return n;
}

TEST_F(StatusRefreshTest, TheGapScanWalksFourHundredIndexesInBatchesOfTwenty)
{
    bind_wallet("gwen", 5);
    struct Step {
        size_t requests;
        uint32_t counter;
        uint32_t next;
    };
    // 6..405 finds the coins at 37; then 406..437 (up to 37 + 400); then nothing is left.
    const Step steps[] = {{20, 37, 406}, {2, 37, 438}, {0, 37, 438}};
    // Each pass starts from a cleared log and checks three things: how many bulk requests it sent,
    // where the funds counter ended, and where the next scan starts. The first pass covers 400
    // indexes from 6 in 20 requests of 20. The second covers the 32 indexes 406..437 in 2
    // requests. The third starts past 437 and sends none.
    for (const Step& step : steps) {
        clear_log();
        scan_receive_gap();
        EXPECT_EQ(bulk_requests(requests("woc")), step.requests);
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        EXPECT_EQ(ov_kelvo_recv[1], step.counter);
        EXPECT_EQ(ov_kelvo_gap_scan_next, step.next);
    }
    // The raised counter is also written to the wallet file, not only held in memory.
    json saved;
    ASSERT_TRUE(ov_kelvo_wallet_read(path("wallets/gwen/wallet.json"), saved));
    EXPECT_EQ(saved["recv"][1], 37);
}

TEST_F(StatusRefreshTest, AFailedBatchStopsTheScanAndRaisesOnlyFromAnsweredOnes)
{
    bind_wallet("gwen", 5);
    // The second batch (26..45, holding index 37) fails.
    add_fault({{"service", "woc"}, {"path", "/v1/bsv/main/addresses/balance"}, {"after", 1}, {"count", 1000},
               {"status", 500}});
    // Only the first batch, 6..25, answers, and it holds no coins. So the counter stays at 5 and
    // the next start stays at 26, where the failed batch began.
    scan_receive_gap();
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_EQ(ov_kelvo_recv[1], 5u);
    EXPECT_EQ(ov_kelvo_gap_scan_next, 26u);
}

TEST_F(StatusRefreshTest, TheAccessorsAnswerWhileAnotherThreadHoldsTheLock)
{
    bind_wallet("gwen", 0, "gwen");
    WalletStatus status;
    // A first status call sets the baseline answers that the timed calls must match later.
    ov_kelvo_wallet_status(status, true);
    const bool connected = ov_kelvo_is_connected();
    const std::string handle = ov_kelvo_handle();
    const std::string pubkey = ov_kelvo_wallet_pubkey();
    const int64_t balance = ov_kelvo_display_balance();
    ASSERT_TRUE(connected);
    ASSERT_EQ(handle, "gwen");
    ASSERT_EQ(balance, 70000);
    // Moving the fake clock past the freshness window makes the sync below go to the chain service
    // instead of using the cached coins.
    FakeClock::now += kOvKelvoUtxoFreshNs + 1;

    set_latency("woc", 1500);
    std::atomic<bool> holding{false};
    std::thread stalled([&] {
        // A hold further out stays in force while the sync waits on the chain service.
        std::lock_guard<std::recursive_mutex> outer(ov_kelvo_state_lock);
        // A recursive mutex counts both holds. Even if the sync releases this unique_lock while it
        // waits, the outer guard keeps the lock taken for the whole 1500 ms request.
        std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
        holding = true;
        std::string error;
        ov_kelvo_sync_utxos(lock, error);
    });
    ASSERT_TRUE(wait_in_flight("woc"));
    ASSERT_TRUE(holding.load());
    double worst_ms = 0;
    // Runs one accessor call, returns its value and keeps the longest time any call took.
    auto timed = [&](auto call) {
        const auto start = std::chrono::steady_clock::now();
        auto value = call();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        worst_ms = std::max(worst_ms, ms);
        return value;
    };
    EXPECT_EQ(timed([] { return ov_kelvo_is_connected(); }), connected);
    EXPECT_EQ(timed([] { return ov_kelvo_handle(); }), handle);
    EXPECT_EQ(timed([] { return ov_kelvo_wallet_pubkey(); }), pubkey);
    EXPECT_EQ(timed([] { return ov_kelvo_display_balance(); }), balance);
    // 1000 ms is below the 1500 ms latency, so an accessor that waited for the lock holder would
    // fail here.
    EXPECT_LT(worst_ms, 1000.0);
    const bool still_fetching = control_get("log")["services"]["woc"]["in_flight"].get<int>() > 0;
    EXPECT_TRUE(still_fetching);  // the answers above did not wait for the holder
    std::printf("accessors while the lock is held: worst %.3f ms\n", worst_ms);
    // Dropping the latency lets the pending request finish so the join below does not wait long.
    set_latency("woc", 0);  // let the holder finish soon
    stalled.join();
}

} // namespace
