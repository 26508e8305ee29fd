/*
 * Tests ov_kelvo_wipe_held_wallet, which empties all held wallet state and overwrites secret bytes
 * in place. Each call advances the wallet generation by one, and it keeps the bound id, the file
 * key and the spent-grace stamps. fill binds and loads w1 through ConnectTest, then sets every
 * other field to a non-default value, so any field the wipe does not reset shows up in the checks.
 * Further tests check the spent snapshot file and that the next load reads the wallet file again
 * under the same id.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unordered_set>

#include "chain/keys.h"
#include "chain/spent_set.h"
#include "connect_fixture.h"
#include "net/ord_cache.h"
#include "net/utxo_cache.h"

namespace {

// An outpoint key in "txid:vout" form, used for both the spent set and its stamps.
const std::string SPENT_KEY = std::string(64, 'c') + ":0";

// True when all n bytes are zero; used to show buffers were overwritten rather than released.
bool all_zero(const uint8_t* p, size_t n)
{
    return std::all_of(p, p + n, [](uint8_t b) { return b == 0; });
}

bool all_zero(const char* p, size_t n)
{
    return all_zero(reinterpret_cast<const uint8_t*>(p), n);
}

class WipeTest : public ConnectTest {
protected:
    // Loads w1 and fills every other piece of held state the wipe must empty.
    void fill()
    {
        bind("w1");
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ASSERT_TRUE(ov_kelvo_wallet_load());
        ov_kelvo_backup = true;
        ov_kelvo_paymail_alias = "alpha";
        ov_kelvo_ord_avatar = std::string(64, 'a') + "_0";
        // Each counter and index gets a non-zero value so the wipe must visibly reset it.
        ov_kelvo_recv = {1, 2, 3, 4, 5, 6};
        ov_kelvo_show_index = 2;
        ov_kelvo_owned_ords.push_back(LocalOrd{});
        ov_kelvo_contacts.push_back({"bob", "friend"});
        ov_kelvo_cached_balance = 12345;
        ChangeCoin coin;
        coin.txid = std::string(64, 'b');
        coin.priv_hex = std::string(64, '7');
        ov_kelvo_change_coins.push_back(coin);
        ov_kelvo_last_broadcast_txid = coin.txid;
        ov_kelvo_gap_scan_next = 40;
        ov_kelvo_spent_set.insert(SPENT_KEY);
        ov_kelvo_spent_stamps[SPENT_KEY] = 1;
        ov_kelvo_utxo_cache_put(ov_kelvo_main_address, {OvKelvoUtxo{std::string(64, 'd'), 1, 500, 0}}, true, false,
                                true, 500);
        ov_kelvo_ord_cache_put(ov_kelvo_main_address, {std::string(64, 'e') + ":0"}, false);  // arms the mark
        ov_kelvo_file_key_held = true;  // kept by the wipe (never set by this program)
        ov_kelvo_file_key.fill(9);
    }
};

} // namespace

TEST_F(WipeTest, EmptiesTheHeldWalletButItsIdAndFileKey)
{
    fill();
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ASSERT_TRUE(ov_kelvo_seed_cache.seed_valid && ov_kelvo_seed_cache.master_valid);  // the load derived keys
    // Pointers and lengths are taken before the wipe, so the same buffers can be inspected after
    // the strings are emptied.
    const char* priv = ov_kelvo_main_priv.data();
    const char* words = ov_kelvo_mnemonic.data();
    const size_t priv_len = ov_kelvo_main_priv.size(), words_len = ov_kelvo_mnemonic.size();
    // Recorded so the test can check that the wipe advances the generation by exactly one.
    const uint32_t generation = ov_kelvo_wallet_generation.load();
    ASSERT_FALSE(ov_kelvo_utxo_cache.empty());
    ASSERT_TRUE(ov_kelvo_ord_incomplete_mark.set);

    ov_kelvo_wipe_held_wallet();

    EXPECT_EQ(ov_kelvo_wallet_generation.load(), generation + 1);
    EXPECT_EQ(ov_kelvo_wallet_id, "w1");
    EXPECT_TRUE(ov_kelvo_main_priv.empty());
    EXPECT_TRUE(ov_kelvo_mnemonic.empty());
    // Emptied in place: the old bytes were overwritten, not just let go.
    EXPECT_TRUE(all_zero(priv, priv_len));
    EXPECT_TRUE(all_zero(words, words_len));
    EXPECT_TRUE(ov_kelvo_main_pub.empty());
    EXPECT_TRUE(ov_kelvo_main_address.empty());
    EXPECT_FALSE(ov_kelvo_hd);
    EXPECT_FALSE(ov_kelvo_backup);
    EXPECT_TRUE(ov_kelvo_identity_pub.empty());
    EXPECT_TRUE(ov_kelvo_identity_address.empty());
    EXPECT_TRUE(ov_kelvo_paymail_alias.empty());
    EXPECT_TRUE(ov_kelvo_ord_avatar.empty());
    EXPECT_TRUE(ov_kelvo_owned_ords.empty());
    EXPECT_TRUE(ov_kelvo_contacts.empty());
    EXPECT_EQ(ov_kelvo_recv, (std::array<uint32_t, 6>{}));
    EXPECT_EQ(ov_kelvo_show_index, 0u);
    EXPECT_EQ(ov_kelvo_cached_balance, -1);
    EXPECT_TRUE(ov_kelvo_change_coins.empty());
    EXPECT_TRUE(ov_kelvo_last_broadcast_txid.empty());
    EXPECT_EQ(ov_kelvo_gap_scan_next, 0u);
    EXPECT_TRUE(ov_kelvo_spent_set.empty());
    EXPECT_EQ(ov_kelvo_spent_stamps.count(SPENT_KEY), 1u);  // grace stamps outlive the wallet
    // The stamps are cleared so they do not carry into later tests, since the wipe keeps them.
    ov_kelvo_spent_stamps.clear();
    EXPECT_TRUE(ov_kelvo_utxo_cache.empty());
    EXPECT_TRUE(ov_kelvo_ord_set_cache.empty());
    EXPECT_FALSE(ov_kelvo_ord_incomplete_mark.set);
    EXPECT_TRUE(ov_kelvo_file_key_held);
    EXPECT_EQ(ov_kelvo_file_key[0], 9);
    // The file key is reset by hand because the wipe leaves it held.
    ov_kelvo_file_key_held = false;
    ov_kelvo_file_key = {};

    const OvKelvoSeedCache& cache = ov_kelvo_seed_cache;
    EXPECT_FALSE(cache.seed_valid);
    EXPECT_FALSE(cache.master_valid);
    EXPECT_TRUE(all_zero(cache.seed.data(), cache.seed.size()));
    EXPECT_TRUE(all_zero(cache.master_priv.data(), 32));
    EXPECT_TRUE(all_zero(cache.master_chain.data(), 32));
    // Every cached chain node must be marked invalid and have its private key zeroed.
    for (const OvKelvoChainNode& node : cache.chain_nodes) {
        EXPECT_FALSE(node.valid);
        EXPECT_TRUE(all_zero(node.priv.data(), 32));
    }
}

TEST_F(WipeTest, WithTheSeedFlagClearTheMasterKeyIsStillOverwritten)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // The master key is set valid while the seed flag is clear, to show that the wipe zeroes the
    // master key and chain code without checking seed_valid.
    ov_kelvo_seed_cache.seed_valid = false;
    ov_kelvo_seed_cache.master_valid = true;
    ov_kelvo_seed_cache.master_priv.fill(0x5A);
    ov_kelvo_seed_cache.master_chain.fill(0xA5);
    ov_kelvo_wipe_held_wallet();
    EXPECT_FALSE(ov_kelvo_seed_cache.master_valid);
    EXPECT_TRUE(all_zero(ov_kelvo_seed_cache.master_priv.data(), 32));
    EXPECT_TRUE(all_zero(ov_kelvo_seed_cache.master_chain.data(), 32));
}

TEST_F(WipeTest, SpentFileIsLeftAsItWasAndReadAgainByTheNextLoad)
{
    fill();
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // The spent set is saved first so that a snapshot file exists for the wipe to leave alone.
    ov_kelvo_save_spent_outpoints();
    const std::string spent = spent_snapshot_path();
    EXPECT_EQ(spent, path("ord_snap/w1_spent.json"));
    const std::string bytes = zt_read(spent);
    ASSERT_NE(bytes.find(SPENT_KEY), std::string::npos);

    ov_kelvo_wipe_held_wallet();
    EXPECT_TRUE(ov_kelvo_spent_set.empty());
    // The wipe empties the set in memory, but the file keeps its exact bytes and the next load
    // reads the entry back.
    EXPECT_EQ(zt_read(spent), bytes);
    ASSERT_TRUE(ov_kelvo_wallet_load());
    EXPECT_EQ(ov_kelvo_spent_set.count(SPENT_KEY), 1u);
    ov_kelvo_spent_stamps.clear();
}

TEST_F(WipeTest, EachWipeAdvancesTheGenerationByOne)
{
    const uint32_t generation = ov_kelvo_wallet_generation.load();
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // Three wipes with no wallet held still advance the generation by three.
    for (int i = 0; i < 3; ++i) ov_kelvo_wipe_held_wallet();
    EXPECT_EQ(ov_kelvo_wallet_generation.load(), generation + 3);
}

TEST_F(WipeTest, NextLoadReadsTheFileAgainUnderTheSameId)
{
    bind("w1");
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ASSERT_TRUE(ov_kelvo_wallet_load());
    const std::string first = ov_kelvo_main_address;
    // Kelvo rewrites the wallet under the same id; a held wallet is not re-read...
    zt_write(wallet_file("w1"), nlohmann::json({{"mnemonic", ZT_MNEMONIC_2}}).dump());
    ASSERT_TRUE(ov_kelvo_wallet_load());
    EXPECT_EQ(ov_kelvo_main_address, first);
    // ...until a wipe lets go of it.
    ov_kelvo_wipe_held_wallet();
    ASSERT_TRUE(ov_kelvo_wallet_load());
    // After the wipe, the load reads the rewritten file, so the address changes while the id stays
    // w1.
    EXPECT_NE(ov_kelvo_main_address, first);
    EXPECT_EQ(ov_kelvo_wallet_id, "w1");
}
