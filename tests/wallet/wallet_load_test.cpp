/*
 * Tests loading the bound wallet file: how each JSON field is read, checked, capped or skipped,
 * how a plain file is resealed into the rest1 envelope, and that a failed load leaves nothing
 * held. Tests drive LoadTest's load, drop_keys and reset_load_state. drop_keys is needed between
 * loads because a held wallet is answered from memory without reading the file.
 * expect_nothing_held lists the state that every failed load must clear, and held_recv copies the
 * counters under ov_kelvo_state_lock.
 */
#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "chain/address.h"
#include "chain/spent_set.h"
#include "load_fixture.h"
#include "wallet/json_io.h"
#include "wallet/registry.h"
#include "wallet/wallet_envelope.h"
#include "wallet/wallet_file.h"
#include "wallet/wallet_load.h"

using nlohmann::json;

namespace {

const std::string kPriv = "0c28fca386c7a227600b2fe50b7cae11ec86d3bf1fbe471be89827e19d72aa1d";
const std::string kPub = "02d0de0aaeaefad02b8bdc8a01a1b8b11c696bd3d66a2c5f10780d95b7df42645c";
// A well-formed 64-character txid; lot origins are built as kTxid + "_" + index and outpoints as
// kTxid + ":" + index.
const std::string kTxid = std::string(64, 'a');

using Recv = std::array<uint32_t, 6>;

// Copies the counters under the state lock so the returned array is read in one piece.
Recv held_recv()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    return ov_kelvo_recv;
}

// Nothing of a wallet is held: what every failed load must leave behind.
void expect_nothing_held()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_FALSE(ov_kelvo_hd);
    EXPECT_TRUE(ov_kelvo_mnemonic.empty());
    EXPECT_TRUE(ov_kelvo_main_priv.empty());
    EXPECT_TRUE(ov_kelvo_main_pub.empty());
    EXPECT_TRUE(ov_kelvo_main_address.empty());
    EXPECT_TRUE(ov_kelvo_identity_pub.empty());
    EXPECT_TRUE(ov_kelvo_paymail_alias.empty());
    EXPECT_TRUE(ov_kelvo_ord_avatar.empty());
    EXPECT_TRUE(ov_kelvo_owned_ords.empty());
    EXPECT_TRUE(ov_kelvo_contacts.empty());
    EXPECT_EQ(ov_kelvo_recv, Recv{});
    EXPECT_FALSE(ov_kelvo_seed_cache.seed_valid);
    EXPECT_FALSE(ov_kelvo_seed_cache.master_valid);
}

json single_wallet()
{
    // Minimal single-key wallet; tests merge extra fields into it.
    return {{"priv", kPriv}};
}

class WalletLoadTest : public LoadTest {};

} // namespace

TEST_F(WalletLoadTest, NoBoundIdLoadsNothingAndTouchesNoFile)
{
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // With no bound id, the load fails before creating the wallets directory or the paymail
        // registry file.
        ov_kelvo_wallet_id.clear();
    }
    EXPECT_FALSE(load());
    expect_nothing_held();
    EXPECT_FALSE(zt_exists(path("wallets")));
    EXPECT_FALSE(zt_exists(path("orvanet_paymail.json")));
}

TEST_F(WalletLoadTest, PlainFileIsSealedWithTheExactBytesRead)
{
    // Odd white space, CR LF and a key this program does not know must all survive.
    const std::string text = "{ \"mnemonic\" : \"" + zt_fixture_mnemonic() +
                             "\",\r\n  \"kelvo_only\": [1, 2],\t\"recv\": [0, 1]   }\r\n";
    // The file is written as raw text, not re-serialized JSON, so the resealed plaintext can be
    // compared byte for byte.
    write_wallet_text(text);
    ASSERT_TRUE(load());

    json envelope;
    // After the load the file holds a rest1 envelope whose plaintext is the original text exactly.
    // No .ovnew file is left behind.
    ASSERT_TRUE(ov_json_parse_whole(zt_read(wallet_path()), envelope));
    EXPECT_TRUE(ov_kelvo_has_envelope(envelope, OV_KELVO_REST1));
    std::string plain;
    ASSERT_TRUE(ov_kelvo_rest1_unprotect(envelope, plain));
    EXPECT_EQ(plain, text);
    EXPECT_FALSE(zt_exists(wallet_path() + ".ovnew"));
}

TEST_F(WalletLoadTest, Rest1FileLoadsWithoutBeingRewritten)
{
    // An already sealed rest1 file is loaded as is; comparing the bytes before and after shows it
    // was not rewritten.
    write_wallet_rest1(zt_hd_wallet());
    const std::string before = zt_read(wallet_path());
    ASSERT_TRUE(load());
    EXPECT_EQ(zt_read(wallet_path()), before);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_TRUE(ov_kelvo_hd);
    EXPECT_EQ(ov_kelvo_main_address, zt_fixture_key(zt_bip44(1, 0, 0)).address);
}

TEST_F(WalletLoadTest, Lock1FileIsRefusedAndLeftAlone)
{
    const std::string lock1 = json({{"ct", "00"},
                                    {"iter", 210000},
                                    {"iv", std::string(24, '0')},
                                    {"lock", "OV-LOCK1"},
                                    {"salt", std::string(32, '0')},
                                    {"tag", std::string(32, '0')}})
                                  .dump(2);
    // The lock1 envelope is refused, and the file keeps its exact bytes.
    write_wallet_text(lock1);
    EXPECT_FALSE(load());
    EXPECT_EQ(zt_read(wallet_path()), lock1);
    expect_nothing_held();
}

TEST_F(WalletLoadTest, ReceiveCountersOfOddLengthsAndKinds)
{
    struct Case {
        const char* name;
        json recv;
        Recv expected;
    };
    // Counters are taken by position, and only integer entries count. Other kinds leave a zero at
    // their place, so {2.5, 4, "5", true, null, 6} gives {0, 4, 0, 0, 0, 6}. Entries past the
    // sixth are ignored, and a non-array gives all zeros. Negative values become 0, and values
    // above OV_KELVO_RECV_MAX become that cap, while 100000 is kept.
    const std::vector<Case> cases = {
        {"two", {3, 7}, {3, 7, 0, 0, 0, 0}},
        {"float and texts skipped", {2.5, 4, "5", true, nullptr, 6}, {0, 4, 0, 0, 0, 6}},
        {"eight uses six", {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6}},
        {"not an array", json::object({{"0", 3}}), {0, 0, 0, 0, 0, 0}},
        {"empty", json::array(), {0, 0, 0, 0, 0, 0}},
        // Counters are capped so that no key search under the wallet lock can run for hours.
        {"negative and huge",
         {-1, 4294967295u, 100001, 100000, json(18446744073709551615ull), -2147483648},
         {0, OV_KELVO_RECV_MAX, OV_KELVO_RECV_MAX, 100000, OV_KELVO_RECV_MAX, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both resets are needed so each case reads its own file instead of answering from the
        // previous case's held wallet.
        LoadTest::reset_load_state();
        drop_keys();
        json wallet = zt_hd_wallet();
        wallet["recv"] = c.recv;
        write_wallet(wallet);
        ASSERT_TRUE(load());
        EXPECT_EQ(held_recv(), c.expected);
    }
}

TEST_F(WalletLoadTest, ShowIndexIsClampedToTheFundsCounter)
{
    struct Case {
        const char* name;
        json show;  // null: absent
        uint32_t expected;
    };
    // With recv[1] at 3, only a non-negative integer up to 3 is taken. Above the counter, absent,
    // negative, float (even 2.0) or text all fall to 3, and the main address follows whichever
    // index results.
    const std::vector<Case> cases = {
        {"above recv[1]", 9, 3},   {"absent", nullptr, 3}, {"within", 2, 2},
        {"negative", -1, 3},        {"float", 2.0, 3},      {"text", "1", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drop_keys();
        json wallet = zt_hd_wallet({0, 3});
        if (!c.show.is_null()) wallet["show"] = c.show;
        write_wallet(wallet);
        ASSERT_TRUE(load());
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        EXPECT_EQ(ov_kelvo_show_index, c.expected);
        EXPECT_EQ(ov_kelvo_main_address, zt_fixture_key(zt_bip44(1, 0, c.expected)).address);
    }
}

TEST_F(WalletLoadTest, OwnedLotsWithoutOriginAreDropped)
{
    json wallet = zt_hd_wallet();
    // Of these five entries, only the two objects with a non-empty origin survive, in file order.
    // The entry with no origin, the entry with an empty origin and the non-object are dropped.
    wallet["ord_owned"] = {
        {{"origin", kTxid + "_0"}, {"txid", kTxid}, {"vout", 3}, {"hidden", true}, {"name", "cat"}},
        {{"txid", kTxid}, {"vout", 1}},
        {{"origin", ""}, {"txid", kTxid}},
        "not an object",
        {{"origin", kTxid + "_9"}, {"created", false}},
    };
    write_wallet(wallet);
    ASSERT_TRUE(load());
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ASSERT_EQ(ov_kelvo_owned_ords.size(), 2u);
    const LocalOrd& first = ov_kelvo_owned_ords[0];
    EXPECT_EQ(first.origin, kTxid + "_0");
    EXPECT_EQ(first.vout, 3);
    EXPECT_TRUE(first.hidden);
    EXPECT_TRUE(first.created);  // absent reads as true
    EXPECT_EQ(first.name, "cat");
    EXPECT_FALSE(ov_kelvo_owned_ords[1].created);
}

TEST_F(WalletLoadTest, SingleKeyOf63CharactersFailsAndTheNextLoadRereads)
{
    // A 63-character key fails the load, and the failure is not remembered: the next load reads
    // the corrected file.
    write_wallet({{"priv", kPriv.substr(1)}});
    EXPECT_FALSE(load());
    expect_nothing_held();
    write_wallet(single_wallet());
    EXPECT_TRUE(load());
}

TEST_F(WalletLoadTest, SingleKeyPublicKeyAndAddressComeFromTheKey)
{
    const std::string address = ov_kelvo_address_from_pub(kPub);
    struct Case {
        const char* name;
        json extra;
        bool loads;
    };
    // Upper-cased copy of kPub, used to show that a given pub is compared without regard to case.
    std::string upper_pub = kPub;
    for (char& c : upper_pub) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The pub and address are always derived from priv. Given values must match the derived ones,
    // and a mismatch, non-hex text, a non-hex priv or an all-zero priv refuses the whole load.
    const std::vector<Case> cases = {
        {"neither given", json::object(), true},
        {"both matching", {{"pub", kPub}, {"address", address}}, true},
        {"pub in capitals", {{"pub", upper_pub}}, true},
        {"other address", {{"address", zt_fixture_key(zt_bip44(1, 0, 0)).address}}, false},
        {"other pub", {{"pub", zt_fixture_key(zt_bip44(1, 0, 0)).pub}}, false},
        {"pub not hex", {{"pub", "zz"}}, false},
        {"priv not hex", {{"priv", std::string(64, 'g')}}, false},
        {"priv zero", {{"priv", std::string(64, '0')}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drop_keys();
        json wallet = single_wallet();
        wallet.update(c.extra);
        write_wallet(wallet);
        ASSERT_EQ(load(), c.loads);
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // On success the held pub is the derived lower-case one, even in the capitals case. A
        // single-key wallet is never HD and has no identity key.
        EXPECT_EQ(ov_kelvo_main_pub, c.loads ? kPub : "");
        EXPECT_EQ(ov_kelvo_main_address, c.loads ? address : "");
        EXPECT_FALSE(ov_kelvo_hd);
        EXPECT_TRUE(ov_kelvo_identity_pub.empty());
    }
}

TEST_F(WalletLoadTest, ValuesOfAnotherKindAreRefusedOrSkipped)
{
    struct Case {
        const char* name;
        json wallet;
        bool loads;
    };
    const json hd = zt_hd_wallet();
    const auto with = [](json w, const json& extra) {
        w.update(extra);
        return w;
    };
    const json ord = {{"origin", kTxid + "_0"}};
    // A wrong kind in a key field, a lot field or a contact field refuses the whole load, and so
    // does vout 4294967296, which is past the 32-bit range. Optional top-level lists and strings
    // of another kind are skipped. A numeric mnemonic makes the file read as single-key, and it
    // fails because it has no priv. backup and recv are not checked for a single-key wallet.
    const std::vector<Case> cases = {
        {"backup text", with(hd, {{"backup", "yes"}}), false},
        {"priv number", {{"priv", 5}}, false},
        {"pub array", with(single_wallet(), {{"pub", json::array()}}), false},
        {"address number", with(single_wallet(), {{"address", 1}}), false},
        {"lock number", with(hd, {{"lock", 5}}), false},
        {"ord name number", with(hd, {{"ord_owned", {with(ord, {{"name", 3}})}}}), false},
        {"ord vout text", with(hd, {{"ord_owned", {with(ord, {{"vout", "1"}})}}}), false},
        {"ord vout too big", with(hd, {{"ord_owned", {with(ord, {{"vout", 4294967296ll}})}}}), false},
        {"ord hidden number", with(hd, {{"ord_owned", {with(ord, {{"hidden", 1}})}}}), false},
        {"ord created text", with(hd, {{"ord_owned", {with(ord, {{"created", "no"}})}}}), false},
        {"contact dest number", with(hd, {{"contacts", {{{"dest", 5}}}}}), false},
        {"contact note object", with(hd, {{"contacts", {{{"dest", "ann"}, {"note", json::object()}}}}}), false},
        {"mnemonic number is single-key", with(hd, {{"mnemonic", 5}}), false},
        {"not an object", json::array({1, 2}), false},
        // Tested kinds: another kind is skipped.
        {"paymail number", with(hd, {{"paymail", 5}}), true},
        {"avatar array", with(hd, {{"ord_avatar", json::array()}}), true},
        {"ord_owned text", with(hd, {{"ord_owned", "x"}}), true},
        {"contacts number", with(hd, {{"contacts", 5}}), true},
        {"single-key backup ignored", with(single_wallet(), {{"backup", "yes"}, {"recv", "x"}}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drop_keys();
        write_wallet(c.wallet);
        EXPECT_EQ(load(), c.loads);
        // Every refused case must leave nothing held, including fields read before the refusal.
        if (!c.loads) expect_nothing_held();
    }
}

TEST_F(WalletLoadTest, FailedLoadWipesWhatItTookIn)
{
    // Alias, lists and mnemonic are read before the bad checksum is found / the key is refused.
    json single = single_wallet();
    // Removing two characters leaves a 62-character key, which is refused after the alias and the
    // lists were already read.
    single["priv"] = kPriv.substr(2);
    single["paymail"] = "ann";
    single["ord_owned"] = {{{"origin", kTxid + "_0"}}};
    single["contacts"] = {{{"dest", "bob"}}};
    write_wallet(single);
    EXPECT_FALSE(load());
    expect_nothing_held();

    // The same sentence with its last word swapped fails the BIP39 checksum.
    std::string words = zt_fixture_mnemonic();
    // Replaces the last word of the fixture sentence, which changes its checksum word.
    words = words.substr(0, words.rfind(' ')) + " abandon";
    write_wallet({{"mnemonic", words}, {"paymail", "ann"}});
    EXPECT_FALSE(load());
    expect_nothing_held();
}

TEST_F(WalletLoadTest, HeldWalletAnswersWithoutReadingTheFile)
{
    write_wallet(zt_hd_wallet());
    ASSERT_TRUE(load());
    // The file is deleted, so the successful load below can only come from memory.
    ASSERT_TRUE(ov_kelvo_remove_file(wallet_path()));
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wallet_id = "w2";  // a new bound id does not replace the held wallet
    }
    EXPECT_TRUE(load());
}

TEST_F(WalletLoadTest, RefreshToAnotherFundsIndexForgetsTheBalance)
{
    write_wallet(zt_hd_wallet({0, 3}));
    ASSERT_TRUE(load());
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // A refresh that lands on the same address keeps the cached balance. Moving to show index 2
    // changes the address and resets the balance to -1. Show index 7 is above recv[1] and is
    // pulled back to 3.
    ov_kelvo_cached_balance = 500;
    ASSERT_TRUE(ov_kelvo_refresh_keys());
    EXPECT_EQ(ov_kelvo_cached_balance, 500);  // same address
    ov_kelvo_show_index = 2;
    ASSERT_TRUE(ov_kelvo_refresh_keys());
    EXPECT_EQ(ov_kelvo_cached_balance, -1);
    EXPECT_EQ(ov_kelvo_main_address, zt_fixture_key(zt_bip44(1, 0, 2)).address);
    EXPECT_EQ(ov_kelvo_main_priv, zt_fixture_key(zt_bip44(1, 0, 2)).priv);
    ov_kelvo_show_index = 7;  // above recv[1]
    ASSERT_TRUE(ov_kelvo_refresh_keys());
    EXPECT_EQ(ov_kelvo_show_index, 3u);
}

TEST_F(WalletLoadTest, ConnectedOnlyForAnHdWallet)
{
    write_wallet(single_wallet());
    // ov_kelvo_is_connected loads the wallet itself, since no explicit load is made. A single-key
    // wallet loads but never counts as connected.
    EXPECT_FALSE(ov_kelvo_is_connected());
    EXPECT_TRUE(load());  // held, but not connected
    EXPECT_FALSE(ov_kelvo_is_connected());

    drop_keys();
    write_wallet(zt_hd_wallet());
    // After drop_keys, the HD file is read again by is_connected and counts as connected.
    EXPECT_TRUE(ov_kelvo_is_connected());
}

TEST_F(WalletLoadTest, AppModeWithoutBindOrIdIsNotConnected)
{
    write_wallet(zt_hd_wallet());
    // In app mode with no bind file in the instance path, the check still passes while an id is
    // bound in memory. It fails once both the keys and the id are cleared.
    ov_kelvo_app_mode = true;
    ov_kelvo_app_instance = scratch_->path;
    EXPECT_TRUE(ov_kelvo_is_connected());  // no bind file, but an id is bound in memory
    drop_keys();
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wallet_id.clear();
    }
    EXPECT_FALSE(ov_kelvo_is_connected());
}

TEST_F(WalletLoadTest, LoadSetsTheSaveBaselineAndReadsTheSpentSet)
{
    json wallet = zt_hd_wallet();
    wallet["ord_owned"] = {{{"origin", kTxid + "_0"}, {"txid", kTxid}}, {{"origin", kTxid + "_1"}, {"txid", kTxid}}};
    write_wallet(wallet);
    // The spent set is read at load from ord_snap/<id>_spent.json, here for the fixture's id w1.
    zt_write(path("ord_snap/w1_spent.json"), json({{"outpoints", {kTxid + ":4"}}}).dump());
    ASSERT_TRUE(load());
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_TRUE(ov_kelvo_spent_set.count(kTxid + ":4"));

    // The lot this program gave away must not come back from the file on the next save.
    ov_kelvo_owned_ords.pop_back();
    // The load recorded a baseline of the file, so the lot removed in memory since then is treated
    // as removed. Without that baseline, the save would bring it back from the file.
    ASSERT_TRUE(ov_kelvo_wallet_save());
    json saved;
    ASSERT_TRUE(ov_kelvo_wallet_read(wallet_path(), saved));
    ASSERT_EQ(saved["ord_owned"].size(), 1u);
    EXPECT_EQ(saved["ord_owned"][0]["origin"], kTxid + "_0");
}
