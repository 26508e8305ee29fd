/*
 * Tests BIP39 mnemonic handling, BIP32 derivation and the wallet's cached derivation from the held
 * mnemonic against published vectors and independent JSON fixtures. Free functions such as the
 * seed, master and child derivations are checked directly. The HeldKeys fixture holds
 * ov_kelvo_state_lock for the whole test and sets the global mnemonic, clearing the shared
 * ov_kelvo_seed_cache before and after each test. The cache tests change cache fields by hand to
 * show what a derivation reads. When the master is marked valid, the seed is not read. When only
 * the seed is valid, the mnemonic is not read. Chain-node slots must not serve a new master.
 */
#include "chain/keys.h"

#include "base/held.h"
#include "chain/address.h"
#include "chain/bip39_words.h"
#include "chain/hash.h"
#include "chain/hex.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Added to an index to mark that level hardened.
constexpr uint32_t H = OV_KELVO_HARDENED;
// Twelve-word phrase used as the default held mnemonic in every HeldKeys test.
const std::string kAbout =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

nlohmann::json load_json(const std::string& name)
{
    std::ifstream in(ov_test_data_path(name));
    return nlohmann::json::parse(in);
}

std::string hex(const uint8_t* p, size_t n) { return ov_kelvo_hex_encode(p, n); }
template <size_t N> std::string hex(const std::array<uint8_t, N>& a) { return hex(a.data(), N); }

// A size mismatch is reported through EXPECT_EQ but the test goes on; at most N bytes are copied
// and the rest stays zero.
template <size_t N> std::array<uint8_t, N> from_hex(const std::string& text)
{
    std::vector<uint8_t> bytes = ov_kelvo_hex_decode(text);
    std::array<uint8_t, N> out{};
    EXPECT_EQ(bytes.size(), N) << text;
    std::copy_n(bytes.begin(), std::min(bytes.size(), N), out.begin());
    return out;
}

// Paths must have exactly five levels; a shorter JSON array is reported and leaves the missing
// levels zero.
OvKelvoPath path_from_json(const nlohmann::json& j)
{
    OvKelvoPath path{};
    EXPECT_EQ(j.size(), 5u);
    for (size_t i = 0; i < 5 && i < j.size(); ++i) path[i] = j[i].get<uint32_t>();
    return path;
}

OvKelvoPath bip44(uint32_t account, uint32_t chain, uint32_t index)
{
    // The first three levels are hardened; chain and index are used as given, so a caller adds H
    // to harden them too.
    return {H + 44, H + 236, H + account, chain, index};
}

struct Key {
    std::string priv, pub, address;
    bool operator==(const Key& o) const { return priv == o.priv && pub == o.pub && address == o.address; }
};

// Holds the wallet-state lock and gives every test a known held mnemonic and an empty cache.
class HeldKeys : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lock lives in a member, so it stays held until the fixture object is destroyed after
        // TearDown.
        lock_ = std::unique_lock<std::recursive_mutex>(ov_kelvo_state_lock);
        ov_kelvo_seed_cache_clear();
        ov_kelvo_mnemonic = kAbout;
    }
    void TearDown() override
    {
        ov_kelvo_seed_cache_clear();
        ov_kelvo_mnemonic.clear();
    }

    static Key derive(const OvKelvoPath& path, bool* ok = nullptr)
    {
        // Preset to "stale" so tests can see that a failed derivation empties every output.
        Key k{"stale", "stale", "stale"};
        bool done = ov_kelvo_derive(path, k.priv, k.pub, k.address);
        if (ok) *ok = done;
        return k;
    }

    std::unique_lock<std::recursive_mutex> lock_;
};

// ---- word list ----

TEST(Bip39Words, MatchPublishedListHash)
{
    std::string joined;
    // Each word gets a trailing newline, the last one included, and the digest of that joined text
    // must match the expected list hash.
    for (const char* word : ov_kelvo_bip39_words) joined.append(word).push_back('\n');
    const OvHash256 digest = ov_sha256(reinterpret_cast<const uint8_t*>(joined.data()), joined.size());
    EXPECT_EQ(hex(digest), "2f5eed53a4727b4bf8880d8f3f199efc90e58503646d9ff8eff3a2ed3b24dbda");
}

TEST(Bip39Words, SortedSoThatLookupIsABinarySearch)
{
    EXPECT_STREQ(ov_kelvo_bip39_words[0], "abandon");
    EXPECT_STREQ(ov_kelvo_bip39_words[2047], "zoo");
    // Strictly increasing over all 2048 entries, which also rules out duplicates.
    for (size_t i = 1; i < 2048; ++i)
        EXPECT_LT(std::strcmp(ov_kelvo_bip39_words[i - 1], ov_kelvo_bip39_words[i]), 0) << i;
}

// ---- BIP39 ----

TEST(Bip39, PublishedVectorsSeedAndChecksum)
{
    const nlohmann::json doc = load_json("bip39_vectors.json");
    const std::string passphrase = doc["passphrase"];
    // Of the 24 vectors, the ones with 32 hex characters of entropy (16 bytes) are the 12-word
    // ones, and there must be eight of them.
    ASSERT_EQ(doc["vectors"].size(), 24u);
    size_t twelve_words = 0;
    for (const auto& v : doc["vectors"]) {
        const std::string mnemonic = v["mnemonic"];
        const std::string entropy = v["entropy"];
        std::array<uint8_t, 64> seed{};
        ASSERT_TRUE(ov_kelvo_bip39_seed(mnemonic, passphrase, seed));
        EXPECT_EQ(hex(seed), v["seed"].get<std::string>()) << mnemonic;

        OvKelvoNode master;
        ASSERT_TRUE(ov_kelvo_bip32_master(seed.data(), seed.size(), master));
        EXPECT_EQ(hex(master.key), v["master_key"].get<std::string>()) << mnemonic;
        EXPECT_EQ(hex(master.chain_code), v["master_chain_code"].get<std::string>()) << mnemonic;

        // Only 12-word sentences are wallet mnemonics; longer valid sentences are refused.
        std::array<uint8_t, 16> got{};
        bool ok = ov_kelvo_mnemonic_entropy(mnemonic, got);
        if (entropy.size() == 32) {
            ++twelve_words;
            EXPECT_TRUE(ok) << mnemonic;
            EXPECT_EQ(hex(got), entropy) << mnemonic;
        } else {
            EXPECT_FALSE(ok) << mnemonic;
        }
    }
    EXPECT_EQ(twelve_words, 8u);
}

TEST(Bip39, EmptyPassphraseSeedOfTheProgramsOwnPath)
{
    // The seed the wallet uses is the same function with no passphrase.
    const nlohmann::json doc = load_json("derive_fixture.json");
    std::array<uint8_t, 64> seed{};
    // The wallet derives its seed from this same call with an empty passphrase.
    ASSERT_TRUE(ov_kelvo_bip39_seed(doc["mnemonic"], "", seed));
    EXPECT_EQ(hex(seed), doc["seed"].get<std::string>());
}

TEST_F(HeldKeys, MnemonicCheckTable)
{
    std::string words11 = kAbout.substr(0, kAbout.rfind(' '));
    struct Case {
        std::string text;
        bool valid;
    };
    // The table shows that words are matched without ASCII case, that runs of spaces and tabs and
    // leading or trailing ones separate words, and that a line feed, carriage return, comma, NUL
    // or non-ASCII letter stays part of a word and fails the lookup.
    const std::vector<Case> cases = {
        {kAbout, true},
        {"ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABANDON ABOUT", true},
        {"Legal Winner Thank Year Wave Sausage Worth Useful Legal Winner Thank Yellow", true},
        {"abandon  abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", true},
        {"\tabandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon\tabout ", true},
        {"  " + kAbout + "  \t", true},
        {"", false},
        {" \t ", false},
        {words11, false},                                      // eleven words
        {kAbout + " abandon", false},                          // thirteen words
        {kAbout + " notaword", false},
        {words11 + " abandon", false},                         // checksum mismatch
        {"zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo", false},
        {kAbout + "\n", false},                                // a line feed is part of the word
        {kAbout + "\r", false},
        {"abandon\nabandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", false},
        {"abandon,abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about", false},
        {kAbout + std::string(1, '\0'), false},
        {words11 + " abou", false},
        {words11 + " \xc3\xa0" "bout", false},                  // no folding beyond ASCII
    };
    for (const Case& c : cases) {
        ov_kelvo_mnemonic = c.text;
        // The check reads the global ov_kelvo_mnemonic, which is why each case is assigned there
        // first.
        EXPECT_EQ(ov_kelvo_mnemonic_valid(), c.valid) << "\"" << c.text << "\"";
    }
    // The check has no effect on the seed cache.
    EXPECT_FALSE(ov_kelvo_seed_cache.seed_valid);
    EXPECT_FALSE(ov_kelvo_seed_cache.master_valid);
}

// ---- BIP32 ----

TEST(Bip32, PublishedVectorsOneAndThreeThroughChildDerivation)
{
    const nlohmann::json doc = load_json("bip32_vectors.json");
    ASSERT_EQ(doc["vectors"].size(), 2u);
    size_t steps = 0;
    for (const auto& v : doc["vectors"]) {
        const std::vector<uint8_t> seed = ov_kelvo_hex_decode(v["seed"]);
        OvKelvoNode node;
        ASSERT_TRUE(ov_kelvo_bip32_master(seed.data(), seed.size(), node));
        for (const auto& want : v["chain"]) {
            const auto& path = want["path"];
            // The first chain entry has an empty path and is the master itself; each later entry
            // applies the last element of its path to the node before it.
            if (!path.empty()) {
                OvKelvoNode child;
                ASSERT_TRUE(ov_kelvo_bip32_ckd_priv(node, path.back().get<uint32_t>(), child)) << want["xprv"];
                node = child;
                ++steps;
            }
            EXPECT_EQ(hex(node.key), want["key"].get<std::string>()) << want["xprv"];
            EXPECT_EQ(hex(node.chain_code), want["chain_code"].get<std::string>()) << want["xprv"];
            std::string pub;
            ASSERT_TRUE(ov_kelvo_pub_from_priv(hex(node.key), pub));
            EXPECT_EQ(pub, want["pub"].get<std::string>()) << want["xpub"];
        }
    }
    // Six child steps in total across the two vectors confirm that every non-master entry was
    // walked.
    EXPECT_EQ(steps, 6u);
}

TEST(Bip32, ChildMayOverwriteItsParent)
{
    const std::vector<uint8_t> seed = ov_kelvo_hex_decode("000102030405060708090a0b0c0d0e0f");
    OvKelvoNode master, separate, in_place;
    ASSERT_TRUE(ov_kelvo_bip32_master(seed.data(), seed.size(), master));
    // Passing the same node as parent and child must give the same result as separate objects, so
    // the derivation must read the parent before writing the child.
    in_place = master;
    for (uint32_t index : {H + 0, 1u}) {
        ASSERT_TRUE(ov_kelvo_bip32_ckd_priv(in_place, index, in_place));
    }
    ASSERT_TRUE(ov_kelvo_bip32_ckd_priv(master, H + 0, separate));
    ASSERT_TRUE(ov_kelvo_bip32_ckd_priv(separate, 1, separate));
    EXPECT_EQ(hex(in_place.key), hex(separate.key));
    EXPECT_EQ(hex(in_place.chain_code), hex(separate.chain_code));
}

TEST(Bip32, RefusesParentKeysOutsideTheGroupAndLeavesChildUntouched)
{
    // The group order n; together with zero and all 0xff bytes these are keys outside the range 1
    // to n - 1.
    const auto order = from_hex<32>("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    std::array<uint8_t, 32> all_ff;
    all_ff.fill(0xff);
    for (const auto& key : {std::array<uint8_t, 32>{}, order, all_ff}) {
        OvKelvoNode parent;
        parent.key = key;
        parent.chain_code.fill(0x11);
        // Both non-hardened and hardened indices are tried, since they take different paths to the
        // child key.
        for (uint32_t index : {0u, 7u, H, H + 7}) {
            OvKelvoNode child;
            child.key.fill(0x5a);
            child.chain_code.fill(0xa5);
            EXPECT_FALSE(ov_kelvo_bip32_ckd_priv(parent, index, child)) << hex(key) << " " << index;
            EXPECT_TRUE(std::all_of(child.key.begin(), child.key.end(), [](uint8_t b) { return b == 0x5a; }));
            EXPECT_TRUE(std::all_of(child.chain_code.begin(), child.chain_code.end(),
                                    [](uint8_t b) { return b == 0xa5; }));
        }
    }
}

// ---- derivation from the held mnemonic ----

TEST_F(HeldKeys, EveryWalletPathMatchesIndependentFixture)
{
    const nlohmann::json doc = load_json("derive_fixture.json");
    ov_kelvo_mnemonic = doc["mnemonic"];
    ASSERT_TRUE(ov_kelvo_mnemonic_valid());
    // At least 30 fixture rows, so the test cannot pass on a nearly empty file.
    ASSERT_GE(doc["keys"].size(), 30u);
    for (const auto& row : doc["keys"]) {
        const OvKelvoPath path = path_from_json(row["path"]);
        const Key want{row["priv"], row["pub"], row["address"]};
        bool ok = false;
        const Key got = derive(path, &ok);
        EXPECT_TRUE(ok) << row["path"];
        EXPECT_EQ(got.priv, want.priv) << row["path"];
        EXPECT_EQ(got.pub, want.pub) << row["path"];
        EXPECT_EQ(got.address, want.address) << row["path"];

        // The entry points for accounts and the ordinals change chain reach the same keys.
        const bool account_path = path[0] == H + 44 && path[1] == H + 236 && path[2] >= H && path[2] <= H + 5 &&
                                  path[3] == 0;
        if (account_path) {
            Key k;
            EXPECT_TRUE(ov_kelvo_derive_account(path[2] - H, path[4], k.priv, k.pub, k.address));
            EXPECT_TRUE(k == want) << row["path"];
        }
        // Rows on account 5 and chain 1 are also checked through the ordinals change entry point.
        if (path[2] == H + 5 && path[3] == 1) {
            Key k;
            EXPECT_TRUE(ov_kelvo_derive_ord_change(5, 1, path[4], k.priv, k.pub, k.address));
            EXPECT_TRUE(k == want) << row["path"];
        }
    }
}

TEST_F(HeldKeys, MnemonicBytesAreUsedAsHeld)
{
    const nlohmann::json doc = load_json("derive_fixture.json");
    ov_kelvo_mnemonic = doc["mnemonic"];
    // Key from the fixture's own mnemonic, kept for comparison with each variant.
    const Key normal = derive(bip44(1, 0, 0));
    ASSERT_EQ(doc["variants"].size(), 2u);
    for (const auto& row : doc["variants"]) {
        // Each variant needs a cleared cache, or the seed of the previous phrase would be reused.
        ov_kelvo_seed_cache_clear();
        ov_kelvo_mnemonic = row["mnemonic"];
        EXPECT_TRUE(ov_kelvo_mnemonic_valid()) << row["mnemonic"];
        bool ok = false;
        const Key got = derive(path_from_json(row["path"]), &ok);
        EXPECT_TRUE(ok);
        EXPECT_EQ(got.priv, row["priv"].get<std::string>()) << row["mnemonic"];
        EXPECT_EQ(got.address, row["address"].get<std::string>()) << row["mnemonic"];
        // Each variant passes the mnemonic check yet gives a different key, so the seed is made
        // from the held text as it stands, not from a folded form.
        EXPECT_NE(got.priv, normal.priv);
    }
}

TEST_F(HeldKeys, SeedCacheFillsOnceAndFollowsClearOnly)
{
    const Key about_key = derive(bip44(1, 0, 0));
    EXPECT_TRUE(ov_kelvo_seed_cache.seed_valid);
    EXPECT_TRUE(ov_kelvo_seed_cache.master_valid);

    // Later derivations read the master node only: a changed seed buffer is not looked at...
    const auto seed = ov_kelvo_seed_cache.seed;
    // Garbling the cached seed while the master is still marked valid changes nothing, which shows
    // only the master node is read.
    ov_kelvo_seed_cache.seed.fill(0x42);
    EXPECT_TRUE(derive(bip44(1, 0, 0)) == about_key);
    ov_kelvo_seed_cache.seed = seed;

    // ...and a valid seed is not stretched again: the master comes from the cached seed.
    ov_kelvo_seed_cache.master_valid = false;
    // With the master invalid but the seed valid, the master is rebuilt from the cached seed and
    // the new mnemonic is not read, so the old key comes back.
    ov_kelvo_mnemonic = "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong";
    EXPECT_TRUE(derive(bip44(1, 0, 0)) == about_key);

    // A new mnemonic reaches the keys only through a cleared cache.
    ov_kelvo_seed_cache_clear();
    const Key zoo_key = derive(bip44(1, 0, 0));
    EXPECT_FALSE(zoo_key == about_key);
    // After a clear the new phrase is used, and its address starts with "1".
    EXPECT_EQ(zoo_key.address.substr(0, 1), "1");
}

TEST_F(HeldKeys, ResetFlagsAloneNeverServeOldChainNodes)
{
    // A wipe that cleanses the seed and master fields and clears the two flags without the
    // clear function leaves chain nodes behind; a new master must not use them.
    const Key about_key = derive(bip44(1, 0, 0));
    // Only the flags are reset, so the chain-node slots from the first mnemonic are still present.
    ov_kelvo_seed_cache.seed_valid = false;
    ov_kelvo_seed_cache.master_valid = false;
    ov_kelvo_mnemonic = "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong";
    const Key zoo_key = derive(bip44(1, 0, 0));
    ov_kelvo_seed_cache_clear();
    // A fresh derivation after a full clear gives the same key, which shows the previous
    // derivation used no stale chain node.
    EXPECT_TRUE(derive(bip44(1, 0, 0)) == zoo_key);
    EXPECT_FALSE(zoo_key == about_key);
}

TEST_F(HeldKeys, ClearWipesSeedMasterAndChainNodes)
{
    derive(bip44(1, 0, 0));
    // Two different account and chain prefixes fill exactly two chain-node slots.
    derive(bip44(5, 1, 3));
    // Held by reference, so the reads after the clear see the cache's current contents.
    const OvKelvoSeedCache& cache = ov_kelvo_seed_cache;
    size_t valid_nodes = 0;
    for (const OvKelvoChainNode& slot : cache.chain_nodes) {
        if (!slot.valid) continue;
        ++valid_nodes;
        // The cached public key is the node's own.
        std::string pub;
        // Each valid slot's stored public key must be the one computed from its stored private
        // key.
        ASSERT_TRUE(ov_kelvo_pub_from_priv(hex(slot.priv), pub));
        EXPECT_EQ(pub, hex(slot.pub));
    }
    EXPECT_EQ(valid_nodes, 2u);

    ov_kelvo_seed_cache_clear();
    auto zero = [](const auto& a) { return std::all_of(a.begin(), a.end(), [](uint8_t b) { return b == 0; }); };
    EXPECT_FALSE(cache.seed_valid);
    EXPECT_FALSE(cache.master_valid);
    EXPECT_TRUE(zero(cache.seed));
    EXPECT_TRUE(zero(cache.master_priv));
    EXPECT_TRUE(zero(cache.master_chain));
    for (const OvKelvoChainNode& slot : cache.chain_nodes) {
        EXPECT_FALSE(slot.valid);
        EXPECT_TRUE(zero(slot.priv));
        EXPECT_TRUE(zero(slot.chain));
        EXPECT_TRUE(zero(slot.pub));
    }
}

TEST_F(HeldKeys, CachedDerivationEqualsFullWalk)
{
    std::array<uint8_t, 64> seed{};
    ASSERT_TRUE(ov_kelvo_bip39_seed(kAbout, "", seed));
    OvKelvoNode master;
    ASSERT_TRUE(ov_kelvo_bip32_master(seed.data(), seed.size(), master));

    // More prefixes than cache slots, interleaved, so that slots are evicted and refilled.
    std::vector<OvKelvoPath> paths;
    // 3 rounds x 20 accounts x 2 chains gives 120 paths, visited account by account so cached
    // prefixes are evicted and derived again.
    for (uint32_t round = 0; round < 3; ++round)
        for (uint32_t account = 0; account < 20; ++account)
            for (uint32_t chain : {0u, 1u}) paths.push_back(bip44(account, chain, round * 7));
    paths.push_back(bip44(1, 0, H + 5));             // hardened last index
    paths.push_back({H + 44, H + 236, H + 1, H, 0}); // hardened chain level
    // Paths with no hardening, or off the usual prefix, must still match the full walk.
    paths.push_back({0, 1, 2, 3, 4});                // no hardening at all
    paths.push_back({H + 100, H + 0, H + 0, 0, 0});
    for (const OvKelvoPath& path : paths) {
        Key walked;
        // ov_kelvo_derive_from walks every level from the master and serves as the reference for
        // the cached result.
        ASSERT_TRUE(ov_kelvo_derive_from(master, path, walked.priv, walked.pub, walked.address));
        bool ok = false;
        const Key cached = derive(path, &ok);
        EXPECT_TRUE(ok);
        EXPECT_TRUE(cached == walked) << path[2] << "/" << path[3] << "/" << path[4];
    }
}

TEST_F(HeldKeys, AccountAboveFiveIsRefusedWithoutTouchingTheCache)
{
    // Includes the largest uint32 value as an account number.
    for (uint32_t account : {6u, 100u, static_cast<uint32_t>(-1)}) {
        Key k{"stale", "stale", "stale"};
        EXPECT_FALSE(ov_kelvo_derive_account(account, 0, k.priv, k.pub, k.address));
        EXPECT_TRUE(k == (Key{"", "", ""}));
    }
    // The refusal happens before any seed is computed, so both cache flags are still false.
    EXPECT_FALSE(ov_kelvo_seed_cache.seed_valid);
    EXPECT_FALSE(ov_kelvo_seed_cache.master_valid);

    Key five;
    ASSERT_TRUE(ov_kelvo_derive_account(5, 0, five.priv, five.pub, five.address));
    EXPECT_TRUE(five == derive(bip44(5, 0, 0)));
}

TEST_F(HeldKeys, OrdinalsChangeIgnoresAccountAndChainArguments)
{
    Key a, b;
    // Account and chain arguments differ between the two calls yet give the same key, the one at
    // account 5 and chain 1.
    ASSERT_TRUE(ov_kelvo_derive_ord_change(0, 0, 3, a.priv, a.pub, a.address));
    ASSERT_TRUE(ov_kelvo_derive_ord_change(5, 1, 3, b.priv, b.pub, b.address));
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == derive(bip44(5, 1, 3)));
    // Chain 0 at the same account and index gives a different key, so the chain level really is 1.
    EXPECT_FALSE(a == derive(bip44(5, 0, 3)));
}

TEST_F(HeldKeys, SingleKeyWalletDerivesNothing)
{
    // An empty mnemonic stands for a wallet with one key and no phrase.
    ov_kelvo_mnemonic.clear();
    EXPECT_FALSE(ov_kelvo_mnemonic_valid());
    bool ok = true;
    EXPECT_TRUE(derive(bip44(1, 0, 0), &ok) == (Key{"", "", ""}));
    EXPECT_FALSE(ok);
    Key k{"stale", "stale", "stale"};
    EXPECT_FALSE(ov_kelvo_derive_account(1, 0, k.priv, k.pub, k.address));
    EXPECT_TRUE(k == (Key{"", "", ""}));
    k = {"stale", "stale", "stale"};
    EXPECT_FALSE(ov_kelvo_derive_ord_change(5, 1, 0, k.priv, k.pub, k.address));
    EXPECT_TRUE(k == (Key{"", "", ""}));
    // Failing for an empty phrase must not leave a computed seed or master behind.
    EXPECT_FALSE(ov_kelvo_seed_cache.seed_valid);
    EXPECT_FALSE(ov_kelvo_seed_cache.master_valid);
}

TEST_F(HeldKeys, MasterOutsideTheGroupFailsWithEmptyOutputs)
{
    // A master key of n cannot come out of a real seed (odds 2^-128) but must not slip through:
    // every derivation fails and leaves nothing behind.
    derive(bip44(1, 0, 0));
    // After the clear the flags are set by hand, so the master field holds n while the cached seed
    // is still zero.
    ov_kelvo_seed_cache_clear();
    ov_kelvo_seed_cache.seed_valid = true;
    ov_kelvo_seed_cache.master_valid = true;
    ov_kelvo_seed_cache.master_priv = from_hex<32>("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
    bool ok = true;
    EXPECT_TRUE(derive(bip44(1, 0, 0), &ok) == (Key{"", "", ""}));
    EXPECT_FALSE(ok);
    // No slot is filled when the master is refused, so a later valid master cannot pick up a
    // partial node.
    for (const OvKelvoChainNode& slot : ov_kelvo_seed_cache.chain_nodes) EXPECT_FALSE(slot.valid);
}

} // namespace
