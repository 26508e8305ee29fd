/*
 * Tests the shared ordinal cache: ov_kelvo_ord_cache_put stores an address's outpoint set with its
 * fetch time and completeness, and ov_kelvo_is_ord_utxo and ov_kelvo_is_ord_utxo_any decide
 * whether a coin must be treated as an ordinal. A coin named by a stored set counts at any age.
 * Any other coin counts only if it holds exactly 1 satoshi and no fresh complete set of its
 * address leaves it out, where fresh means under 20 s old. An incomplete put arms a global mark
 * that makes every 1-satoshi coin count for 20 s. Tests shift FakeClock::now to age entries, and
 * use the coin cache to tell the address-less check where a coin is listed.
 */
#include "net/ord_cache.h"

#include "base/held.h"
#include "chain/outpoint.h"
#include "net/utxo_cache.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The clock counts nanoseconds, and 20 * kSecond is the freshness window that the cases probe at
// its edges.
const int64_t kSecond = 1'000'000'000;
const std::string kA = "1AddressA", kB = "1AddressB", kC = "1AddressC";
// kAsymReversed is kAsym with its 32 bytes in reverse order, so a set holding one form must still
// match a coin that carries the other.
const std::string kAsym = "00112233445566778899aabbccddeeff00112233445566778899aabbccddee01";
const std::string kAsymReversed = "01eeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

// A 64-character txid made of one repeated hex digit.
std::string txid(char c)
{
    return std::string(64, c);
}

OvKelvoUtxo coin(const std::string& id, int32_t vout, int64_t sats)
{
    OvKelvoUtxo c;
    c.txid = id;
    c.vout = vout;
    c.satoshis = sats;
    return c;
}

class OrdCache : public ::testing::Test {
protected:
    // The shared state lock is held for the whole test. It is recursive, so the same thread may
    // lock it again.
    std::lock_guard<std::recursive_mutex> hold{ov_kelvo_state_lock};
    FakeClock clock;
    // t0 is the starting time. The destructor restores it so that clock shifts don't carry into
    // later tests.
    int64_t t0 = FakeClock::now;

    // The caches are global, so they are emptied both before and after each test.
    OrdCache() { ov_kelvo_clear_addr_caches(); }
    ~OrdCache() override
    {
        ov_kelvo_clear_addr_caches();
        FakeClock::now = t0;
    }
    // Stores a set for the address as it was `age` ago.
    void put_aged(const std::string& address, std::unordered_set<std::string> keys, bool complete, int64_t age)
    {
        // A put stamps fetched_at with the current time, so moving the clock back by age makes the
        // entry exactly age old at t0.
        FakeClock::now = t0 - age;
        ov_kelvo_ord_cache_put(address, keys, complete);
        FakeClock::now = t0;
    }
    // Lists the coin in the coin cache under the address (how _any learns a coin's address).
    void list_coin(const std::string& address, const OvKelvoUtxo& c)
    {
        // The address-less check uses the coin cache to find the addresses a coin is listed under.
        cache_add_utxo(address, c);
    }
};

} // namespace

TEST_F(OrdCache, PutReplacesTheAddressEntry)
{
    ov_kelvo_ord_cache_put(kA, {"x:1"}, true);
    ov_kelvo_ord_cache_put(kB, {}, true);
    FakeClock::now = t0 + kSecond;
    // Re-putting A drops its old entry and appends the new one, so the order becomes B then A and
    // fetched_at takes the second put's time.
    ov_kelvo_ord_cache_put(kA, {"y:2"}, true);
    ASSERT_EQ(ov_kelvo_ord_set_cache.size(), 2u);
    EXPECT_EQ(ov_kelvo_ord_set_cache[0].address, kB);
    EXPECT_EQ(ov_kelvo_ord_set_cache[1].address, kA);
    EXPECT_EQ(ov_kelvo_ord_set_cache[1].outpoints, (std::unordered_set<std::string>{"y:2"}));
    EXPECT_EQ(ov_kelvo_ord_set_cache[1].fetched_at, t0 + kSecond);
    EXPECT_FALSE(ov_kelvo_ord_incomplete_mark.set);
}

// The test with the coin's address, against one stored set of that address.
TEST_F(OrdCache, WithAddress)
{
    const std::string named = txid('a');
    struct Case {
        const char* name;
        bool complete;
        int64_t age;
        OvKelvoUtxo c;
        bool ord;
    };
    // At 20 s minus 1 ns a complete set still clears an unnamed 1-sat coin; at exactly 20 s it is
    // stale and the coin counts again. An unnamed coin of 2 or more sats never counts.
    std::vector<Case> cases = {
        {"named by a fresh set", true, 0, coin(named, 0, 1), true},
        {"named, many satoshis", true, 0, coin(named, 0, 546), true},
        {"named, txid in capitals", true, 0, coin("AAAA" + named.substr(4), 0, 546), true},
        {"1 sat left out by a fresh complete set", true, 0, coin(txid('b'), 0, 1), false},
        {"1 sat left out, 19.999999999 s", true, 20 * kSecond - 1, coin(txid('b'), 0, 1), false},
        {"1 sat left out, exactly 20 s", true, 20 * kSecond, coin(txid('b'), 0, 1), true},
        {"1 sat left out by a fresh incomplete set", false, 0, coin(txid('b'), 0, 1), true},
        {"2 sats left out by a fresh incomplete set", false, 0, coin(txid('b'), 0, 2), false},
        {"25 s old set: 1 sat", true, 25 * kSecond, coin(txid('b'), 0, 1), true},
        {"25 s old set: 546 sats not named", true, 25 * kSecond, coin(txid('b'), 0, 546), false},
        {"25 s old set still names its ordinal", true, 25 * kSecond, coin(named, 0, 546), true},
        {"named only under the other byte order", true, 0, coin(kAsymReversed, 3, 546), true},
        {"same txid, other index", true, 0, coin(named, 1, 546), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ov_kelvo_clear_addr_caches();
        // Stored incomplete answers arm the mark; age it out so that only the entry decides.
        put_aged(kA, {ov_kelvo_outpoint_key(named, 0), ov_kelvo_outpoint_key(kAsym, 3)}, c.complete, c.age);
        // Moving the mark 20 s back puts it outside its window, as the last check of
        // IncompleteMark shows for an age of exactly 20 s.
        ov_kelvo_ord_incomplete_mark.at = t0 - 20 * kSecond;
        EXPECT_EQ(ov_kelvo_is_ord_utxo(kA, c.c), c.ord);
    }
}

TEST_F(OrdCache, AddressWithoutEntry)
{
    ov_kelvo_ord_cache_put(kA, {}, true);
    // B has no entry, so its 1-sat coin counts and its 546-sat coin does not. A's empty complete
    // set clears A's 1-sat coin.
    EXPECT_TRUE(ov_kelvo_is_ord_utxo(kB, coin(txid('b'), 0, 1)));
    EXPECT_FALSE(ov_kelvo_is_ord_utxo(kB, coin(txid('b'), 0, 546)));
    EXPECT_FALSE(ov_kelvo_is_ord_utxo(kA, coin(txid('b'), 0, 1)));
}

// One incomplete answer for any address makes every 1-sat coin an ordinal for 20 s.
TEST_F(OrdCache, IncompleteMark)
{
    ov_kelvo_ord_cache_put(kB, {}, true);
    list_coin(kB, coin(txid('b'), 0, 1));
    // B has a fresh complete set that leaves its coin out, yet after A's incomplete put, B's 1-sat
    // coin counts.
    ov_kelvo_ord_cache_put(kA, {}, false);
    EXPECT_TRUE(ov_kelvo_ord_incomplete_mark.set);
    struct Case {
        int64_t after;
        int64_t sats;
        bool ord;
    };
    std::vector<Case> cases = {
        {0, 1, true},
        {0, 2, false},
        {20 * kSecond - 1, 1, true},
        {20 * kSecond, 1, true},   // B's own set has gone stale too
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        FakeClock::now = t0 + c.after;
        OvKelvoUtxo b = coin(txid('b'), 0, c.sats);
        EXPECT_EQ(ov_kelvo_is_ord_utxo(kB, b), c.ord);
        EXPECT_EQ(ov_kelvo_is_ord_utxo_any(b), c.ord);
    }
    // Once the mark runs out a fresh complete set of B decides again.
    FakeClock::now = t0 + 20 * kSecond;
    // A fresh complete set put at t0 + 20 s decides again, so by then the mark no longer applies.
    ov_kelvo_ord_cache_put(kB, {}, true);
    EXPECT_FALSE(ov_kelvo_is_ord_utxo(kB, coin(txid('b'), 0, 1)));
    EXPECT_FALSE(ov_kelvo_is_ord_utxo_any(coin(txid('b'), 0, 1)));
}

// Without the address: named anywhere, or 1 sat unless a fresh complete set of the address
// that the coin cache lists it under leaves it out.
TEST_F(OrdCache, WithoutAddress)
{
    const std::string named = txid('a');
    struct Case {
        const char* name;
        std::vector<std::string> listed_under;
        int64_t age_a, age_b;
        bool complete_b;
        OvKelvoUtxo c;
        bool ord;
    };
    // An unnamed 1-sat coin is cleared only when every address that lists it has a fresh complete
    // set. A single address with no set, such as C, is enough to make it count.
    std::vector<Case> cases = {
        {"named by an old set of another address", {}, 60 * kSecond, 0, true, coin(named, 0, 546), true},
        {"named under the other byte order", {}, 0, 0, true, coin(kAsymReversed, 1, 546), true},
        {"546 sats named nowhere", {}, 0, 0, true, coin(txid('c'), 0, 546), false},
        {"1 sat not in the coin cache", {}, 0, 0, true, coin(txid('c'), 0, 1), true},
        {"1 sat of A, fresh complete set of A", {kA}, 0, 0, true, coin(txid('c'), 0, 1), false},
        {"1 sat of A, set of A 20 s old", {kA}, 20 * kSecond, 0, true, coin(txid('c'), 0, 1), true},
        {"1 sat of B, fresh incomplete set of B", {kB}, 0, 0, false, coin(txid('c'), 0, 1), true},
        {"1 sat of C, no set of C", {kC}, 0, 0, true, coin(txid('c'), 0, 1), true},
        {"1 sat listed under A and C", {kA, kC}, 0, 0, true, coin(txid('c'), 0, 1), true},
        {"1 sat listed under A and B, both fresh complete", {kA, kB}, 0, 0, true, coin(txid('c'), 0, 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ov_kelvo_clear_addr_caches();
        put_aged(kA, {ov_kelvo_outpoint_key(named, 0), ov_kelvo_outpoint_key(kAsym, 1)}, true, c.age_a);
        put_aged(kB, {}, c.complete_b, c.age_b);
        ov_kelvo_ord_incomplete_mark.at = t0 - 20 * kSecond;  // only the entries decide
        for (const std::string& address : c.listed_under) list_coin(address, c.c);
        EXPECT_EQ(ov_kelvo_is_ord_utxo_any(c.c), c.ord);
    }
}

TEST_F(OrdCache, ClearEmptiesBothCachesAndTheMark)
{
    ov_kelvo_ord_cache_put(kA, {ov_kelvo_outpoint_key(txid('a'), 0)}, false);
    list_coin(kA, coin(txid('c'), 0, 1));
    // Clearing removes the ordinal sets, the coin cache and the mark together.
    ov_kelvo_clear_addr_caches();
    EXPECT_TRUE(ov_kelvo_ord_set_cache.empty());
    EXPECT_TRUE(ov_kelvo_utxo_cache.empty());
    EXPECT_FALSE(ov_kelvo_ord_incomplete_mark.set);
    // The mark no longer applies: a fresh complete set decides for its coins.
    ov_kelvo_ord_cache_put(kA, {}, true);
    list_coin(kA, coin(txid('c'), 0, 1));
    EXPECT_FALSE(ov_kelvo_is_ord_utxo(kA, coin(txid('c'), 0, 1)));
    EXPECT_FALSE(ov_kelvo_is_ord_utxo_any(coin(txid('c'), 0, 1)));
    // The set that named a:0 is gone, so that 546-sat coin no longer counts.
    EXPECT_FALSE(ov_kelvo_is_ord_utxo(kA, coin(txid('a'), 0, 546)));
}
