// The held-wallet snapshot: what a publish takes from the held values, what it keeps from the
// previous snapshot of the same wallet, and readers that never see a torn snapshot.
#include "base/held.h"
#include "base/held_view.h"
#include "support/race.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>

namespace {

// Each test starts holding the HD wallet "w1" at "1Main" with a cached balance of 5000. Each test
// ends with those values cleared and republished, so no snapshot of w1 reaches a later test.
class HeldViewTest : public ::testing::Test {
protected:
    void SetUp() override { hold("w1", "1Main", 5000); }
    void TearDown() override
    {
        std::lock_guard<std::recursive_mutex> guard(ov_kelvo_state_lock);
        ov_kelvo_wallet_id.clear();
        ov_kelvo_main_priv.clear();
        ov_kelvo_main_pub.clear();
        ov_kelvo_main_address.clear();
        ov_kelvo_identity_pub.clear();
        ov_kelvo_paymail_alias.clear();
        ov_kelvo_hd = false;
        ov_kelvo_cached_balance = -1;
        // Without this publish, the last snapshot would still show w1 after the held values are
        // cleared.
        ov_kelvo_held_view_publish();
    }
    // Sets the held values under the lock; the snapshot changes only at the publish at the end.
    static void hold(const std::string& id, const std::string& address, int64_t cached)
    {
        std::lock_guard<std::recursive_mutex> guard(ov_kelvo_state_lock);
        ov_kelvo_wallet_id = id;
        ov_kelvo_hd = true;
        ov_kelvo_main_priv = std::string(64, '1');
        ov_kelvo_main_pub = "02main";
        ov_kelvo_main_address = address;
        ov_kelvo_identity_pub = "02identity";
        ov_kelvo_paymail_alias = "ann";
        ov_kelvo_cached_balance = cached;
        ov_kelvo_held_view_publish();
    }
};

TEST_F(HeldViewTest, APublishTakesTheHeldValues)
{
    const auto view = ov_kelvo_held_view();
    EXPECT_TRUE(view->connected);
    EXPECT_TRUE(view->hd);
    EXPECT_EQ(view->handle, "ann");
    EXPECT_EQ(view->pubkey, "02identity");  // the identity key of an HD wallet
    EXPECT_EQ(view->main_address, "1Main");
    // The display figure comes from the cached balance, and a known cached balance counts as
    // settled.
    EXPECT_EQ(view->display_balance, 5000);
    EXPECT_TRUE(view->display_settled);

    std::lock_guard<std::recursive_mutex> guard(ov_kelvo_state_lock);
    ov_kelvo_hd = false;
    ov_kelvo_held_view_publish();
    // Connected requires an HD wallet.
    EXPECT_FALSE(ov_kelvo_held_view()->connected);  // a single key is held, but not connected
    // With a single key, the pubkey shown is the main public key rather than the identity key.
    EXPECT_EQ(ov_kelvo_held_view()->pubkey, "02main");
    ov_kelvo_main_priv.clear();
    ov_kelvo_held_view_publish();
    // Without the main private key, neither the pubkey nor the handle is shown.
    EXPECT_EQ(ov_kelvo_held_view()->pubkey, "");
    EXPECT_EQ(ov_kelvo_held_view()->handle, "");
}

TEST_F(HeldViewTest, TheFigureAndTheStatusStayOnlyForTheSameWallet)
{
    WalletStatus status;
    status.loaded = true;
    status.balance = 4200;
    {
        std::lock_guard<std::recursive_mutex> guard(ov_kelvo_state_lock);
        // The cached balance is unknown, so the display figure comes from set_display.
        ov_kelvo_cached_balance = -1;
        ov_kelvo_held_view_set_display(777);
        ov_kelvo_held_view_set_status(status);
        ov_kelvo_held_view_publish();
    }
    // 777 survives the publish because the wallet id and main address are unchanged.
    EXPECT_EQ(ov_kelvo_held_view()->display_balance, 777);  // same wallet and address
    EXPECT_TRUE(ov_kelvo_held_view()->display_settled);
    EXPECT_EQ(ov_kelvo_held_view()->last_status.balance, 4200);

    // A new main address resets the display to -1 and unsettled. The status stays because the
    // generation is unchanged.
    hold("w1", "1Other", -1);  // the main address moved
    EXPECT_EQ(ov_kelvo_held_view()->display_balance, -1);
    EXPECT_FALSE(ov_kelvo_held_view()->display_settled);
    EXPECT_TRUE(ov_kelvo_held_view()->status_known);

    // Once the generation advances, the status is dropped even for the same id and address.
    ov_kelvo_wallet_generation.fetch_add(1);  // as a wipe does
    hold("w1", "1Other", -1);
    EXPECT_FALSE(ov_kelvo_held_view()->status_known);
}

TEST_F(HeldViewTest, ReadersSeeWholeSnapshots)
{
    // Readers run against a writer that republishes one of two consistent wallets again and again.
    ov_test_race(
        4,
        [] {
            const auto view = ov_kelvo_held_view();
            // A snapshot that mixed one wallet's address with the other's balance would fail both
            // checks.
            const bool first = view->main_address == "1Main" && view->display_balance == 5000;
            const bool second = view->main_address == "1Next" && view->display_balance == 6000;
            EXPECT_TRUE(first || second) << view->main_address << " " << view->display_balance;
        },
        [] {
            // Odd i holds "1Main" with 5000, and even i holds "1Next" with 6000.
            for (int i = 0; i < 200; ++i) hold("w1", i % 2 ? "1Main" : "1Next", i % 2 ? 5000 : 6000);
        });
}

} // namespace
