/*
 * Checks the wallet's key derivation and key lookups against a fixture of precomputed keys. Each
 * test loads an HD wallet through LoadTest with a six-entry receive-counter array, then takes
 * ov_kelvo_state_lock before reading the held key globals or calling the lookup functions.
 * fixture_rows turns the fixture's "keys" list into paths with their expected keys.
 * is_account_path and path_text let a test work out which rows a lookup should find and label any
 * failing row. The counters bound the searches: a key whose index is above its account's counter
 * is expected to be missed, while the identity key is found whatever the counters are.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/settings.h"
#include "chain/address.h"
#include "chain/hash.h"
#include "chain/hex.h"
#include "load_fixture.h"
#include "net/utxo_cache.h"
#include "wallet/identity.h"
#include "wallet/label_registry.h"
#include "wallet/wallet_keys.h"
#include "wallet/wallet_meta.h"

using nlohmann::json;

namespace {

// Hardened offset: path components at or above it are hardened, and path_text subtracts it to
// print the plain index.
constexpr uint32_t H = OV_KELVO_HARDENED;
// kPriv and kPub form the pair of the single-key wallet, since loading {"priv": kPriv} yields
// kPub; kPub also serves as a stranger key that no HD account holds.
const std::string kPriv = "0c28fca386c7a227600b2fe50b7cae11ec86d3bf1fbe471be89827e19d72aa1d";
const std::string kPub = "02d0de0aaeaefad02b8bdc8a01a1b8b11c696bd3d66a2c5f10780d95b7df42645c";

// Decodes an address to its 160-bit hash; a failed decode is recorded as a test failure and the
// value-initialized hash is returned, so the test goes on.
OvHash160 hash_of(const std::string& address)
{
    OvHash160 h{};
    EXPECT_TRUE(ov_kelvo_address_decode(address, h)) << address;
    return h;
}

struct Row {
    OvKelvoPath path;
    FixtureKey key;
};

// Reads the first five entries of each fixture "path" into an OvKelvoPath, keeping the fixture's
// order, with the row's priv, pub and address as the expected key.
std::vector<Row> fixture_rows()
{
    std::vector<Row> rows;
    for (const json& r : zt_derive_fixture().at("keys")) {
        const std::vector<uint32_t> p = r.at("path").get<std::vector<uint32_t>>();
        rows.push_back({{p[0], p[1], p[2], p[3], p[4]},
                        {r.at("priv").get<std::string>(), r.at("pub").get<std::string>(),
                         r.at("address").get<std::string>()}});
    }
    return rows;
}

std::string path_text(const OvKelvoPath& p)
{
    // Prints p[2] as a hardened account and p[3] as a plain chain, and adds an apostrophe to p[4]
    // only when it is at or above H. For example {_, _, H+1, 0, 4} prints "m/44'/236'/1'/0/4". The
    // first two components are not read.
    std::string text = "m/44'/236'/" + std::to_string(p[2] - H) + "'/";
    return text + std::to_string(p[3]) + "/" + (p[4] >= H ? std::to_string(p[4] - H) + "'" : std::to_string(p[4]));
}

bool is_account_path(const OvKelvoPath& p, uint32_t account, uint32_t chain)
{
    // True only for a non-hardened index under hardened account `account` and chain `chain`; the
    // first two components are not compared.
    return p[2] == H + account && p[3] == chain && p[4] < H;
}

class WalletKeysTest : public LoadTest {
protected:
    // Keys in `extra` overwrite same-named top-level keys of the generated wallet before it is
    // written and loaded.
    void load_hd(const json& recv, const json& extra = json::object())
    {
        json wallet = zt_hd_wallet(recv);
        wallet.update(extra);
        write_wallet(wallet);
        ASSERT_TRUE(load());
    }
};

} // namespace

// Every key path of the wallet against keys computed by an independent BIP32/BIP39 implementation.
TEST_F(WalletKeysTest, GoldenKeysOfTheFixedMnemonic)
{
    // The funds key held as main is the account 1, chain 0 key at the show index. recv[1] is 1000,
    // so none of these show values is clamped. drop_keys comes first because a held wallet is
    // answered from memory and the file would not be read again.
    for (uint32_t show : {0u, 1u, 3u, 20u, 1000u}) {
        SCOPED_TRACE(show);
        drop_keys();
        load_hd({0, 1000, 0, 0, 0, 7}, {{"show", show}});
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        const FixtureKey funds = zt_fixture_key(zt_bip44(1, 0, show));
        EXPECT_EQ(ov_kelvo_main_priv, funds.priv);
        EXPECT_EQ(ov_kelvo_main_pub, funds.pub);
        EXPECT_EQ(ov_kelvo_main_address, funds.address);
        // The identity key does not depend on show, so it is checked against the same fixture path
        // on every pass.
        EXPECT_EQ(ov_kelvo_identity_pub, zt_fixture_key(OV_KELVO_IDENTITY_PATH).pub);
        EXPECT_EQ(ov_kelvo_identity_address, zt_fixture_key(OV_KELVO_IDENTITY_PATH).address);
    }
    // The ordinals address follows recv[5]: it is account 5, chain 0, at index `receive`.
    for (uint32_t receive : {0u, 1u, 2u, 7u}) {
        SCOPED_TRACE(receive);
        drop_keys();
        load_hd({0, 0, 0, 0, 0, receive});
        EXPECT_EQ(ov_kelvo_ordinals_address(), zt_fixture_key(zt_bip44(5, 0, receive)).address);
    }
    // Every fixture row through the derivation the wallet uses.
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // Derives every fixture path directly, with no counter bounds, so indices above any counter
    // are covered too.
    for (const Row& row : fixture_rows()) {
        std::string priv, pub, address;
        ASSERT_TRUE(ov_kelvo_derive(row.path, priv, pub, address)) << path_text(row.path);
        EXPECT_EQ(priv, row.key.priv) << path_text(row.path);
        EXPECT_EQ(pub, row.key.pub) << path_text(row.path);
        EXPECT_EQ(address, row.key.address) << path_text(row.path);
    }
}

TEST_F(WalletKeysTest, KeyForHash160SearchesOrdinalsIdentityFundsUpToTheCounters)
{
    load_hd({4, 20, 4, 4, 4, 2});
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    for (const Row& row : fixture_rows()) {
        const OvKelvoPath& p = row.path;
        // With recv {4, 20, 4, 4, 4, 2}, this lookup finds ordinals keys up to index 2, funds keys
        // up to index 20 inclusive, and the identity key. Accounts 0, 2, 3 and 4 are never
        // searched, even though their counters are 4.
        const bool expected = (is_account_path(p, 5, 0) && p[4] <= 2) || (is_account_path(p, 1, 0) && p[4] <= 20) ||
                              p == OV_KELVO_IDENTITY_PATH;
        // The sentinel shows that a miss leaves both outputs as they were.
        std::string priv = "untouched", pub = "untouched";
        EXPECT_EQ(ov_kelvo_key_for_hash160(hash_of(row.key.address), priv, pub), expected) << path_text(p);
        EXPECT_EQ(priv, expected ? row.key.priv : "untouched") << path_text(p);
        EXPECT_EQ(pub, expected ? row.key.pub : "untouched") << path_text(p);
    }
}

TEST_F(WalletKeysTest, IdentityKeyIsFoundWhateverTheCounters)
{
    // All counters are zero, yet the identity key is still found by both lookups.
    load_hd({0, 0, 0, 0, 0, 0});
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    const FixtureKey identity = zt_fixture_key(OV_KELVO_IDENTITY_PATH);
    std::string priv, pub;
    EXPECT_TRUE(ov_kelvo_key_for_hash160(hash_of(identity.address), priv, pub));
    EXPECT_EQ(priv, identity.priv);
    OvHash160 h{};
    EXPECT_TRUE(find_key_for_address(identity.address, priv, pub, h));
    EXPECT_EQ(pub, identity.pub);
}

TEST_F(WalletKeysTest, FindKeyForAddressSearchesEveryAccountUpToItsCounter)
{
    // recv[a] bounds account a. This search covers all six accounts on chain 0, index 0 through
    // recv[a] inclusive, so account 3 with a counter of 0 still has index 0 searched.
    const std::array<uint32_t, 6> recv = {1, 20, 5, 0, 1, 2};
    load_hd(json(recv));
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    for (const Row& row : fixture_rows()) {
        const OvKelvoPath& p = row.path;
        bool expected = p == OV_KELVO_IDENTITY_PATH;
        for (uint32_t a = 0; a <= 5; ++a) expected = expected || (is_account_path(p, a, 0) && p[4] <= recv[a]);
        std::string priv, pub;
        OvHash160 h{};
        EXPECT_EQ(find_key_for_address(row.key.address, priv, pub, h), expected) << path_text(p);
        // The hash output is filled whenever the address decodes, even when no key is found.
        EXPECT_EQ(h, hash_of(row.key.address)) << path_text(p);
        if (expected) {
            EXPECT_EQ(priv, row.key.priv) << path_text(p);
        }
    }
    std::string priv = "untouched", pub;
    OvHash160 h{};
    // Pre-setting h[0] shows that an address that does not decode leaves both the hash and priv
    // untouched.
    h[0] = 7;
    EXPECT_FALSE(find_key_for_address("not an address", priv, pub, h));
    EXPECT_EQ(priv, "untouched");
    EXPECT_EQ(h[0], 7);
}

TEST_F(WalletKeysTest, OwnKeyHashAndAddressOfAKeyHash)
{
    // recv[1] is 3, so funds index 3 is owned and funds index 19 is not.
    load_hd({0, 3, 0, 0, 0, 1});
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    const std::string funds3 = zt_fixture_key(zt_bip44(1, 0, 3)).address;
    const std::string funds19 = zt_fixture_key(zt_bip44(1, 0, 19)).address;
    const std::string identity = zt_fixture_key(OV_KELVO_IDENTITY_PATH).address;
    const std::string ordinals = zt_fixture_key(zt_bip44(5, 0, 0)).address;
    const std::string stranger = ov_kelvo_address_from_pub(kPub);
    const std::string cached = zt_fixture_key(zt_bip44(0, 0, 5)).address;

    TxInput input;
    input.key_hash = hash_of(zt_fixture_key(zt_bip44(2, 0, 0)).address);
    const OvHash160 extra = hash_of(zt_fixture_key(zt_bip44(3, 0, 0)).address);
    // A hash counts as own when it is a funds key within recv[1], the identity key, the key_hash
    // of any input passed in, or equal to *extra. The account 2 and account 3 hashes count only
    // through those last two routes.
    EXPECT_TRUE(is_own_key_hash(hash_of(funds3), {}, nullptr));
    EXPECT_TRUE(is_own_key_hash(hash_of(identity), {}, nullptr));
    EXPECT_TRUE(is_own_key_hash(input.key_hash, {input}, nullptr));
    EXPECT_TRUE(is_own_key_hash(extra, {}, &extra));
    EXPECT_FALSE(is_own_key_hash(hash_of(funds19), {}, nullptr));   // beyond recv[1]
    EXPECT_FALSE(is_own_key_hash(hash_of(ordinals), {}, nullptr));  // ordinals keys are not funds
    EXPECT_FALSE(is_own_key_hash(hash_of(stranger), {input}, &extra));

    // address_for_key_hash also looks through UTXO cache entries, so an account 0 address held
    // only there is resolved. The cache is cleared afterwards so later tests do not see the entry.
    ov_kelvo_utxo_cache.push_back({cached, {}, 0, true, true, -1});
    EXPECT_EQ(address_for_key_hash(hash_of(ov_kelvo_main_address)), ov_kelvo_main_address);
    EXPECT_EQ(address_for_key_hash(hash_of(funds3)), funds3);
    EXPECT_EQ(address_for_key_hash(hash_of(identity)), identity);
    EXPECT_EQ(address_for_key_hash(hash_of(cached)), cached);
    // An unknown hash gives an empty string.
    EXPECT_EQ(address_for_key_hash(hash_of(funds19)), "");
    ov_kelvo_utxo_cache.clear();
}

TEST_F(WalletKeysTest, OrdinalsKeyHashIsTheHashInsideTheOrdinalsAddress)
{
    load_hd({0, 0, 0, 0, 0, 2});
    const std::string address = ov_kelvo_ordinals_address();
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // The unlocked variant, called under the lock, must agree with the address the locking
    // accessor returned before it.
    EXPECT_EQ(ov_kelvo_ordinals_address_unlocked(), address);
    OvHash160 h{};
    // The "kept" value shows that success leaves the error output untouched.
    std::string error = "kept";
    ASSERT_TRUE(ov_kelvo_ordinals_key_hash(h, error));
    EXPECT_EQ(error, "kept");
    EXPECT_EQ(h, hash_of(address));
    // For an HD wallet the wallet public key is the identity key, not the funds key.
    EXPECT_EQ(ov_kelvo_wallet_pubkey(), zt_fixture_key(OV_KELVO_IDENTITY_PATH).pub);
}

TEST_F(WalletKeysTest, SingleKeyWalletHasOnlyItsKey)
{
    // No explicit load is made here; the accessors below return this key because they read the
    // written file themselves.
    write_wallet({{"priv", kPriv}});
    EXPECT_EQ(ov_kelvo_ordinals_address(), "");
    EXPECT_EQ(ov_kelvo_wallet_pubkey(), kPub);
    EXPECT_EQ(ov_kelvo_wallet_address(), ov_kelvo_address_from_pub(kPub));
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_EQ(ov_kelvo_ordinals_address_unlocked(), "");
    OvHash160 h{};
    std::string error;
    EXPECT_FALSE(ov_kelvo_ordinals_key_hash(h, error));
    EXPECT_EQ(error, "need an HD Kelvo wallet.");
    std::string priv, pub;
    EXPECT_TRUE(ov_kelvo_key_for_hash160(hash_of(ov_kelvo_main_address), priv, pub));
    EXPECT_EQ(priv, kPriv);
    EXPECT_EQ(pub, kPub);
    // A single-key wallet holds no HD keys, so the funds key at index 0 is not found.
    EXPECT_FALSE(ov_kelvo_key_for_hash160(hash_of(zt_fixture_key(zt_bip44(1, 0, 0)).address), priv, pub));
    EXPECT_TRUE(find_key_for_address(ov_kelvo_main_address, priv, pub, h));
    EXPECT_FALSE(find_key_for_address(zt_fixture_key(zt_bip44(1, 0, 0)).address, priv, pub, h));
}

TEST_F(WalletKeysTest, NoWalletGivesEmptyAccessors)
{
    // With no wallet written, every accessor returns an empty string.
    EXPECT_EQ(ov_kelvo_wallet_address(), "");
    EXPECT_EQ(ov_kelvo_wallet_pubkey(), "");
    EXPECT_EQ(ov_kelvo_ordinals_address(), "");
}

TEST_F(WalletKeysTest, MetaReloadRaisesCountersAndRefreshesOnlyForFunds)
{
    // The ann label holds the identity pub, so a key refresh writes the current ordinals address
    // into its ordAddress. This lets the test see whether a refresh ran.
    const std::string identity = zt_fixture_key(OV_KELVO_IDENTITY_PATH).pub;
    // A label of this identity shows whether a key refresh ran: it stores the ordinals address.
    zt_write(path("orvanet_paymail.json"), json({{"names", {{"ann", {{"pubkey", identity}}}}}}).dump());
    load_hd({0, 2, 0, 0, 0, 1}, {{"show", 1}, {"paymail", "ann"}, {"ord_avatar", "av_0"}});
    // Reloads the registry under its own mutex on each call, so it reflects what was last written
    // to disk.
    const auto ord_address_in_registry = [] {
        std::lock_guard<std::mutex> guard(ov_paymail_mutex);
        ov_paymail_registry_load();
        return ov_paymail_registry_document()["names"]["ann"].value("ordAddress", "");
    };
    // recv[5] is 1 at load, so the registered ordinals address is account 5 index 1.
    EXPECT_EQ(ord_address_in_registry(), zt_fixture_key(zt_bip44(5, 0, 1)).address);

    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    const std::string main_before = ov_kelvo_main_address;
    // Smaller counters change nothing; no avatar empties the held one, no paymail keeps it.
    write_wallet_rest1(zt_hd_wallet({0, 1, 0, 0, 0, 0}));
    // Each counter only rises to the larger of held and file values. A missing ord_avatar clears
    // the held one, while a missing paymail keeps "ann".
    ov_kelvo_load_wallet_meta();
    EXPECT_EQ(ov_kelvo_recv, (std::array<uint32_t, 6>{0, 2, 0, 0, 0, 1}));
    EXPECT_EQ(ov_kelvo_ord_avatar, "");
    EXPECT_EQ(ov_kelvo_paymail_alias, "ann");

    // A larger recv[5] alone: counters rise, but no refresh.
    write_wallet_rest1(zt_hd_wallet({1, 2, 0, 0, 0, 2}));
    // recv[0] and recv[5] rise, but the funds counter is unchanged, so no refresh runs and the
    // registry still holds ordinals index 1.
    ov_kelvo_load_wallet_meta();
    EXPECT_EQ(ov_kelvo_recv, (std::array<uint32_t, 6>{1, 2, 0, 0, 0, 2}));
    EXPECT_EQ(ord_address_in_registry(), zt_fixture_key(zt_bip44(5, 0, 1)).address);

    // recv[1] rises: keys are refreshed, the main address stays at the show index.
    json wallet = zt_hd_wallet({1, 3, 0, 0, 0, 2});
    wallet["paymail"] = "bob";
    wallet["ord_avatar"] = "av_1";
    write_wallet_rest1(wallet);
    // recv[1] goes from 2 to 3, which triggers a refresh. The registry then gets ordinals index 2
    // from the earlier raised recv[5], and the main address stays at show index 1.
    ov_kelvo_load_wallet_meta();
    EXPECT_EQ(ov_kelvo_recv[1], 3u);
    EXPECT_EQ(ov_kelvo_main_address, main_before);
    EXPECT_EQ(ov_kelvo_paymail_alias, "bob");
    EXPECT_EQ(ov_kelvo_ord_avatar, "av_1");
    EXPECT_EQ(ord_address_in_registry(), zt_fixture_key(zt_bip44(5, 0, 2)).address);
}

TEST_F(WalletKeysTest, WalletInfoFromTheHeldWalletOrTheSavedFile)
{
    // Expected paymails are alias + "@" + this domain.
    const std::string domain = ov_settings()->paymail_domain;
    std::string address, paymail;
    bool hd = true;
    struct Case {
        const char* name;
        std::string text;  // "" writes no file
        bool rest1;
        bool seal;
        bool ok;
        std::string address, paymail;
        bool hd;
    };
    json saved_hd = zt_hd_wallet();
    saved_hd["address"] = "1Saved";
    saved_hd["paymail"] = "ann";
    const std::string lock1 = json({{"lock", "OV-LOCK1"}, {"ct", "00"}}).dump();
    // Only an unsealed rest1 HD file or a plain single-key file yields info. A .seal file beside
    // the wallet, a lock1 envelope, a file with neither key, a non-string address or no file all
    // fail. Because the outputs keep values from the previous case, each failure must also reset
    // them to empty and hd to false.
    const std::vector<Case> cases = {
        {"rest1 hd", saved_hd.dump(), true, false, true, "1Saved", "ann@" + domain, true},
        {"plain single", json({{"priv", kPriv}, {"address", "1Single"}}).dump(), false, false, true, "1Single", "",
         false},
        {"sealed", saved_hd.dump(), true, true, false, "", "", false},
        {"lock1", lock1, false, false, false, "", "", false},
        {"neither kind", json({{"address", "1X"}}).dump(), false, false, false, "", "", false},
        {"address number", json({{"priv", kPriv}, {"address", 5}}).dump(), false, false, false, "", "", false},
        {"no file", "", false, false, false, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the wallet and its seal are removed so that each case starts with only what it
        // writes.
        ov_kelvo_remove_file(wallet_path());
        ov_kelvo_remove_file(wallet_path() + ".seal");
        if (c.rest1) write_wallet_rest1(json::parse(c.text));
        else if (!c.text.empty()) write_wallet_text(c.text);
        if (c.seal) zt_write(wallet_path() + ".seal", lock1);
        EXPECT_EQ(ov_kelvo_wallet_info(address, paymail, hd), c.ok);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(paymail, c.paymail);
        EXPECT_EQ(hd, c.hd);
    }
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // With no bound id, info fails regardless of any file.
        ov_kelvo_wallet_id.clear();
    }
    EXPECT_FALSE(ov_kelvo_wallet_info(address, paymail, hd));

    // A held wallet answers from memory, whatever the file says.
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wallet_id = "w1";
    }
    // Only two counters are given; the rest read as zero.
    load_hd({0, 0}, {{"paymail", "cy"}});
    // The file is now unreadable, so the answer must come from the held wallet.
    write_wallet_text("junk");
    EXPECT_TRUE(ov_kelvo_wallet_info(address, paymail, hd));
    EXPECT_EQ(address, zt_fixture_key(zt_bip44(1, 0, 0)).address);
    EXPECT_EQ(paymail, "cy@" + domain);
    EXPECT_TRUE(hd);
}
