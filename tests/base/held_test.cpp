/*
 * Checks the held wallet's start state, the defaults of new LocalOrd and ChangeCoin records,
 * ov_kelvo_secure_clear and the state lock. A global environment records which start values differ
 * before any test of the program runs. StartsEmpty reports the recorded differences, so other
 * tests that fill the held wallet cannot affect the result.
 */
#include "base/held.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Differences from the state at program start, noted before the first test of the program
// runs, so that tests of other files that fill the held wallet cannot hide or fake them.
std::vector<std::string> start_differences;

// Collects the name of each check that failed, for the report in StartsEmpty.
void note(bool ok, const char* what)
{
    if (!ok) start_differences.push_back(what);
}

// The SetUp of a global test environment runs once, before the first test.
struct HeldAtStart : ::testing::Environment {
    void SetUp() override
    {
        std::lock_guard<std::recursive_mutex> guard(ov_kelvo_state_lock);
        note(ov_kelvo_wallet_generation.load() == 0, "generation");
        note(ov_kelvo_wallet_id.empty(), "wallet id");
        note(ov_kelvo_mnemonic.empty(), "mnemonic");
        note(ov_kelvo_main_priv.empty(), "main priv");
        note(ov_kelvo_main_pub.empty(), "main pub");
        note(ov_kelvo_main_address.empty(), "main address");
        note(ov_kelvo_identity_pub.empty(), "identity pub");
        note(ov_kelvo_identity_address.empty(), "identity address");
        note(ov_kelvo_paymail_alias.empty(), "paymail alias");
        note(ov_kelvo_ord_avatar.empty(), "avatar");
        note(ov_kelvo_last_broadcast_txid.empty(), "last broadcast txid");
        note(!ov_kelvo_hd, "hd");
        note(!ov_kelvo_backup, "backup");
        note(!ov_kelvo_file_key_held, "file key held");
        note(ov_kelvo_recv == std::array<uint32_t, 6>{}, "recv");
        note(ov_kelvo_show_index == 0, "show index");
        note(ov_kelvo_owned_ords.empty(), "owned ords");
        note(ov_kelvo_contacts.empty(), "contacts");
        note(ov_kelvo_change_coins.empty(), "change coins");
        // The start value of the cached balance is -1, not 0, matching what a wipe sets.
        note(ov_kelvo_cached_balance == -1, "cached balance");
        note(ov_kelvo_last_broadcast_at == 0, "last broadcast at");
        note(ov_kelvo_gap_scan_next == 0, "gap scan next");
        note(ov_kelvo_file_key == std::array<uint8_t, 32>{}, "file key");
        note(ov_kelvo_file_salt == std::array<uint8_t, 16>{}, "file salt");
        // Both the valid flag and the bytes must be at rest: a cleared flag over leftover bytes
        // still counts as a difference.
        note(!ov_kelvo_seed_cache.seed_valid && ov_kelvo_seed_cache.seed == std::array<uint8_t, 64>{}, "seed cache");
        note(!ov_kelvo_seed_cache.master_valid && ov_kelvo_seed_cache.master_priv == std::array<uint8_t, 32>{},
             "master key cache");
    }
};

// Registration happens during static initialisation; gtest owns the environment from here, and the
// pointer is kept only so the call is made.
const auto* held_at_start = ::testing::AddGlobalTestEnvironment(new HeldAtStart);

} // namespace

TEST(HeldWallet, StartsEmpty)
{
    // On failure, the message lists the names of the differing values.
    EXPECT_TRUE(start_differences.empty()) << ::testing::PrintToString(start_differences);
}

TEST(HeldWallet, NewRecordsAreEmpty)
{
    LocalOrd ord;
    for (const std::string* s : {&ord.origin, &ord.txid, &ord.type, &ord.address, &ord.name, &ord.icon, &ord.amt,
                                 &ord.dec, &ord.token_id})
        EXPECT_TRUE(s->empty());
    EXPECT_EQ(ord.vout, 0);
    EXPECT_FALSE(ord.hidden);
    // created is a flag and starts false.
    EXPECT_FALSE(ord.created);
    ChangeCoin coin;
    EXPECT_EQ(coin.height, 0);
    EXPECT_EQ(coin.sats, 0);
    for (uint8_t b : coin.key_hash) EXPECT_EQ(b, 0);
}

TEST(HeldWallet, SecureClearOverwritesThenEmpties)
{
    // Long enough to live on the heap, so the old bytes can be looked at after the clear.
    std::string secret = "legal winner thank year wave sausage worth useful legal winner thank yellow";
    // The buffer pointer and length are saved so the old bytes can be checked after the string is
    // emptied.
    const char* storage = secret.data();
    size_t len = secret.size();
    ov_kelvo_secure_clear(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), storage);  // same buffer: cleared in place, not reallocated
    // Every byte up to the old length must be zero, not just the first.
    for (size_t i = 0; i < len; ++i) EXPECT_EQ(storage[i], '\0') << i;

    // An empty string must be accepted without fault.
    std::string empty;
    ov_kelvo_secure_clear(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(HeldWallet, StateLockIsRecursiveAndExcludesOtherThreads)
{
    // A unique_lock is used so the lock can be released partway through the test.
    std::unique_lock<std::recursive_mutex> outer(ov_kelvo_state_lock);
    {
        std::lock_guard<std::recursive_mutex> inner(ov_kelvo_state_lock);  // same thread: no deadlock
        std::lock_guard<std::recursive_mutex> deeper(ov_kelvo_state_lock);
    }
    bool other_got_it = true;
    std::thread other([&] {
        // While this thread owns the recursive mutex, try_lock from any other thread fails.
        other_got_it = ov_kelvo_state_lock.try_lock();
        if (other_got_it) ov_kelvo_state_lock.unlock();
    });
    other.join();
    EXPECT_FALSE(other_got_it);
    // The inner guards have already gone, so this last release frees the mutex for other threads.
    outer.unlock();
    std::thread after([&] {
        other_got_it = ov_kelvo_state_lock.try_lock();
        if (other_got_it) ov_kelvo_state_lock.unlock();
    });
    after.join();
    EXPECT_TRUE(other_got_it);
}
