// The coin sync and the forced refresh against the sandbox chain: the lock is free while the
// chain services answer, fresh entries cost nothing, a wallet switched meanwhile merges
// nothing, a partial answer keeps what it cannot contradict, the fetch threads stay at eight,
// and fetch failures reach the caller.
#include "refresh_fixture.h"

#include "coins_wallet.h"

#include "chain/outpoint.h"
#include "coins/change_coins.h"
#include "coins/refresh.h"
#include "coins/test_seams.h"
#include "net/ord_cache.h"
#include "net/utxo_cache.h"

#include <atomic>
#include <functional>
#include <set>
#include <system_error>

using nlohmann::json;

namespace {

// Derivation path of funds address 0 in the scenario wallets; coin_address looks it up by this
// path.
const std::string kFunds0 = "m/44'/236'/1'/0/0";

// Linear search of the shared cache that returns nullptr when the address has no entry. Callers
// take ov_kelvo_state_lock first and use the pointer only while they hold it.
const OvKelvoUtxoCacheEntry* cache_entry(const std::string& address)
{
    for (const OvKelvoUtxoCacheEntry& e : ov_kelvo_utxo_cache)
        if (e.address == address) return &e;
    return nullptr;
}

// A multiset keeps two coins of equal value as two and ignores order. An address with no entry
// gives an empty set.
std::multiset<int64_t> cached_amounts(const std::string& address)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    std::multiset<int64_t> out;
    if (const OvKelvoUtxoCacheEntry* e = cache_entry(address))
        for (const OvKelvoUtxo& c : e->coins) out.insert(c.satoshis);
    return out;
}

// Runs one sync with the state lock held by a unique_lock that ov_kelvo_sync_utxos may release
// during the fetch. The check requires the lock to be taken back before return, whatever the
// outcome.
bool sync(std::string& error)
{
    std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
    const bool ok = ov_kelvo_sync_utxos(lock, error);
    EXPECT_TRUE(lock.owns_lock());
    return ok;
}

class RefreshSyncTest : public RefreshTest {
protected:
    // Clears the thread-start hook so that a refusing hook set by one test does not reach the
    // next.
    void TearDown() override
    {
        ov_kelvo_refresh_set_start_hook_for_test(nullptr);
        RefreshTest::TearDown();
    }
    // The sandbox's own view of the address's coins.
    std::multiset<int64_t> chain_amounts(const std::string& address)
    {
        // Reads the sandbox's state route. An address missing from utxos gives an empty array, so
        // the result is an empty multiset.
        std::multiset<int64_t> out;
        for (const json& c : control_get("state")["utxos"].value(address, json::array()))
            out.insert(c["satoshis"].get<int64_t>());
        return out;
    }
};

TEST_F(RefreshSyncTest, TheLockIsFreeWhileTheServicesAnswer)
{
    bind_wallet("gwen", 1);
    const std::string funds0 = coin_address("gwen", kFunds0);
    // 400 ms of latency keeps the explorer request in flight long enough for the main thread to
    // try the lock.
    set_latency("woc", 400);
    std::atomic<bool> sync_done{false};
    std::string error;
    bool ok = false;
    std::thread worker([&] {
        ok = sync(error);
        sync_done = true;
    });
    // Once a request is in flight, the lock can only be taken if the sync released it. Reading
    // sync_done while holding the lock shows the worker had not finished yet.
    ASSERT_TRUE(wait_in_flight("woc"));
    bool taken_during_fetch = false;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        taken_during_fetch = !sync_done.load();
    }
    worker.join();
    EXPECT_TRUE(taken_during_fetch);
    EXPECT_TRUE(ok) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(cached_amounts(funds0), chain_amounts(funds0));
    // The refresh_wallets scenario gives gwen's funds address 0 two coins of 20000 and 50000, so
    // the cached balance is 70000.
    EXPECT_EQ(cached_amounts(funds0), (std::multiset<int64_t>{20000, 50000}));
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_EQ(cache_entry(funds0)->balance, 70000);
}

TEST_F(RefreshSyncTest, AllFreshMeansNoRequestAndTheLockIsKept)
{
    bind_wallet("gwen", 1);
    std::string error;
    ASSERT_TRUE(sync(error)) << error;
    clear_log();
    // One tick short of kOvKelvoUtxoFreshNs, so every entry still counts as fresh and nothing
    // needs fetching.
    FakeClock::now += kOvKelvoUtxoFreshNs - 1;  // still fresh

    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
    // The prober keeps trying the lock. Any success would mean the sync let it go even though it
    // had nothing to fetch.
    std::thread prober([&] {
        while (!stop) {
            std::unique_lock<std::recursive_mutex> other(ov_kelvo_state_lock, std::try_to_lock);
            if (other.owns_lock()) ++taken;
        }
    });
    // The sleeps before and after the call give the prober time to run on both sides of the sync.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(ov_kelvo_sync_utxos(lock, error)) << error;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    prober.join();
    EXPECT_EQ(taken.load(), 0);
    lock.unlock();
    EXPECT_TRUE(requests("woc").empty()) << requests("woc").dump();
    EXPECT_TRUE(requests("onesat").empty());
}

// One row of the switch test; forced chooses force_refresh_all instead of ov_kelvo_sync_utxos.
struct SwitchCase {
    const char* name;
    bool forced;
    const char* next_wallet;  // bound while the fetch runs
};

class RefreshSwitchTest : public RefreshSyncTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(RefreshSwitchTest, AWalletSwitchedDuringTheFetchMergesNothing)
{
    const SwitchCase c = GetParam();
    write_wallet_file("hal", 0);
    bind_wallet("gwen", 1);
    // Latency goes on the service that each path is waited on below, so the switch lands while
    // that request is still in flight.
    set_latency(c.forced ? "onesat" : "woc", 500);
    std::string error;
    bool ok = true;
    std::thread worker([&] {
        std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
        if (c.forced) force_refresh_all(lock);
        else ok = ov_kelvo_sync_utxos(lock, error);
    });
    ASSERT_TRUE(wait_in_flight(c.forced ? "onesat" : "woc"));
    // Even rebinding gwen discards the fetch, because switch_wallet wipes the held wallet before
    // it sets the id.
    switch_wallet(c.next_wallet);
    worker.join();
    // Only the sync path reports a result; force_refresh_all returns nothing here.
    if (!c.forced) {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, "wallet changed.");
    }
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // Neither the coin cache nor the ordinal set cache keeps anything from the abandoned fetch.
    EXPECT_TRUE(ov_kelvo_utxo_cache.empty());
    EXPECT_TRUE(ov_kelvo_ord_set_cache.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RefreshSwitchTest,
                         ::testing::Values(SwitchCase{"SyncOtherWallet", false, "hal"},
                                           SwitchCase{"SyncSameWalletReconnected", false, "gwen"},
                                           SwitchCase{"ForcedOtherWallet", true, "hal"},
                                           SwitchCase{"ForcedSameWalletReconnected", true, "gwen"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RefreshSyncTest, TheForcedRefreshStoresIncompleteEntriesFromTheIndex)
{
    bind_wallet("gwen", 1);
    const std::string funds0 = coin_address("gwen", kFunds0);
    std::unique_lock<std::recursive_mutex> lock(ov_kelvo_state_lock);
    // The forced refresh fills the entry without any WhatsOnChain request, as the empty woc log at
    // the end confirms.
    force_refresh_all(lock);
    ASSERT_TRUE(lock.owns_lock());
    const OvKelvoUtxoCacheEntry* e = cache_entry(funds0);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->valid);
    EXPECT_FALSE(e->complete);  // the next sync asks the explorer again
    // The entry is valid but not complete, so it does not count as fresh.
    EXPECT_FALSE(ov_kelvo_utxo_cache_fresh(funds0));
    lock.unlock();
    EXPECT_EQ(cached_amounts(funds0), chain_amounts(funds0));
    EXPECT_TRUE(requests("woc").empty());
}

// A change coin of funds address 0 that no listing shows, outside any broadcast grace.
ChangeCoin unlisted_change(const CoinsKey& key)
{
    // The txid is 63 'c' characters plus '1', 64 in all. The 4321 sats let the partial test find
    // this coin among the change coins.
    ChangeCoin coin;
    coin.txid = std::string(63, 'c') + "1";
    coin.vout = 0;
    coin.sats = 4321;
    coin.priv_hex = key.priv;
    coin.pub_hex = key.pub;
    coin.key_hash = key.hash;
    return coin;
}

// With only the unconfirmed listing answering, both the old cached coin and the unlisted change
// coin stay. With a full listing, both go.
struct PartialCase {
    const char* name;
    bool only_unconfirmed;  // the full listings fail
    bool old_coin_kept;
    bool change_kept;
};

class RefreshPartialTest : public RefreshSyncTest, public ::testing::WithParamInterface<PartialCase> {};

TEST_P(RefreshPartialTest, AnUnconfirmedOnlyAnswerKeepsOldCoinsAndPrunesNoChange)
{
    const PartialCase c = GetParam();
    bind_wallet("gwen", 0);
    const std::string funds0 = coin_address("gwen", kFunds0);
    const std::string old_txid = std::string(63, 'd') + "2";
    CoinsKey key;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // Seeds funds address 0 with a coin the chain does not list. It also adds a change coin of
        // the main key that no listing shows and saves it.
        ov_kelvo_utxo_cache_put(funds0, {{old_txid, 3, 1111, 5}}, true, false, true, -1);
        key = coins_key_from(ov_kelvo_main_priv, ov_kelvo_main_pub, ov_kelvo_main_address);
        ov_kelvo_change_coins.push_back(unlisted_change(key));
        save_change_coins();
    }
    // Steps past the fresh window so the sync must fetch funds address 0 again.
    FakeClock::now += kOvKelvoUtxoFreshNs + 1;
    if (c.only_unconfirmed)
        add_fault({{"service", "woc"}, {"prefix", "/v1/bsv/main/address/" + funds0 + "/unspent"}, {"count", 100}});
    std::string error;
    // A partial answer still counts as a successful sync.
    ASSERT_TRUE(sync(error)) << error;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    const OvKelvoUtxoCacheEntry* e = cache_entry(funds0);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->valid);
    const bool old_there = std::any_of(e->coins.begin(), e->coins.end(),
                                       [&](const OvKelvoUtxo& u) { return u.txid == old_txid; });
    EXPECT_EQ(old_there, c.old_coin_kept);
    const bool change_there =
        std::any_of(ov_kelvo_change_coins.begin(), ov_kelvo_change_coins.end(),
                    [](const ChangeCoin& k) { return k.sats == 4321; });
    EXPECT_EQ(change_there, c.change_kept);
}

INSTANTIATE_TEST_SUITE_P(Cases, RefreshPartialTest,
                         ::testing::Values(PartialCase{"OnlyUnconfirmed", true, true, true},
                                           PartialCase{"FullListing", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RefreshSyncTest, FortyStaleAddressesNeverHaveMoreThanEightRequestsInFlight)
{
    // A funds counter of 38 gives 40 own addresses, as the assertion below checks.
    bind_wallet("gwen", 38);
    const std::vector<std::string> own = own_addresses();
    ASSERT_EQ(own.size(), 40u);
    set_latency("woc", 100);
    clear_log();
    std::string error;
    ASSERT_TRUE(sync(error)) << error;
    const int peak = max_in_flight("woc");
    EXPECT_LE(peak, 8);
    EXPECT_GE(peak, 4);  // the threads did overlap
    std::set<std::string> balanced;
    // Counts distinct request paths ending in /balance; all 40 addresses must have one.
    for (const json& r : requests("woc")) {
        const std::string path = r["path"];
        const std::string tail = "/balance";
        if (path.size() > tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0)
            balanced.insert(path);
    }
    EXPECT_EQ(balanced.size(), 40u);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    for (const std::string& address : own) EXPECT_TRUE(ov_kelvo_utxo_cache_fresh(address)) << address;
}

// The hook receives the item index. Throwing system_error makes the thread for that item fail to
// start.
void refuse_first_start(size_t index)
{
    if (index == 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

void refuse_every_start(size_t)
{
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST_F(RefreshSyncTest, AThreadThatCannotStartLeavesItsItemUnfetched)
{
    bind_wallet("gwen", 38);
    const std::vector<std::string> own = own_addresses();
    // Only item 0 fails to start. The sync still returns true, but its error starts with the start
    // failure. own[0] stays invalid while every other address becomes fresh.
    ov_kelvo_refresh_set_start_hook_for_test(refuse_first_start);
    std::string error;
    EXPECT_TRUE(sync(error));
    EXPECT_EQ(error.rfind("could not start a fetch thread: ", 0), 0u) << error;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_FALSE(cache_entry(own[0])->valid);
    for (size_t i = 1; i < own.size(); ++i) EXPECT_TRUE(ov_kelvo_utxo_cache_fresh(own[i])) << own[i];
}

TEST_F(RefreshSyncTest, NoThreadStartingReachesTheCaller)
{
    bind_wallet("gwen", 3);
    // With no thread able to start, woc sees no request. The sync fails, and its error chains the
    // service prefix before the start failure.
    ov_kelvo_refresh_set_start_hook_for_test(refuse_every_start);
    clear_log();
    std::string error;
    EXPECT_FALSE(sync(error));
    EXPECT_EQ(error.rfind("could not reach the chain service: could not start a fetch thread: ", 0), 0u) << error;
    EXPECT_TRUE(requests("woc").empty());
}

TEST_F(RefreshSyncTest, AllFetchesFailingGiveTheErrorText)
{
    bind_wallet("gwen", 1);
    // A thousand 503 answers cover every address request for the whole sync.
    add_fault({{"service", "woc"},
               {"prefix", "/v1/bsv/main/address/"},
               {"status", 503},
               {"body", "Service Unavailable"},
               {"count", 1000}});
    std::string error;
    EXPECT_FALSE(sync(error));
    EXPECT_EQ(error.rfind("could not reach the chain service: ", 0), 0u) << error;
    EXPECT_NE(error.find("503"), std::string::npos) << error;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // Each entry is left invalid after the failed fetches.
    for (const OvKelvoUtxoCacheEntry& e : ov_kelvo_utxo_cache) EXPECT_FALSE(e.valid) << e.address;
}

TEST_F(RefreshSyncTest, OneAddressFailingStillMergesTheOthersAndNamesTheFailure)
{
    bind_wallet("gwen", 1);
    const std::string funds1 = coin_address("gwen", "m/44'/236'/1'/0/1");
    // Only funds address 1 fails. The sync returns true, the error carries the 503, and funds
    // address 0 is still merged.
    add_fault({{"service", "woc"},
               {"prefix", "/v1/bsv/main/address/" + funds1 + "/"},
               {"status", 503},
               {"body", "Service Unavailable"},
               {"count", 1000}});
    std::string error;
    EXPECT_TRUE(sync(error));
    EXPECT_NE(error.find("503"), std::string::npos) << error;
    EXPECT_EQ(cached_amounts(coin_address("gwen", kFunds0)), (std::multiset<int64_t>{20000, 50000}));
}

TEST_F(RefreshSyncTest, NoWalletTouchesNothing)
{
    // With no bound wallet, the sync fails with "no wallet" before any request is made.
    std::string error;
    EXPECT_FALSE(sync(error));
    EXPECT_EQ(error, "no wallet");
    EXPECT_TRUE(requests("woc").empty());
}

} // namespace
