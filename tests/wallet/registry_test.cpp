/*
 * Tests the wallet registry: wallets.json, one bind file per app instance and the legacy
 * single-wallet file that registration moves into the registry. Registration binds an instance to
 * a wallet only when the choice is clear. Whenever it cannot act, it leaves every file byte for
 * byte as it was. Registry writes happen inside a section holding byte 0 of wallets.lock. A helper
 * program in a second process holds or tries that lock, showing that the other process is excluded
 * and that a bounded wait gives up without writing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "store_fixture.h"
#include "wallet/registry.h"
#include "wallet/registry_bind.h"
#include "wallet/registry_files.h"
#include "wallet/registry_lock.h"

using nlohmann::json;

namespace {

// The instance folder used throughout; INSTANCE_STEM is its bind file stem.
const char* const INSTANCE = "C:\\Tools\\Market";
const char* const INSTANCE_STEM = "c__tools_market";
// W1 lists one wallet and marks it active; W2 lists two with no active entry.
const char* const W1 = "{\"wallets\":[{\"id\":\"w1\",\"name\":\"Alpha\"}],\"active\":\"w1\"}";
const char* const W2 = "{\"wallets\":[{\"id\":\"w1\",\"name\":\"Alpha\"},{\"id\":\"w2\",\"name\":\"Beta\"}]}";
const char* const LEGACY = "{\"mnemonic\":\"legacy words\",\"recv\":[0,3,0,0,0,1]}";
// Marker in the case table for the id that migration creates; the real id replaces it before
// comparing.
const char* const MIGRATED = "(migrated id)";

class RegistryTest : public StoreTest {
protected:
    std::string wallets_path() const { return path("wallets.json"); }
    std::string bind_path() const { return path(std::string("binds/") + INSTANCE_STEM + ".json"); }
    std::string legacy_path() const { return path("orvanet_kelvo.json"); }
    json wallets_json() const { return json::parse(zt_read(wallets_path())); }
};

TEST(BindStem, Table)
{
    // As a stem this is "d__" and 117 'a', of which only the last 96 are kept.
    const std::string long_folder = "D:\\" + std::string(117, 'A');  // 120 bytes
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"C:\\Tools\\Market", "c__tools_market"},
        {"c:/tools/MARKET", "c__tools_market"},  // case and separators do not tell folders apart
        {".", "_"},
        {"", "default"},
        {"Z9", "z9"},
        {"C:\\Caf\xC3\xA9", "c__caf__"},  // bytes past 0x7F are not letters
        {long_folder, std::string(96, 'a')},
        {"x" + std::string(95, 'b') + "!", std::string(95, 'b') + "_"},
    };
    for (const auto& [folder, stem] : cases) EXPECT_EQ(ov_kelvo_bind_file_stem(folder), stem) << folder;
}

struct RegistrationCase {
    const char* name;
    const char* wallets;  // wallets.json bytes; nullptr: absent
    const char* bind;     // this instance's bind file bytes; nullptr: absent
    const char* legacy;   // legacy single-wallet file bytes; nullptr: absent
    const char* bound;    // the id registration binds ("" unbound; MIGRATED: the new id)
    bool bind_rewritten;  // registration writes the bind file for the bound id
};

TEST_F(RegistryTest, RegistrationScenarios)
{
    // A sole listed wallet binds on its own unless the bind file names a non-empty text id that is
    // not listed, even a path-like one. An empty, numeric or unparsable bind id counts as no
    // choice. With two wallets, only a bind file naming a listed id chooses. Text after the JSON
    // value is tolerated in either file. The legacy file migrates only when there is no registry
    // or its list is empty.
    const std::vector<RegistrationCase> cases = {
        {"nothing there", nullptr, nullptr, nullptr, "", false},
        {"one wallet auto-binds", W1, nullptr, nullptr, "w1", true},
        {"two wallets stay unbound", W2, nullptr, nullptr, "", false},
        {"bind file chooses among two", W2, "{\"app\":\"Tovani\",\"wallet_id\":\"w2\"}", nullptr, "w2", false},
        {"bind id not listed, two wallets", W2, "{\"wallet_id\":\"w9\"}", nullptr, "", false},
        // The sole wallet is not one the user approved for this app: no silent bind.
        {"bind id not listed, one wallet", W1, "{\"wallet_id\":\"w9\"}", nullptr, "", false},
        {"bind id not listed, one wallet, bind file as written at approval", W1,
         "{\r\n  \"app\": \"Tovani\",\r\n  \"instance\": \"C:\\\\Tools\\\\Market\",\r\n  \"wallet_id\": \"w9\"\r\n}",
         nullptr, "", false},
        {"bind id unsafe, one wallet", W1, "{\"wallet_id\":\"../w1\"}", nullptr, "", false},
        {"bind id empty names no wallet, one wallet", W1, "{\"wallet_id\":\"\"}", nullptr, "w1", true},
        {"bind id is a number, one wallet", W1, "{\"wallet_id\":5}", nullptr, "w1", true},
        {"bind file half written, one wallet", W1, "{\"app\":\"Tov", nullptr, "w1", true},
        {"bind id is a number", W2, "{\"wallet_id\":5}", nullptr, "", false},
        {"bind file empty", W2, "", nullptr, "", false},
        {"bind file half written", W2, "{\"app\":\"Tov", nullptr, "", false},
        {"bind file is an array", W2, "[\"w2\"]", nullptr, "", false},
        {"bind file with text after the value", W2, "{\"wallet_id\":\"w2\"}\r\ngarbage", nullptr, "w2", false},
        {"bind id escapes the data folder", "{\"wallets\":[{\"id\":\"../../x\"},{\"id\":\"w2\"}]}",
         "{\"wallet_id\":\"../../x\"}", nullptr, "", false},
        {"sole wallet with an unsafe id", "{\"wallets\":[{\"id\":\"..\\\\evil\"}]}", nullptr, nullptr, "", false},
        {"sole element is not an object", "{\"wallets\":[\"w1\"]}", nullptr, nullptr, "", false},
        {"wallets.json with text after the value", "{\"wallets\":[{\"id\":\"w1\"}]}\n{oops", nullptr, nullptr, "w1",
         true},
        {"unparsable registry, legacy stays", "{\"wallets\": [", nullptr, LEGACY, "", false},
        {"half-written registry", "{\"wallets\":[{\"id\":\"w1\",\"na", nullptr, LEGACY, "", false},
        {"wallets is an object", "{\"wallets\":{\"id\":\"w1\"}}", nullptr, LEGACY, "", false},
        {"wallets is a string", "{\"wallets\":\"w1\"}", nullptr, LEGACY, "", false},
        {"registry is an array", "[1,2]", nullptr, LEGACY, "", false},
        {"legacy migrated, no registry", nullptr, nullptr, LEGACY, MIGRATED, true},
        {"legacy migrated into an empty list", "{\"theme\":\"dark\",\"wallets\":[]}", nullptr, LEGACY, MIGRATED, true},
        {"legacy stays when a wallet is listed", W1, nullptr, LEGACY, "w1", true},
    };
    for (const RegistrationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown then SetUp give each case a fresh store.
        TearDown();
        SetUp();
        if (c.wallets) zt_write(wallets_path(), c.wallets);
        if (c.bind) zt_write(bind_path(), c.bind);
        if (c.legacy) zt_write(legacy_path(), c.legacy);
        // Taken before registering, so the migrated id, 'w' followed by a millisecond time, can be
        // checked to be no earlier.
        const auto before_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::system_clock::now().time_since_epoch()).count();

        ov_kelvo_register_app(INSTANCE, "Tovani");

        std::string bound = c.bound;
        if (bound == MIGRATED) {
            // Migration removes the legacy file and writes its bytes unchanged to
            // wallets/<id>/wallet.json. It lists the new id as "Wallet 1", makes it active and
            // keeps other top-level keys such as theme.
            ASSERT_FALSE(zt_exists(legacy_path()));
            const json reg = wallets_json();
            ASSERT_EQ(reg["wallets"].size(), 1u);
            bound = reg["wallets"][0]["id"].get<std::string>();
            ASSERT_EQ(bound[0], 'w');
            EXPECT_GE(std::stoll(bound.substr(1)), before_ms);
            EXPECT_EQ(reg["wallets"][0], json({{"id", bound}, {"name", "Wallet 1"}}));
            EXPECT_EQ(reg["active"], bound);
            if (c.wallets) {
                EXPECT_EQ(reg["theme"], "dark");
            }
            EXPECT_EQ(zt_read(path("wallets/" + bound + "/wallet.json")), c.legacy);
            const std::string text = zt_read(wallets_path());
            // The registry is saved with CR LF line breaks and a final CR LF, and the temporary
            // file is gone afterwards.
            EXPECT_EQ(text.substr(text.size() - 3), "}\r\n");
            // The first newline before indentation sits one past the first CR LF before
            // indentation, so that break carries its CR.
            EXPECT_EQ(text.find("\n  "), text.find("\r\n  ") + 1);  // CR LF line breaks
            EXPECT_FALSE(zt_exists(wallets_path() + ".tmp"));
        } else {
            // Without migration, registration leaves wallets.json and the legacy file untouched.
            if (c.wallets) {
                EXPECT_EQ(zt_read(wallets_path()), c.wallets);
            } else {
                EXPECT_FALSE(zt_exists(wallets_path()));
            }
            if (c.legacy) {
                EXPECT_EQ(zt_read(legacy_path()), c.legacy);
            }
        }
        {
            std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
            // The held id and the bound-id query must agree.
            EXPECT_EQ(ov_kelvo_wallet_id, bound);
        }
        EXPECT_EQ(ov_kelvo_bound_wallet_id(), bound);
        if (c.bind_rewritten) {
            const std::string text = zt_read(bind_path());
            // A rewritten bind file holds exactly app, instance and wallet id, indented with CR LF
            // but with no line break after the closing brace.
            EXPECT_EQ(json::parse(text), json({{"app", "Tovani"}, {"instance", INSTANCE}, {"wallet_id", bound}}));
            EXPECT_EQ(text.back(), '}');  // no trailing newline
            EXPECT_NE(text.find("{\r\n  \"app\""), std::string::npos);
        } else if (c.bind) {
            EXPECT_EQ(zt_read(bind_path()), c.bind);
        } else {
            EXPECT_FALSE(zt_exists(bind_path()));
        }
    }
}

// Replacement for the move step that always reports failure.
bool fail_replace(const std::string&, const std::string&) { return false; }

TEST_F(RegistryTest, LegacyMigrationCopiesWhenTheMoveFails)
{
    zt_write(legacy_path(), LEGACY);
    // With the move failing, migration falls back to copying and then removes the legacy file.
    ov_kelvo_set_replace_for_test(fail_replace);
    ov_kelvo_register_app(INSTANCE, "Tovani");
    EXPECT_FALSE(zt_exists(legacy_path()));
    const std::string id = wallets_json()["wallets"][0]["id"].get<std::string>();
    EXPECT_EQ(zt_read(path("wallets/" + id + "/wallet.json")), LEGACY);
    EXPECT_EQ(ov_kelvo_bound_wallet_id(), id);
}

TEST_F(RegistryTest, LegacyMigrationThatCannotMoveOrCopyRetriesNextStart)
{
    zt_write(legacy_path(), LEGACY);
    // A plain file where the wallets folder belongs blocks both move and copy.
    zt_write(path("wallets"), "a file where the wallets folder belongs");
    ov_kelvo_set_replace_for_test(fail_replace);
    ov_kelvo_register_app(INSTANCE, "Tovani");
    // Nothing changes and nothing binds, so the next registration can try again.
    EXPECT_EQ(zt_read(legacy_path()), LEGACY);
    EXPECT_FALSE(zt_exists(wallets_path()));
    EXPECT_EQ(ov_kelvo_bound_wallet_id(), "");

    std::filesystem::remove(path("wallets"));
    // Passing nullptr brings back the default move, and the retry then migrates.
    ov_kelvo_set_replace_for_test(nullptr);
    ov_kelvo_register_app(INSTANCE, "Tovani");
    EXPECT_FALSE(zt_exists(legacy_path()));
    const std::string id = wallets_json()["wallets"][0]["id"].get<std::string>();
    EXPECT_EQ(zt_read(path("wallets/" + id + "/wallet.json")), LEGACY);
}

TEST_F(RegistryTest, LegacyFileGoesBackWhenTheRegistryCannotBeWritten)
{
    zt_write(legacy_path(), LEGACY);
    std::filesystem::create_directories(wallets_path() + ".tmp");  // the atomic save cannot write
    ov_kelvo_register_app(INSTANCE, "Tovani");
    // The legacy file ends where it was and no registry appears, so a failed save leaves the
    // starting state.
    EXPECT_EQ(zt_read(legacy_path()), LEGACY);
    EXPECT_FALSE(zt_exists(wallets_path()));
    EXPECT_EQ(ov_kelvo_bound_wallet_id(), "");
}

TEST_F(RegistryTest, ListedWalletsAndDisplayNames)
{
    // Entries survive only with a non-empty text id in valid form, and a duplicate id is kept in
    // order. A missing, empty or non-text name shows as the id.
    zt_write(wallets_path(), R"({"wallets":[
        {"id":"w1","name":"Alpha"}, {"name":"no id"}, {"id":"","name":"empty id"}, {"id":"w2"},
        {"id":"w3","name":""}, {"id":7,"name":"number id"}, "w4", {"id":"w1","name":"Again"},
        {"id":"a/b","name":"unsafe"}, {"id":"w5","name":3}]})");
    const std::vector<OvKelvoWalletEntry> list = ov_kelvo_list_wallets();
    std::vector<std::pair<std::string, std::string>> got;
    for (const OvKelvoWalletEntry& e : list) got.emplace_back(e.id, e.name);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"w1", "Alpha"}, {"w2", "w2"}, {"w3", "w3"}, {"w1", "Again"}, {"w5", "w5"}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(ov_kelvo_wallet_display_name("w1"), "Alpha");
    // An id not in the registry is shown as itself.
    EXPECT_EQ(ov_kelvo_wallet_display_name("w9"), "w9");
}

TEST_F(RegistryTest, MissingOrBrokenRegistryListsNothing)
{
    EXPECT_TRUE(ov_kelvo_list_wallets().empty());
    for (const char* text : {"", "{", "{\"wallets\":{}}", "{\"wallets\":\"x\"}", "null", "[]"}) {
        zt_write(wallets_path(), text);
        EXPECT_TRUE(ov_kelvo_list_wallets().empty()) << text;
        json reg;
        // Even when unreadable, reg comes back with a "wallets" array, so callers can index it
        // without checks.
        EXPECT_EQ(ov_kelvo_read_wallets(reg), OvKelvoRegistryRead::unreadable) << text;
        EXPECT_TRUE(reg["wallets"].is_array());
    }
}

TEST_F(RegistryTest, RenameAfterAliasWritesOnlyWhenANameChanges)
{
    const std::string original = R"({"active":"w1","wallets":[{"id":"w1","name":"A"},{"id":"w2"},{"id":"w1"}]})";
    zt_write(wallets_path(), original);

    ov_kelvo_name_wallet_after_alias("w1");  // no alias held
    EXPECT_EQ(zt_read(wallets_path()), original);
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_paymail_alias = "bob";
    }
    // An empty id or one that is not listed also leaves the file alone.
    ov_kelvo_name_wallet_after_alias("");
    ov_kelvo_name_wallet_after_alias("w9");
    EXPECT_EQ(zt_read(wallets_path()), original);

    // Every entry with id w1 is renamed, the entry without a name stays without one, and active is
    // kept.
    ov_kelvo_name_wallet_after_alias("w1");
    const json reg = wallets_json();
    EXPECT_EQ(reg["wallets"][0]["name"], "bob");
    EXPECT_FALSE(reg["wallets"][1].contains("name"));
    EXPECT_EQ(reg["wallets"][2]["name"], "bob");
    EXPECT_EQ(reg["active"], "w1");

    const std::string renamed = zt_read(wallets_path());
    ov_kelvo_name_wallet_after_alias("w1");  // already named so
    EXPECT_EQ(zt_read(wallets_path()), renamed);

    // A wallets value that is not an array is left exactly as it is.
    zt_write(wallets_path(), "{\"wallets\":{\"id\":\"w1\"}}");
    ov_kelvo_name_wallet_after_alias("w1");
    EXPECT_EQ(zt_read(wallets_path()), "{\"wallets\":{\"id\":\"w1\"}}");
}

TEST_F(RegistryTest, BindWalletNeedsAppModeAndARegisteredId)
{
    zt_write(wallets_path(), W2);
    EXPECT_FALSE(ov_kelvo_bind_wallet("w2"));  // not registered yet
    EXPECT_FALSE(zt_exists(bind_path()));

    ov_kelvo_register_app(INSTANCE, "Tovani");
    EXPECT_EQ(ov_kelvo_bound_wallet_id(), "");
    // Empty, unlisted, path-like and 65-character ids are all refused without creating a bind
    // file.
    for (const std::string& id : std::vector<std::string>{"", "w9", "../w1", "w1/..", std::string(65, 'a')}) {
        EXPECT_FALSE(ov_kelvo_bind_wallet(id)) << id;
        EXPECT_FALSE(zt_exists(bind_path()));
    }
    // A listed id binds and becomes the held id.
    EXPECT_TRUE(ov_kelvo_bind_wallet("w2"));
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        EXPECT_EQ(ov_kelvo_wallet_id, "w2");
    }
    EXPECT_EQ(ov_kelvo_bound_wallet_id(), "w2");

    // The bind file is read afresh on every query: another process may change it.
    zt_write(bind_path(), "{\"wallet_id\":\"w1\"}");
    EXPECT_EQ(ov_kelvo_bound_wallet_id(), "w1");
    std::filesystem::remove(bind_path());
    EXPECT_EQ(ov_kelvo_bound_wallet_id(), "");
}

TEST_F(RegistryTest, BoundIdBeforeRegistrationIsTheHeldId)
{
    // The lock is recursive, so the query may take it again on this thread while the test holds
    // it.
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_wallet_id = "w7";
    EXPECT_EQ(ov_kelvo_bound_wallet_id(), "w7");
}

TEST_F(RegistryTest, RegistrationDefaults)
{
    // Empty arguments give the name "App" and the instance ".", whose stem "_" names binds/_.json.
    ov_kelvo_register_app("", "");
    EXPECT_TRUE(ov_kelvo_app_mode);
    EXPECT_EQ(ov_kelvo_app_name, "App");
    EXPECT_EQ(ov_kelvo_app_instance, ".");
    EXPECT_EQ(ov_kelvo_bind_path(), path("binds/_.json"));
}

TEST_F(RegistryTest, WalletFileForIdAcceptsOnlyTheStrictForm)
{
    // Ids made of letters, digits, '-' and '_', up to 64 characters, map into
    // wallets/<id>/wallet.json; anything else gives "".
    EXPECT_EQ(ov_kelvo_wallet_file_for_id("w1700000000000"), path("wallets/w1700000000000/wallet.json"));
    EXPECT_EQ(ov_kelvo_wallet_file_for_id("A-b_9"), path("wallets/A-b_9/wallet.json"));
    const std::string longest(64, 'z');
    EXPECT_EQ(ov_kelvo_wallet_file_for_id(longest), path("wallets/" + longest + "/wallet.json"));
    for (const std::string& id : std::vector<std::string>{"", "..", "../x", "a/b", "a\\b", "C:", "w 1", "w.1",
                                                          std::string(65, 'z'),
                                 std::string("w\0x", 3), std::string("caf\xC3\xA9")})
        EXPECT_EQ(ov_kelvo_wallet_file_for_id(id), "") << id;
    // Checking ids creates no folder.
    EXPECT_FALSE(zt_exists(path("wallets")));
}

TEST_F(RegistryTest, InstanceFolderThatIsNotUtf8StillMakesAValidBindFile)
{
    zt_write(wallets_path(), W1);
    // 0xE9 alone is not valid UTF-8, yet it becomes a single '_' in the stem and the bind file
    // still parses as JSON.
    const std::string folder = "C:\\Programme\\Caf\xE9";  // Windows-1252 e-acute
    ov_kelvo_register_app(folder, "Tovani");
    const std::string text = zt_read(path("binds/c__programme_caf_.json"));
    const json bind = json::parse(text);  // throws on invalid UTF-8
    const std::string instance = bind["instance"].get<std::string>();
    // Only the ASCII prefix is compared in general, since how the last byte reaches UTF-8 depends
    // on the platform.
    EXPECT_EQ(instance.rfind("C:\\Programme\\Caf", 0), 0u);
    EXPECT_EQ(bind["wallet_id"], "w1");
#ifdef _WIN32
    EXPECT_EQ(instance, "C:\\Programme\\Caf\xC3\xA9");  // ANSI to UTF-16 to UTF-8
#endif
}

TEST_F(RegistryTest, NestedSectionsTakeTheByteLockOnceAndReleaseIt)
{
    const std::string lock_path = ov_kelvo_registry_lock_path();
    {
        // The outer section takes byte 0 of wallets.lock, and the inner one nests inside it.
        OvKelvoRegistrySection outer;
        EXPECT_TRUE(outer.may_write());
        {
            OvKelvoRegistrySection inner;
            EXPECT_TRUE(inner.may_write());
        }
        EXPECT_TRUE(outer.may_write());
        OvFileLock other;
        std::string err;
        // A separate lock on the same file fails with a zero wait while the section holds it.
        EXPECT_FALSE(ov_platform_lock_byte0(lock_path, 0, other, err));  // a second open is excluded
    }
    // Once the outer section ends, writing is no longer allowed and the byte can be locked again.
    EXPECT_FALSE(ov_kelvo_registry_may_write());
    OvFileLock other;
    std::string err;
    ASSERT_TRUE(ov_platform_lock_byte0(lock_path, 0, other, err)) << err;
    ov_platform_unlock_byte0(other);
}

// ---- Two processes: zt_lock_holder takes wallets.lock's byte 0 the way Kelvo or a sibling
// app would, in a process of its own.

std::string holder_exe()
{
    // The helper program is looked for in the folder of the running test executable.
    const std::string exe = ov_platform_exe_path();
    const std::string folder = exe.substr(0, exe.find_last_of("/\\") + 1);
#ifdef _WIN32
    return folder + "zt_lock_holder.exe";
#else
    return folder + "zt_lock_holder";
#endif
}

// What another process gets when it tries the registry's byte lock for ms milliseconds.
std::string other_process_tries(int ms)
{
    OvTestChild child;
    // The child prints one line with its result; "not started" and "no answer" mark a child that
    // could not run or said nothing.
    if (!ov_test_child_start(holder_exe(), {ov_kelvo_registry_lock_path(), "try", std::to_string(ms)}, child))
        return "not started";
    std::string line;
    if (!ov_test_child_read_line(child, line)) line = "no answer";
    ov_test_child_wait(child);
    return line;
}

TEST_F(RegistryTest, ByteLockExcludesAnotherProcessBothWays)
{
    {
        OvKelvoRegistrySection section;
        ASSERT_TRUE(section.may_write());
        // While this process holds the lock, the child gets "busy" even after waiting 200 ms, and
        // still does while a nested section exists.
        EXPECT_EQ(other_process_tries(200), "busy");
        OvKelvoRegistrySection nested;
        EXPECT_EQ(other_process_tries(0), "busy");
    }
    // After both sections end, the child gets the lock.
    EXPECT_EQ(other_process_tries(0), "locked");
}

TEST_F(RegistryTest, BoundedWaitGoesOnWithoutWriting)
{
    zt_write(legacy_path(), LEGACY);
    const std::string renamable = R"({"wallets":[{"id":"w1","name":"A"},{"id":"w2"}]})";
    OvTestChild holder;
    // The child reports "locked" once it holds the lock and keeps it until told to release it.
    ASSERT_TRUE(ov_test_child_start(holder_exe(), {ov_kelvo_registry_lock_path(), "hold"}, holder)) << holder_exe();
    std::string line;
    ASSERT_TRUE(ov_test_child_read_line(holder, line));
    ASSERT_EQ(line, "locked");

    ov_kelvo_set_status_hook(zt_status_collect);
    // Registration waits about 300 ms for the lock; the bounds below check that it waited and then
    // gave up.
    ov_kelvo_registry_set_lock_timeout_ms(300);
    const auto start = std::chrono::steady_clock::now();
    ov_kelvo_register_app(INSTANCE, "Tovani");  // would migrate the legacy file with the lock
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::milliseconds(4000));
    // Giving up means no migration: the legacy file stays, no registry is written and a status
    // message names wallets.lock.
    EXPECT_EQ(zt_read(legacy_path()), LEGACY);
    EXPECT_FALSE(zt_exists(wallets_path()));
    {
        std::lock_guard<std::mutex> guard(zt_status_mutex);
        EXPECT_NE(zt_status_seen.find("wallets.lock"), std::string::npos);
    }

    zt_write(wallets_path(), renamable);
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_paymail_alias = "bob";
    }
    // Renaming needs the lock too, so the file keeps its bytes.
    ov_kelvo_name_wallet_after_alias("w1");
    EXPECT_EQ(zt_read(wallets_path()), renamable);
    EXPECT_EQ(ov_kelvo_list_wallets().size(), 2u);  // reading goes on

    // Once the child has released the lock, the same rename goes through.
    ASSERT_TRUE(ov_test_child_write(holder, "release\n"));
    ASSERT_TRUE(ov_test_child_read_line(holder, line));
    EXPECT_EQ(line, "released");
    ov_kelvo_name_wallet_after_alias("w1");
    // The child is expected to exit with status 0 once its input closes.
    ov_test_child_close_input(holder);
    EXPECT_EQ(ov_test_child_wait(holder), 0);
    EXPECT_EQ(wallets_json()["wallets"][0]["name"], "bob");
}

} // namespace
