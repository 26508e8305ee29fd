/*
 * Tests for the wallet store: how the in-memory wallet state is saved to disk, how a file is read
 * back through its envelope (plain, OV-REST1 or OV-LOCK1), and how a save merges in what Kelvo
 * wrote after the load. It also covers when a save is refused, when a wallet counts as locked, how
 * the path follows the bound id, LOCK1 field checks, contact normalization and the JSON helpers.
 * Each test fills the global state through hold_hd or hold_single, calls ov_kelvo_wallet_save,
 * then opens the file again with ov_kelvo_wallet_read. Every call that touches wallet state runs
 * while ov_kelvo_state_lock is held.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/settings.h"
#include "chain/hex.h"
#include "platform/platform.h"
#include "store_fixture.h"
#include "wallet/json_io.h"
#include "wallet/wallet_contacts.h"
#include "wallet/wallet_envelope.h"
#include "wallet/wallet_file.h"

using nlohmann::json;

namespace {

// The HD secret; the shape table checks that these words never appear in the saved bytes, only
// inside the sealed "ct".
const std::string MNEMONIC =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";
// The single-key secret, checked in the same way as MNEMONIC.
const std::string PRIV = "0c28fca386c7a227600b2fe50b7cae11ec86d3bf1fbe471be89827e19d72aa1d";
// A well-formed "OV-LOCK1" file; without a held file key it never opens.
const std::string LOCK1_FILE = json({{"ct", "00"},
                                     {"iter", 210000},
                                     {"iv", std::string(24, '0')},
                                     {"kdf", "pbkdf2-sha256"},
                                     {"lock", "OV-LOCK1"},
                                     {"salt", std::string(32, '0')},
                                     {"tag", std::string(32, '0')}})
                                   .dump();
// Paired with PRIV in the single-key cases and written back unchanged as "pub".
const std::string PUB = "02d0de0aaeaefad02b8bdc8a01a1b8b11c696bd3d66a2c5f10780d95b7df42645c";

// Binds wallet id "w1", so every save and read here goes to wallets/w1/wallet.json under the
// scratch data folder.
class WalletFileTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The wallet id is part of the guarded state; the mutex is recursive, so helpers that lock
        // it again nest under this hold.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wallet_id = "w1";
    }
    // The same path that ov_kelvo_wallet_path derives for id "w1", as WalletPathFollowsTheBoundId
    // checks.
    std::string wallet_path() const { return path("wallets/w1/wallet.json"); }
    // The wallet object as the file holds it now (through its envelope).
    json read_back()
    {
        // If the read fails, the EXPECT records it and the null value returned makes the caller's
        // comparison fail as well.
        json value;
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        EXPECT_TRUE(ov_kelvo_wallet_read(wallet_path(), value));
        return value;
    }
    // Holds the state lock for the whole save, as the other callers in this file do.
    bool save()
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        return ov_kelvo_wallet_save();
    }
};

// Fills the state of an HD wallet so that a save yields HD_BASE; the caller must hold
// ov_kelvo_state_lock.
void hold_hd()
{
    ov_kelvo_hd = true;
    ov_kelvo_mnemonic = MNEMONIC;
    ov_kelvo_backup = true;
    ov_kelvo_recv = {0, 4, 0, 0, 0, 2};
    ov_kelvo_show_index = 3;
    ov_kelvo_identity_address = "1Ident";
    ov_kelvo_main_address = "1Main";
}

// Fills a single-key wallet; setting ov_kelvo_hd to false selects the priv/pub/address shape,
// which has no "version", "recv" or alias.
void hold_single()
{
    ov_kelvo_hd = false;
    ov_kelvo_main_priv = PRIV;
    ov_kelvo_main_pub = PUB;
    ov_kelvo_main_address = "1Single";
}

// The other LocalOrd fields keep their defaults, which is why the expected JSON shows "created":
// false and no name or type.
LocalOrd ord(const std::string& origin, const std::string& txid, int vout)
{
    LocalOrd o;
    o.origin = origin;
    o.txid = txid;
    o.vout = vout;
    return o;
}

// The object a save of hold_hd state should produce. "version" 2 comes from the save itself, not
// from any held field.
const json HD_BASE = {{"address", "1Main"}, {"backup", true},           {"identity", "1Ident"}, {"mnemonic", MNEMONIC},
                      {"recv", {0, 4, 0, 0, 0, 2}}, {"show", 3}, {"version", 2}};

// Merges only top-level keys, so a key in extra replaces the whole value: with(HD_BASE,
// {{"version", 3}}) differs from HD_BASE only in "version".
json with(json base, const json& extra)
{
    base.update(extra);
    return base;
}

// One row of the shape table: a label for the trace, the code that fills the state, and the object
// expected after the read-back.
struct ShapeCase {
    const char* name;
    std::function<void()> hold;
    json expected;
};

// Checks the exact object each kind of state saves to, and the sealed layout of the file on disk.
TEST_F(WalletFileTest, SaveShapeTable)
{
    // Across these rows, empty optional members are left out (a contact with an empty note has no
    // "note"), "created" is always written, and a single-key wallet drops its alias but keeps its
    // avatar and lots.
    const std::vector<ShapeCase> cases = {
        {"HD, nothing optional", hold_hd, HD_BASE},
        {"HD with alias, avatar, lots and contacts",
         [] {
             hold_hd();
             ov_kelvo_paymail_alias = "bob";
             ov_kelvo_ord_avatar = "aa_0";
             LocalOrd pic = ord("aa_0", "bb", 1);
             pic.name = "Pic";
             pic.created = true;
             LocalOrd token = ord("cc_2", "dd", 0);
             token.type = "application/bsv-20";
             token.amt = "1000";
             token.dec = "2";
             token.token_id = "cc_2";
             token.hidden = true;
             ov_kelvo_owned_ords = {pic, token};
             ov_kelvo_contacts = {{"alice", ""}, {"1BoatSLRHtKNngkdXEeobR76b53LETtpyT", "shop"}};
         },
         with(HD_BASE, {{"paymail", "bob"},
                        {"ord_avatar", "aa_0"},
                        {"ord_owned",
                         {{{"created", true}, {"name", "Pic"}, {"origin", "aa_0"}, {"txid", "bb"}, {"vout", 1}},
                          {{"amt", "1000"}, {"created", false}, {"dec", "2"}, {"hidden", true}, {"origin", "cc_2"},
                           {"token_id", "cc_2"}, {"txid", "dd"}, {"type", "application/bsv-20"}, {"vout", 0}}}},
                        {"contacts",
                         {{{"dest", "alice"}}, {{"dest", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"}, {"note", "shop"}}}}})},
        {"single key; its alias is not written",
         [] {
             hold_single();
             ov_kelvo_paymail_alias = "bob";
         },
         {{"address", "1Single"}, {"priv", PRIV}, {"pub", PUB}}},
        {"single key with avatar and a lot",
         [] {
             hold_single();
             ov_kelvo_ord_avatar = "ee_0";
             ov_kelvo_owned_ords = {ord("ee_0", "ee", 0)};
         },
         {{"address", "1Single"},
          {"ord_avatar", "ee_0"},
          {"ord_owned", {{{"created", false}, {"origin", "ee_0"}, {"txid", "ee"}, {"vout", 0}}}},
          {"priv", PRIV},
          {"pub", PUB}}},
    };
    // Each case runs on a fresh scratch folder with reset state, because a file left by an earlier
    // case would be merged into the next save.
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        // The virtual call reaches WalletFileTest::SetUp, so the id "w1" is bound again after the
        // reset.
        SetUp();
        {
            std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
            // Runs the case's fill under the lock, as hold_hd and hold_single require.
            c.hold();
        }
        ASSERT_TRUE(save());
        const std::string text = zt_read(wallet_path());
        // The secrets must exist only inside the sealed ciphertext, never as readable text in the
        // file.
        EXPECT_EQ(text.find(MNEMONIC), std::string::npos);
        EXPECT_EQ(text.find(PRIV), std::string::npos);
        // The envelope is written with a two-space indent and "ct" as its first member.
        EXPECT_EQ(text.rfind("{\n  \"ct\": \"", 0), 0u);
        // The file ends with the "lock" member naming OV-REST1 and no newline after the closing
        // brace.
        const std::string tail = ",\n  \"lock\": \"OV-REST1\"\n}";  // "ct" first, no final newline
        EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
        // The side file used during the write is gone once the replace succeeds.
        EXPECT_FALSE(zt_exists(wallet_path() + ".ovnew"));
        EXPECT_EQ(read_back(), c.expected);
    }
}

// An empty id and an id that climbs out of the wallets folder are both refused, and neither the
// wallets folder nor the id-less fallback file is created.
TEST_F(WalletFileTest, SaveWithoutABoundIdWritesNothing)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    hold_hd();
    ov_kelvo_wallet_id.clear();
    EXPECT_FALSE(ov_kelvo_wallet_save());
    ov_kelvo_wallet_id = "../w1";
    EXPECT_FALSE(ov_kelvo_wallet_save());
    EXPECT_FALSE(zt_exists(path("wallets")));
    EXPECT_FALSE(zt_exists(path("orvanet_kelvo.json")));
}

// A three-way merge of the loaded baseline, the current state, and the file Kelvo wrote since the
// load. A member changed only by Kelvo keeps Kelvo's value, a change made here wins, a lot removed
// here and left alone by Kelvo disappears, and a lot or contact Kelvo added survives.
TEST_F(WalletFileTest, SaveKeepsWhatKelvoWroteSinceTheLoad)
{
    const json lot_a = {{"created", true}, {"origin", "aa_0"}, {"txid", "aa"}, {"vout", 0}};
    const json lot_b = {{"created", true}, {"origin", "bb_0"}, {"txid", "bb"}, {"vout", 0}};
    const json lot_k = {{"created", false}, {"origin", "kk_0"}, {"txid", "kk"}, {"vout", 3}, {"kelvo_only", 1}};
    json loaded = with(HD_BASE, {{"ord_owned", {lot_a, lot_b}}, {"contacts", {{{"dest", "alice"}}}}});
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        // Records the object this program loaded; the merge measures both sides' changes against
        // it.
        ov_kelvo_wallet_baseline_set(wallet_path(), loaded);
        hold_hd();
        LocalOrd a = ord("aa_0", "aa", 0);
        a.created = true;
        a.name = "renamed here";
        ov_kelvo_owned_ords = {a};  // bb_0 was sold by this program
        ov_kelvo_contacts = {{"alice", "note here"}};
        // recv changed here, from 4 to 9 in its second slot, while Kelvo left recv as in the
        // baseline, so 9 must be saved.
        ov_kelvo_recv = {0, 9, 0, 0, 0, 2};
    }
    // Kelvo wrote meanwhile: a new lot, a new contact, its alias, a newer version, a flag and a key of its own.
    json kelvo = with(HD_BASE, {{"version", 3},
                                {"backup", false},
                                {"paymail", "kelvo-alias"},
                                {"theme", "dark"},
                                {"ord_owned", {lot_a, lot_b, lot_k}},
                                {"contacts", {{{"dest", "@Alice"}}, {{"dest", "carol"}, {"note", "from kelvo"}}}}});
    // Written as plain JSON, so the save has to merge with an unsealed file as well.
    zt_write(wallet_path(), kelvo.dump());

    ASSERT_TRUE(save());
    const json saved = read_back();
    EXPECT_EQ(saved["version"], 3);
    EXPECT_EQ(saved["backup"], false);
    EXPECT_EQ(saved["paymail"], "kelvo-alias");
    EXPECT_EQ(saved["theme"], "dark");
    EXPECT_EQ(saved["recv"], json({0, 9, 0, 0, 0, 2}));
    // Lot a keeps Kelvo's fields plus the name given here; lot b is gone; lot k stays with its
    // extra key "kelvo_only".
    EXPECT_EQ(saved["ord_owned"], json({with(lot_a, {{"name", "renamed here"}}), lot_k}));
    // Kelvo's "@Alice" normalizes to "alice" and joins the entry held here, which carries the
    // local note; carol comes from Kelvo.
    EXPECT_EQ(saved["contacts"],
              json({{{"dest", "alice"}, {"note", "note here"}}, {{"dest", "carol"}, {"note", "from kelvo"}}}));

    // The saved file is the new baseline: removing Kelvo's lot here now removes it.
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_owned_ords.clear();
        ov_kelvo_paymail_alias = "bob";
    }
    // Now the first save's output is the baseline, so emptying the lots removes lot k, and the
    // alias "bob" replaces Kelvo's alias, which has not changed since.
    ASSERT_TRUE(save());
    const json again = read_back();
    EXPECT_FALSE(again.contains("ord_owned"));
    EXPECT_EQ(again["paymail"], "bob");
}

// For a single-key file on disk, only the avatar is added. Kelvo's alias, backup flag, recv
// counters and its own key are kept, and the local alias "other" is not written.
TEST_F(WalletFileTest, SingleKeySaveKeepsKelvosAliasAndCounters)
{
    const json kelvo = {{"address", "1Single"}, {"backup", true}, {"paymail", "sam"},  {"priv", PRIV},
                        {"pub", PUB},           {"recv", {1, 2, 3, 4, 5, 6}}, {"x-kelvo", {{"a", 1}}}};
    zt_write(wallet_path(), kelvo.dump(2));
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        hold_single();
        ov_kelvo_paymail_alias = "other";
        ov_kelvo_ord_avatar = "ff_1";
    }
    ASSERT_TRUE(save());
    EXPECT_EQ(read_back(), with(kelvo, {{"ord_avatar", "ff_1"}}));
}

// Each file here either cannot be opened or holds a different wallet than the HD state. The save
// must fail and leave its bytes exactly as written.
TEST_F(WalletFileTest, SaveRefusesAFileItCannotOpenOrThatHoldsAnotherWallet)
{
    const std::vector<std::pair<const char*, std::string>> files = {
        {"other mnemonic", with(HD_BASE, {{"mnemonic", "zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo zoo wrong"}}).dump()},
        {"single-key file", json({{"priv", PRIV}, {"pub", PUB}, {"address", "1Single"}}).dump()},
        {"OV-LOCK1", LOCK1_FILE},
        {"unparsable", "{\"mnemonic\": \"abandon"},
        {"empty", ""},
        {"REST1 that does not open", R"({"ct":"00ff","lock":"OV-REST1"})"},
        {"lock of another kind", with(HD_BASE, {{"lock", 1}}).dump()},
    };
    // No reset between rows: each row writes over the file and fills the HD state again.
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        zt_write(wallet_path(), bytes);
        {
            std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
            hold_hd();
        }
        EXPECT_FALSE(save());
        EXPECT_EQ(zt_read(wallet_path()), bytes);
    }
}

// A replace hook that reports failure. zt_reset_store_state removes it after each test.
bool fail_replace(const std::string&, const std::string&) { return false; }

// When the final replace fails, the old file must keep its bytes and the save must return false.
TEST_F(WalletFileTest, FailedReplaceLeavesTheOldFileIntact)
{
    const std::string old_bytes = HD_BASE.dump(2);
    zt_write(wallet_path(), old_bytes);
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        hold_hd();
        ov_kelvo_paymail_alias = "bob";
    }
    ov_kelvo_set_replace_for_test(fail_replace);
    EXPECT_FALSE(save());
    EXPECT_EQ(zt_read(wallet_path()), old_bytes);
    // The side file keeps the new content rather than dropping it.
    json side;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // The side file can be opened with the normal reader, so its content is sealed in the same way
    // as a real save.
    ASSERT_TRUE(ov_kelvo_wallet_read(wallet_path() + ".ovnew", side));
    EXPECT_EQ(side["paymail"], "bob");
}

// While another handle holds byte 0 of the registry lock, the save gives up after the shortened
// 100 ms wait. It writes nothing and reports a status line that names wallets.lock.
TEST_F(WalletFileTest, SaveWithoutTheRegistryLockWritesNothing)
{
    const std::string old_bytes = HD_BASE.dump(2);
    zt_write(wallet_path(), old_bytes);
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        hold_hd();
        ov_kelvo_paymail_alias = "bob";
    }
    OvFileLock other;  // a second holder of wallets.lock, as Kelvo would be
    std::string err;
    ASSERT_TRUE(ov_platform_lock_byte0(ov_kelvo_registry_lock_path(), 0, other, err)) << err;
    ov_kelvo_registry_set_lock_timeout_ms(100);
    ov_kelvo_set_status_hook(zt_status_collect);
    EXPECT_FALSE(save());
    EXPECT_EQ(zt_read(wallet_path()), old_bytes);
    // The second holder is released before the test ends, so the scratch folder can be removed in
    // TearDown.
    ov_platform_unlock_byte0(other);
    std::lock_guard<std::mutex> guard(zt_status_mutex);
    EXPECT_NE(zt_status_seen.find("wallets.lock"), std::string::npos);
}

// With false, persist leaves the plain file alone. With true, it seals exactly the bytes it was
// given, keeping the tab, the odd spacing and the final newline, so opening the seal returns them
// unchanged.
TEST_F(WalletFileTest, PlainFileIsResealedWithTheExactBytesRead)
{
    const std::string plain = "{\n\t\"mnemonic\": \"" + MNEMONIC + "\",  \"kelvo\": [1, 2]\n}\n";
    zt_write(wallet_path(), plain);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_TRUE(ov_kelvo_wallet_persist(false, wallet_path(), plain));
    EXPECT_EQ(zt_read(wallet_path()), plain);

    EXPECT_TRUE(ov_kelvo_wallet_persist(true, wallet_path(), plain));
    const std::string sealed = zt_read(wallet_path());
    EXPECT_EQ(sealed.find("abandon"), std::string::npos);
    std::string opened;
    ASSERT_TRUE(ov_kelvo_rest1_unprotect(json::parse(sealed), opened));
    EXPECT_EQ(opened, plain);
    json value;
    ASSERT_TRUE(ov_kelvo_wallet_read(wallet_path(), value));
    EXPECT_EQ(value, json::parse(plain));

    // A file that changed after it was read is left as it is.
    const std::string rewritten = "{\"mnemonic\":\"" + MNEMONIC + "\"}";
    zt_write(wallet_path(), rewritten);
    // The file on disk no longer matches the given text, so persist leaves it as it is while still
    // returning true.
    EXPECT_TRUE(ov_kelvo_wallet_persist(true, wallet_path(), plain));
    EXPECT_EQ(zt_read(wallet_path()), rewritten);
}

// A failed reseal still returns true and leaves the plain file; the status hook gets a line
// containing "could not be protected" that ends in a newline.
TEST_F(WalletFileTest, FailedResealIsReportedAndLeavesThePlainFile)
{
    const std::string plain = "{\"mnemonic\": \"" + MNEMONIC + "\"}";
    zt_write(wallet_path(), plain);
    ov_kelvo_set_replace_for_test(fail_replace);
    ov_kelvo_set_status_hook(zt_status_collect);
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_TRUE(ov_kelvo_wallet_persist(true, wallet_path(), plain));
    EXPECT_EQ(zt_read(wallet_path()), plain);
    std::lock_guard<std::mutex> guard(zt_status_mutex);
    EXPECT_NE(zt_status_seen.find("could not be protected"), std::string::npos);
    EXPECT_TRUE(!zt_status_seen.empty() && zt_status_seen.back() == '\n');
}

// Builds an OV-REST1 envelope by hand from ov_platform_protect and hex-encodes the result into
// "ct", so the read tests do not rely on ov_kelvo_rest1_save.
std::string sealed_envelope(const std::string& plaintext)
{
    std::vector<uint8_t> plain(plaintext.begin(), plaintext.end()), sealed;
    std::string err;
    EXPECT_TRUE(ov_platform_protect(plain, "OV-REST1", sealed, err)) << err;
    return json({{"ct", ov_kelvo_hex_encode(sealed)}, {"lock", "OV-REST1"}}).dump();
}

// Lists which files the reader accepts. An object with a lock it does not know is read as a plain
// wallet, while any fault in a REST1 "ct" or its sealed content, a non-text lock, a keyless LOCK1,
// a non-object, trailing text or a missing file all fail.
TEST_F(WalletFileTest, ReadTable)
{
    const json plain = {{"mnemonic", MNEMONIC}, {"recv", {0, 1}}};
    const std::vector<std::tuple<const char*, std::string, bool>> cases = {
        {"plain object", plain.dump(), true},
        {"plain with CR LF", ov_json_crlf(plain.dump(2)), true},
        {"OV-REST1", sealed_envelope(plain.dump()), true},
        {"unknown lock is a plain wallet", json({{"lock", "OV-OTHER"}, {"a", 1}}).dump(), true},
        {"OV-REST1 with empty ct", R"({"ct":"","lock":"OV-REST1"})", false},
        {"OV-REST1 with non-hex ct", R"({"ct":"zz","lock":"OV-REST1"})", false},
        {"OV-REST1 with odd ct", R"({"ct":"abc","lock":"OV-REST1"})", false},
        {"OV-REST1 without ct", R"({"lock":"OV-REST1"})", false},
        {"OV-REST1 with numeric ct", R"({"ct":5,"lock":"OV-REST1"})", false},
        {"OV-REST1 of a non-object", sealed_envelope("[1,2]"), false},
        {"OV-REST1 of broken JSON", sealed_envelope("{\"mnemonic\":"), false},
        {"lock that is not text", R"({"lock":1})", false},
        {"OV-LOCK1 without a key", LOCK1_FILE, false},
        {"array", "[1]", false},
        {"text after the value", plain.dump() + "x", false},
        {"unparsable", "{", false},
    };
    for (const auto& [name, bytes, ok] : cases) {
        zt_write(wallet_path(), bytes);
        // The stale member shows that a successful read replaces the whole value instead of
        // merging into it.
        json value = {{"stale", true}};
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        EXPECT_EQ(ov_kelvo_wallet_read(wallet_path(), value), ok) << name;
        if (ok) {
            EXPECT_FALSE(value.contains("stale")) << name;
        }
    }
    json value;
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_FALSE(ov_kelvo_wallet_read(path("missing.json"), value));
}

// A non-ASCII contact survives sealing and the read-back unchanged, and empty text is refused by
// ov_kelvo_rest1_save.
TEST_F(WalletFileTest, Rest1SaveReadsBackToTheSameObject)
{
    const json plain = with(HD_BASE, {{"contacts", {{{"dest", "caf\xC3\xA9"}}}}});
    std::filesystem::create_directories(path("wallets/w1"));
    ASSERT_TRUE(ov_kelvo_rest1_save(wallet_path(), ov_json_dump(plain, 2)));
    EXPECT_EQ(read_back(), plain);
    EXPECT_FALSE(ov_kelvo_rest1_save(wallet_path(), ""));
}

// A wallet counts as locked when its file is OV-LOCK1 or when a ".seal" file sits beside it, even
// if the wallet file itself is missing. A REST1 envelope is not opened to look inside, and
// unparsable or missing files are not locked.
TEST_F(WalletFileTest, LockedTable)
{
    const std::string lock1 = R"({"ct":"00","lock":"OV-LOCK1"})";
    const std::vector<std::tuple<const char*, std::string, bool, bool>> cases = {
        // name, wallet file (empty: none), ".seal" beside it, locked
        {"plain", HD_BASE.dump(), false, false},
        {"plain with a seal marker", HD_BASE.dump(), true, true},
        {"OV-LOCK1", lock1, false, true},
        {"OV-REST1 is not opened", sealed_envelope(lock1), false, false},
        {"no wallet file", "", false, false},
        {"seal marker alone", "", true, true},
        {"unparsable", "{", false, false},
    };
    for (const auto& [name, bytes, seal, locked] : cases) {
        // Clearing the whole wallets folder removes any ".seal" marker left by the row before.
        std::filesystem::remove_all(path("wallets"));
        if (!bytes.empty()) zt_write(wallet_path(), bytes);
        if (seal) zt_write(wallet_path() + ".seal", lock1);
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        EXPECT_EQ(ov_kelvo_wallet_locked(), locked) << name;
    }
}

// Id "w1" maps to wallets/w1/wallet.json, no id falls back to orvanet_kelvo.json in the data
// folder, and ".." gives an empty path.
TEST_F(WalletFileTest, WalletPathFollowsTheBoundId)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    EXPECT_EQ(ov_kelvo_wallet_path(), wallet_path());
    ov_kelvo_wallet_id.clear();
    EXPECT_EQ(ov_kelvo_wallet_path(), path("orvanet_kelvo.json"));
    ov_kelvo_wallet_id = "..";
    EXPECT_EQ(ov_kelvo_wallet_path(), "");
}

// Checks ov_kelvo_lock1_fields: a missing "iter" means 210000, integers from 10000 to 5000000
// inclusive pass, and anything else fails. So do a salt or iv of the wrong length, an empty ct, a
// non-text tag and a lock other than OV-LOCK1.
TEST(Lock1Fields, IterationBounds)
{
    const json base = {{"ct", "00"}, {"iv", std::string(24, '0')}, {"lock", "OV-LOCK1"}, {"salt", std::string(32, '0')},
                       {"tag", std::string(32, '0')}};
    // The base uses 32 hex characters for the salt and tag and 24 for the iv, which match the
    // 16-byte tag and 12-byte iv produced by the round trip below.
    const std::vector<std::tuple<const char*, json, bool, int64_t>> cases = {
        {"absent", base, true, 210000},
        {"lowest", with(base, {{"iter", 10000}}), true, 10000},
        {"highest", with(base, {{"iter", 5000000}}), true, 5000000},
        {"below", with(base, {{"iter", 9999}}), false, 0},
        {"above", with(base, {{"iter", 5000001}}), false, 0},
        {"negative", with(base, {{"iter", -210000}}), false, 0},
        {"huge", with(base, {{"iter", 18446744073709551615ull}}), false, 0},
        {"text", with(base, {{"iter", "210000"}}), false, 0},
        {"fraction", with(base, {{"iter", 210000.5}}), false, 0},
        {"short salt", with(base, {{"salt", "00"}}), false, 0},
        {"long iv", with(base, {{"iv", std::string(26, '0')}}), false, 0},
        {"no ciphertext", with(base, {{"ct", ""}}), false, 0},
        {"tag not text", with(base, {{"tag", 0}}), false, 0},
        {"not OV-LOCK1", with(base, {{"lock", "OV-REST1"}}), false, 0},
    };
    for (const auto& [name, value, ok, iterations] : cases) {
        int64_t iter = 0;
        std::vector<uint8_t> salt, iv, tag, ct;
        EXPECT_EQ(ov_kelvo_lock1_fields(value, iter, salt, iv, tag, ct), ok) << name;
        if (ok) {
            EXPECT_EQ(iter, iterations) << name;
        }
    }
}

// With a held file key, LOCK1 encryption and decryption round-trip. A changed tag is refused, the
// reader opens the envelope, and a save writes OV-LOCK1 together with a ".seal" copy.
TEST_F(WalletFileTest, Lock1RoundTripWithAHeldFileKey)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    // Fills key bytes 0, 1, 2 and so on across the array's own size; the flag marks the key as
    // held, without which LOCK1 cannot open.
    for (size_t i = 0; i < ov_kelvo_file_key.size(); ++i) ov_kelvo_file_key[i] = static_cast<uint8_t>(i);
    ov_kelvo_file_key_held = true;
    const std::string text = HD_BASE.dump(2);
    std::vector<uint8_t> iv, tag, ct;
    ASSERT_TRUE(ov_kelvo_lock1_encrypt(text, iv, tag, ct));
    EXPECT_EQ(iv.size(), 12u);
    EXPECT_EQ(tag.size(), 16u);
    // The ciphertext has the same length as the text; the 16-byte tag is kept separately.
    EXPECT_EQ(ct.size(), text.size());
    std::string opened;
    ASSERT_TRUE(ov_kelvo_lock1_decrypt(iv, tag, ct, opened));
    EXPECT_EQ(opened, text);
    std::vector<uint8_t> bad_tag = tag;
    bad_tag[0] ^= 1;
    EXPECT_FALSE(ov_kelvo_lock1_decrypt(iv, bad_tag, ct, opened));
    // A failed open leaves the output empty rather than holding partial plaintext.
    EXPECT_TRUE(opened.empty());

    const json envelope = json::parse(ov_kelvo_lock1_envelope(iv, tag, ct));
    EXPECT_EQ(envelope["kdf"], "pbkdf2-sha256");
    EXPECT_EQ(envelope["iter"], 210000);
    zt_write(wallet_path(), envelope.dump());
    json value;
    ASSERT_TRUE(ov_kelvo_wallet_read(wallet_path(), value));
    EXPECT_EQ(value, HD_BASE);

    // With a key held the save writes OV-LOCK1 and its seal copy.
    hold_hd();
    ASSERT_TRUE(ov_kelvo_wallet_save());
    EXPECT_TRUE(ov_kelvo_has_envelope(json::parse(zt_read(wallet_path())), "OV-LOCK1"));
    EXPECT_TRUE(zt_exists(wallet_path() + ".seal"));
    ASSERT_TRUE(ov_kelvo_wallet_read(wallet_path(), value));
    EXPECT_EQ(value, HD_BASE);
}

// Uppercases ASCII letters only, so the domain case below differs from the settings domain in case
// alone.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Normalizing trims the input and strips any mix of leading "@" and "$". It then removes the
// program's own paymail domain, whatever its case, and lowercases the rest, except that an
// address-like value keeps its case. A 25-byte string like this one is lowercased.
TEST(WalletContacts, DestinationTable)
{
    const std::string domain = ov_settings().paymail_domain;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  @@$Alice@" + domain + " ", "alice"},
        {"$@Alice@" + upper(domain), "alice"},
        {"1BoatSLRHtKNngkdXEeobR76b53LETtpyT", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"},
        {"  @1BoatSLRHtKNngkdXEeobR76b53LETtpyT\r\n", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"},
        {"1ABCDEFGHIJKLMNOPQRSTUVWX", "1abcdefghijklmnopqrstuvwx"},  // 25 bytes: not an address
        {"Bob@Other.Example", "bob@other.example"},
        {"\t@ Carl \r\n", "carl"},
        {"@$@", ""},
        {"", ""},
        {"dave@", "dave@"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(ov_kelvo_contact_dest_normalize(in), out) << in;
}

// Trims only space, tab, CR and LF; vertical tab and form feed stay.
TEST(WalletContacts, TrimTouchesOnlyFourBytes)
{
    EXPECT_EQ(ov_kelvo_trim(" \t\r\nx y\n\r\t "), "x y");
    EXPECT_EQ(ov_kelvo_trim("\vx\f"), "\vx\f");
    EXPECT_EQ(ov_kelvo_trim(" \t "), "");
}

// Notes are trimmed and then cut to 80 bytes, backing off so no UTF-8 sequence is split. A blank
// dest or a non-object entry is dropped, and duplicates are kept. A wrong type for dest or note
// fails and clears the list, while a "contacts" value that is not an array succeeds and leaves the
// list empty.
TEST(WalletContacts, FromAndToJson)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    const std::string note81(81, 'n');
    const std::string note_split = std::string(79, 'n') + "\xC3\xA9";  // 81 bytes; byte 80 splits the e-acute
    const json wallet = {{"contacts",
                          {{{"dest", "@Alice"}, {"note", " " + note81}},
                           {{"dest", "bob"}, {"note", note_split}},
                           {{"dest", "  "}, {"note", "dropped"}},
                           "not an object",
                           {{"dest", "alice"}}}}};
    ASSERT_TRUE(ov_kelvo_contacts_from_json(wallet));
    ASSERT_EQ(ov_kelvo_contacts.size(), 3u);
    EXPECT_EQ(ov_kelvo_contacts[0].dest, "alice");
    // The leading space is trimmed, leaving 81 bytes, and the cut keeps the first 80.
    EXPECT_EQ(ov_kelvo_contacts[0].note, std::string(80, 'n'));
    // Keeping 80 bytes would leave half of the two-byte é, so the cut stops at 79.
    EXPECT_EQ(ov_kelvo_contacts[1].note, std::string(79, 'n'));
    EXPECT_EQ(ov_kelvo_contacts[2].dest, "alice");  // duplicates stay
    EXPECT_EQ(ov_kelvo_contacts[2].note, "");

    json out = json::object();
    ov_kelvo_contacts_to_json(out);
    // A contact whose note is empty is written without a "note" member.
    EXPECT_EQ(out["contacts"][2], json({{"dest", "alice"}}));
    ov_json_dump(out, 2);  // cut notes never make a dump throw

    EXPECT_FALSE(ov_kelvo_contacts_from_json({{"contacts", {{{"dest", 5}}}}}));
    EXPECT_TRUE(ov_kelvo_contacts.empty());
    EXPECT_FALSE(ov_kelvo_contacts_from_json({{"contacts", {{{"dest", "x"}, {"note", false}}}}}));
    EXPECT_TRUE(ov_kelvo_contacts_from_json({{"contacts", "none"}}));
    EXPECT_TRUE(ov_kelvo_contacts.empty());
    json empty = json::object();
    ov_kelvo_contacts_to_json(empty);
    // When there are no contacts, the "contacts" key is left out entirely.
    EXPECT_FALSE(empty.contains("contacts"));
}

// parse_first accepts any text after the first value, while parse_whole allows only trailing
// whitespace such as CR LF. Both refuse non-UTF-8 text, and on failure the value is left null.
TEST(JsonIo, FirstValueAndWholeText)
{
    const std::vector<std::tuple<std::string, bool, bool>> cases = {
        // text, parses as first value, parses as whole text
        {"{\"a\":1}", true, true},
        {"{\"a\":1}\r\n", true, true},
        {"{\"a\":1} trailing", true, false},
        {"{\"a\":1}{\"b\":2}", true, false},
        {"{\"a\":", false, false},
        {"", false, false},
        {"\"caf\xE9\"", false, false},  // not UTF-8
    };
    for (const auto& [text, first, whole] : cases) {
        json value;
        EXPECT_EQ(ov_json_parse_first(text, value), first) << text;
        EXPECT_EQ(ov_json_parse_whole(text, value), whole) << text;
        if (!whole) {
            EXPECT_TRUE(value.is_null());
        }
    }
}

// The secret dump gives the same text as the plain dump for compact (-1), 0 and 2 indents. Invalid
// UTF-8 becomes U+FFFD, encoded as EF BF BD, instead of making the dump throw.
TEST(JsonIo, SecretDumpMatchesThePlainDump)
{
    const std::vector<json> values = {
        json::object(),
        HD_BASE,
        {{"long", std::string(5000, 'q')}, {"nested", {{"list", {1, 2.5, nullptr, "x\n\"y"}}}}},
        {{"bad utf8", std::string("caf\xE9")}},
    };
    for (const json& v : values)
        for (int indent : {-1, 0, 2}) EXPECT_EQ(ov_json_dump_secret(v, indent), ov_json_dump(v, indent));
    EXPECT_EQ(ov_json_dump({{"bad", std::string("\xFF")}}, -1), "{\"bad\":\"\xEF\xBF\xBD\"}");
}

// set_wiped replaces a member's value, erase_wiped removes one and ignores a missing key, and wipe
// leaves the whole value null.
TEST(JsonIo, WipedMembersAreReplaced)
{
    json obj = {{"mnemonic", MNEMONIC}, {"keep", 1}};
    ov_json_set_wiped(obj, "mnemonic", "new words");
    EXPECT_EQ(obj["mnemonic"], "new words");
    ov_json_erase_wiped(obj, "mnemonic");
    ov_json_erase_wiped(obj, "absent");
    EXPECT_EQ(obj, json({{"keep", 1}}));
    ov_json_wipe(obj);
    EXPECT_TRUE(obj.is_null());
}

} // namespace
