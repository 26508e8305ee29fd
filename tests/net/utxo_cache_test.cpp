/*
 * Tests the shared address coin cache: storing fetched listings, deciding freshness, pruning spent
 * coins and adding single coins. Every function under test works on global state (the cache
 * vector, pending change coins, the spent set and its stamps), so the fixture holds the state lock
 * for each test's whole lifetime and clears all of it before and after. Tests read entries back by
 * address through entry(). They drive time through FakeClock, whose unit here is the nanosecond,
 * so freshness ages can be set exactly.
 */
#include "net/utxo_cache.h"

#include "base/held.h"
#include "chain/address.h"
#include "chain/outpoint.h"
#include "chain/spent_set.h"
#include "net/ord_cache.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const int64_t kSecond = 1'000'000'000;

// Builds a 64-character txid of one repeated character. outpoints() shows only its first two
// characters, so txid('3') prints as "33".
std::string txid(char c)
{
    return std::string(64, c);
}

// A txid whose byte reversal differs from it.
const std::string kAsym = "00112233445566778899aabbccddeeff00112233445566778899aabbccddee01";
// kAsym with its 32 byte pairs in reverse order. The tests use it as the same outpoint written in
// the other byte order.
const std::string kAsymReversed = "01eeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100";

// Builds a listed coin at height 100. It is worth 1000 satoshis unless sats is given.
OvKelvoUtxo coin(const std::string& id, int32_t vout, int64_t sats = 1000)
{
    OvKelvoUtxo c;
    c.txid = id;
    c.vout = vout;
    c.satoshis = sats;
    c.height = 100;
    return c;
}

// Builds a 20-byte hash from one repeated byte, so an address and a change coin's key hash made
// from the same byte match.
std::array<uint8_t, 20> hash_of(uint8_t b)
{
    std::array<uint8_t, 20> h{};
    h.fill(b);
    return h;
}

// Builds a pending change coin of 777 sats that pays hash_of(pays). It should land only in the
// entry for the address built from that same byte.
ChangeCoin change(const std::string& id, int32_t vout, uint8_t pays)
{
    ChangeCoin c;
    c.txid = id;
    c.vout = vout;
    c.sats = 777;
    c.key_hash = hash_of(pays);
    return c;
}

// Renders each coin as its first two txid characters and its vout, in stored order, so tests check
// order as well as content.
std::vector<std::string> outpoints(const OvKelvoUtxoCacheEntry& e)
{
    std::vector<std::string> v;
    for (const OvKelvoUtxo& c : e.coins) v.push_back(c.txid.substr(0, 2) + ":" + std::to_string(c.vout));
    return v;
}

class UtxoCache : public ::testing::Test {
protected:
    // Held from construction to destruction of the fixture. Because the mutex is recursive, the
    // same thread may lock it again.
    std::lock_guard<std::recursive_mutex> hold{ov_kelvo_state_lock};
    FakeClock clock;
    std::string addr_a = ov_kelvo_address_from_hash160(hash_of(0xaa));
    std::string addr_b = ov_kelvo_address_from_hash160(hash_of(0xbb));

    // Clearing before and after keeps one test's entries, change coins and spent marks out of the
    // next.
    UtxoCache() { reset(); }
    ~UtxoCache() override { reset(); }
    void reset()
    {
        ov_kelvo_clear_addr_caches();
        ov_kelvo_change_coins.clear();
        ov_kelvo_spent_set.clear();
        ov_kelvo_spent_stamps.clear();
    }
    // Returns a static empty entry after recording the failure, so a missing entry fails the test
    // without a dangling reference.
    OvKelvoUtxoCacheEntry& entry(const std::string& address)
    {
        for (OvKelvoUtxoCacheEntry& e : ov_kelvo_utxo_cache)
            if (e.address == address) return e;
        ADD_FAILURE() << "no entry for " << address;
        static OvKelvoUtxoCacheEntry none;
        return none;
    }
};

} // namespace

// The second put lists only txid('3'). With keep_old, earlier coins not in the spent set stay,
// placed after the new ones; the spent txid('2') is dropped. Without keep_old, only the new
// listing remains.
TEST_F(UtxoCache, KeepOldKeepsUnspentCoins)
{
    struct Case {
        const char* name;
        bool keep_old;
        std::vector<std::string> want;
    };
    std::vector<Case> cases = {
        {"keep old", true, {"33:0", "11:0"}},
        {"replace", false, {"33:0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        ov_kelvo_utxo_cache_put(addr_a, {coin(txid('1'), 0), coin(txid('2'), 0)}, true, false, true, -1);
        ov_kelvo_spent_set.insert(ov_kelvo_outpoint_key(txid('2'), 0));
        ov_kelvo_utxo_cache_put(addr_a, {coin(txid('3'), 0)}, true, c.keep_old, true, -1);
        EXPECT_EQ(outpoints(entry(addr_a)), c.want);
    }
}

// The later listing's spelling of the txid replaces the stored one instead of adding a second
// coin.
TEST_F(UtxoCache, ReversedTxidIsOneCoin)
{
    ov_kelvo_utxo_cache_put(addr_a, {coin(kAsym, 1)}, true, false, true, -1);
    ov_kelvo_utxo_cache_put(addr_a, {coin(kAsymReversed, 1)}, true, true, true, -1);
    ASSERT_EQ(entry(addr_a).coins.size(), 1u);
    EXPECT_EQ(entry(addr_a).coins[0].txid, kAsymReversed);
}

// Pending change coins are merged into the entry of the address their key hash pays and are placed
// after the listed coins. The spent one (e:2) is skipped. f:3 is not added when FF:3 is already
// listed, so the txid comparison ignores case. An address that does not decode receives no change
// coins.
TEST_F(UtxoCache, PendingChangeCoinsReachTheirOwnAddress)
{
    ov_kelvo_change_coins = {change(txid('c'), 0, 0xaa), change(txid('d'), 1, 0xbb), change(txid('e'), 2, 0xaa),
                             change(txid('f'), 3, 0xaa)};
    ov_kelvo_spent_set.insert(ov_kelvo_outpoint_key(txid('e'), 2));
    struct Case {
        const char* name;
        std::string address;
        std::vector<OvKelvoUtxo> listed;
        std::vector<std::string> want;
    };
    std::vector<Case> cases = {
        {"pays A, spent one left out", addr_a, {}, {"cc:0", "ff:3"}},
        {"already listed is not doubled", addr_a, {coin(txid('F'), 3)}, {"FF:3", "cc:0"}},
        {"pays B", addr_b, {coin(txid('1'), 0)}, {"11:0", "dd:1"}},
        {"address that does not decode", "not-an-address", {coin(txid('1'), 0)}, {"11:0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ov_kelvo_utxo_cache_put(c.address, c.listed, true, false, true, -1);
        EXPECT_EQ(outpoints(entry(c.address)), c.want);
    }
    // After the loop, addr_a's entry holds the second case's listing, "FF:3" then "cc:0". coins[1]
    // is therefore the merged change coin: its sats become satoshis and its height is 0.
    const OvKelvoUtxo& added = entry(addr_a).coins[1];
    EXPECT_EQ(added.satoshis, 777);
    EXPECT_EQ(added.height, 0);
}

// A balance of -1 means unknown. It does not overwrite a known balance (5000 survives the next
// put), while 0 is stored as a real value.
TEST_F(UtxoCache, BalanceAndFailedFetches)
{
    ov_kelvo_utxo_cache_put(addr_a, {}, true, false, true, -1);
    EXPECT_EQ(entry(addr_a).balance, -1);
    ov_kelvo_utxo_cache_put(addr_a, {}, true, false, true, 5000);
    ov_kelvo_utxo_cache_put(addr_a, {coin(txid('1'), 0)}, true, false, true, -1);
    EXPECT_EQ(entry(addr_a).balance, 5000);
    ov_kelvo_utxo_cache_put(addr_a, {}, true, false, true, 0);
    EXPECT_EQ(entry(addr_a).balance, 0);

    // A failed fetch leaves an entry as it was, its time included.
    ov_kelvo_utxo_cache_put(addr_a, {coin(txid('1'), 0)}, true, false, true, 10);
    int64_t stored_at = entry(addr_a).fetched_at;
    FakeClock::now += kSecond;
    // ok is false here, so the new coin, the flags and the balance 99 are all ignored.
    ov_kelvo_utxo_cache_put(addr_a, {coin(txid('9'), 9)}, false, false, false, 99);
    const OvKelvoUtxoCacheEntry& kept = entry(addr_a);
    EXPECT_EQ(outpoints(kept), std::vector<std::string>{"11:0"});
    EXPECT_EQ(kept.fetched_at, stored_at);
    EXPECT_TRUE(kept.valid && kept.complete);
    EXPECT_EQ(kept.balance, 10);

    // A first fetch that fails records a not-valid entry.
    ov_kelvo_utxo_cache_put(addr_b, {coin(txid('2'), 0)}, false, true, true, 50);
    const OvKelvoUtxoCacheEntry& failed = entry(addr_b);
    EXPECT_FALSE(failed.valid);
    EXPECT_FALSE(failed.complete);
    EXPECT_EQ(failed.balance, -1);
    EXPECT_EQ(failed.coins.size(), 1u);
    EXPECT_FALSE(ov_kelvo_utxo_cache_fresh(addr_b));
    ASSERT_EQ(ov_kelvo_utxo_cache.size(), 2u);
    EXPECT_EQ(ov_kelvo_utxo_cache[0].address, addr_a);  // first-stored order
}

// An entry is fresh only when it is complete and younger than 8 s. An age of exactly 8 s is
// already stale, and an address with no entry is never fresh.
TEST_F(UtxoCache, Freshness)
{
    struct Case {
        const char* name;
        bool complete;
        int64_t age;
        bool fresh;
    };
    std::vector<Case> cases = {
        {"just stored", true, 0, true},
        {"7.9 s", true, 7'900'000'000, true},
        {"one nanosecond short of 8 s", true, 8 * kSecond - 1, true},
        {"8 s", true, 8 * kSecond, false},
        {"incomplete", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        int64_t t0 = FakeClock::now;
        ov_kelvo_utxo_cache_put(addr_a, {}, true, false, c.complete, -1);
        FakeClock::now = t0 + c.age;
        EXPECT_EQ(ov_kelvo_utxo_cache_fresh(addr_a), c.fresh);
        // Restores the clock so the next case starts from the same time.
        FakeClock::now = t0;
    }
    EXPECT_FALSE(ov_kelvo_utxo_cache_fresh(addr_b));
}

// Pruning removes any cached coin whose outpoint is in the spent set under either byte order. It
// then clears complete on every entry, including entries that lost nothing, so none counts as
// fresh.
TEST_F(UtxoCache, PruneDropsSpentCoinsAndMarksEveryEntryIncomplete)
{
    ov_kelvo_utxo_cache_put(addr_a, {coin(txid('1'), 0), coin(kAsym, 1), coin(txid('3'), 0)}, true, false, true, -1);
    ov_kelvo_utxo_cache_put(addr_b, {coin(txid('4'), 0)}, true, false, true, -1);
    ov_kelvo_spent_set.insert(ov_kelvo_outpoint_key(kAsymReversed, 1));  // spent under the other order
    prune_spent_cache_coins();
    EXPECT_EQ(outpoints(entry(addr_a)), (std::vector<std::string>{"11:0", "33:0"}));
    EXPECT_EQ(outpoints(entry(addr_b)), std::vector<std::string>{"44:0"});
    for (const OvKelvoUtxoCacheEntry& e : ov_kelvo_utxo_cache) {
        EXPECT_FALSE(e.complete);
        EXPECT_FALSE(ov_kelvo_utxo_cache_fresh(e.address));
    }
}

// cache_add_utxo creates a missing entry as valid but incomplete with an unknown balance. On an
// existing entry it appends a new coin and skips the same coin in reversed byte order. It ignores
// an empty address and a malformed txid, moves fetched_at to now and keeps the balance.
TEST_F(UtxoCache, AddOneCoin)
{
    cache_add_utxo(addr_a, coin(txid('1'), 0));
    const OvKelvoUtxoCacheEntry& created = entry(addr_a);
    EXPECT_TRUE(created.valid);
    EXPECT_FALSE(created.complete);
    EXPECT_EQ(created.balance, -1);

    ov_kelvo_utxo_cache_put(addr_b, {coin(kAsym, 0)}, true, false, true, 300);
    FakeClock::now += kSecond;
    cache_add_utxo(addr_b, coin(kAsymReversed, 0));  // the same coin
    cache_add_utxo(addr_b, coin(txid('2'), 5));
    // No entry is created here; the final size check counts only addr_a and addr_b.
    cache_add_utxo("", coin(txid('3'), 0));
    cache_add_utxo(addr_b, coin("abc", 0));
    const OvKelvoUtxoCacheEntry& b = entry(addr_b);
    EXPECT_EQ(outpoints(b), (std::vector<std::string>{"00:0", "22:5"}));
    EXPECT_EQ(b.fetched_at, FakeClock::now.load());
    EXPECT_TRUE(b.valid);
    EXPECT_FALSE(b.complete);
    EXPECT_EQ(b.balance, 300);
    EXPECT_EQ(ov_kelvo_utxo_cache.size(), 2u);
}
