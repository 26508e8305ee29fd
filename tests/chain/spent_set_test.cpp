/*
 * Tests the spent-outpoint marks kept in ov_kelvo_spent_set and ov_kelvo_spent_stamps and their
 * JSON snapshot on disk. The fixture holds ov_kelvo_state_lock for each test, swaps in a temporary
 * data folder and a hand-set clock, and sets a wallet id. It restores the global wallet fields
 * afterwards. The tests cover how a mark stores both byte orders of a 64-digit txid, merges the
 * file before saving and survives a restart. They also cover the twenty-second grace on unmark,
 * which file contents load, the per-wallet file name, and failed saves reported through the status
 * hook.
 */
#include "chain/spent_set.h"

#include "base/held.h"
#include "base/hooks.h"
#include "support/fake_clock.h"
#include "support/scoped_appdata.h"

#include "support/scratch_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The upper-case tail digits check that marks are stored lower-cased, as kTxidLower.
const std::string kTxid = "00112233445566778899aabbccddeeff0123456789abcdef0123456789ABCDEF";
const std::string kTxidLower = "00112233445566778899aabbccddeeff0123456789abcdef0123456789abcdef";
// kTxidLower with its 32 bytes in reverse order: the other spelling of the same id.
const std::string kReversed = "efcdab8967452301efcdab8967452301ffeeddccbbaa99887766554433221100";
// Clock ticks per second as these tests count them; 20 * kSecond is the edge of the grace period.
const int64_t kSecond = 1'000'000'000;

// Builds the record ov_kelvo_unmark_spent takes; these tests only vary its txid and vout.
OvKelvoUtxo coin(const std::string& txid, int32_t vout)
{
    OvKelvoUtxo c;
    c.txid = txid;
    c.vout = vout;
    c.satoshis = 1000;
    return c;
}

// A held wallet with an empty spent set, a temporary data folder and a hand-set clock.
class SpentSet : public ::testing::Test {
protected:
    // Held for the whole test so the global wallet state is not touched concurrently; the mutex is
    // recursive, so a call under test that locks it again on this thread does not deadlock.
    std::lock_guard<std::recursive_mutex> hold{ov_kelvo_state_lock};
    ScopedAppData appdata;
    FakeClock clock;
    // The three global wallet fields are saved at construction and put back in the destructor,
    // because tests such as FileKey overwrite them.
    std::string old_id = ov_kelvo_wallet_id, old_identity = ov_kelvo_identity_address, old_main = ov_kelvo_main_address;

    SpentSet()
    {
        // A wallet id is set so that saves have a file key; with all three wallet fields empty
        // nothing is saved.
        ov_kelvo_wallet_id = "wallet-7.a";
        ov_kelvo_spent_set.clear();
        ov_kelvo_spent_stamps.clear();
    }
    ~SpentSet() override
    {
        ov_kelvo_wallet_id = old_id;
        ov_kelvo_identity_address = old_identity;
        ov_kelvo_main_address = old_main;
        ov_kelvo_spent_set.clear();
        ov_kelvo_spent_stamps.clear();
    }
    // What a program start sees: no marks in memory until the wallet load reads the file.
    void restart()
    {
        // Both containers are cleared before the load, so only what the file holds comes back and
        // no stamp is restored.
        ov_kelvo_spent_set.clear();
        ov_kelvo_spent_stamps.clear();
        ov_kelvo_load_spent_outpoints();
    }
    std::vector<std::string> file_entries()
    {
        // Entries are sorted so that tests compare contents regardless of the order the save wrote
        // them.
        nlohmann::json doc = nlohmann::json::parse(ov_test_read_file(spent_snapshot_path()));
        std::vector<std::string> v = doc.at("outpoints").get<std::vector<std::string>>();
        std::sort(v.begin(), v.end());
        return v;
    }
};

} // namespace

TEST_F(SpentSet, MarkStoresBothByteOrders)
{
    // A 64-digit id is stored twice, lower-cased and byte-reversed, so a lookup in either order
    // finds it.
    ov_kelvo_mark_spent(kTxid, 2);
    EXPECT_EQ(ov_kelvo_spent_set.size(), 2u);
    EXPECT_TRUE(ov_kelvo_spent_set.count(kTxidLower + ":2"));
    EXPECT_TRUE(ov_kelvo_spent_set.count(kReversed + ":2"));
    EXPECT_TRUE(ov_kelvo_outpoint_spent(kReversed, 2));
    EXPECT_TRUE(ov_kelvo_outpoint_spent(kTxid, 2));
    EXPECT_FALSE(ov_kelvo_outpoint_spent(kTxid, 3));
    ov_kelvo_mark_spent("abc", 1);  // not a 64-character id: one key
    EXPECT_EQ(ov_kelvo_spent_set.size(), 3u);
    // The save writes the entries sorted and without spaces, and no .tmp file is left next to the
    // snapshot afterwards.
    EXPECT_EQ(ov_test_read_file(spent_snapshot_path()),
              "{\"outpoints\":[\"" + kTxidLower + ":2\",\"abc:1\",\"" + kReversed + ":2\"]}");
    EXPECT_FALSE(std::filesystem::exists(spent_snapshot_path() + ".tmp"));
}

TEST_F(SpentSet, MarkAllStoresEveryOutpointInOneSave)
{
    ov_test_write_file(spent_snapshot_path(), "{\"outpoints\":[\"other:1\"]}");
    // Three outpoints give 2 + 2 + 1 = 5 keys; the entry other:1, merged in from the file, makes
    // 6.
    ov_kelvo_mark_spent_all({{kTxid, 0}, {kTxid, 3}, {"abc", 1}});
    EXPECT_EQ(ov_kelvo_spent_set.size(), 6u);  // two orders each, one for "abc", and the file's
    for (int32_t vout : {0, 3}) {
        EXPECT_TRUE(ov_kelvo_outpoint_spent(kReversed, vout));
        EXPECT_TRUE(ov_kelvo_spent_recently(kTxid, vout));
    }
    std::vector<std::string> want = {kTxidLower + ":0", kTxidLower + ":3", "abc:1", "other:1", kReversed + ":0",
                                     kReversed + ":3"};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(file_entries(), want);
}

TEST_F(SpentSet, MarksSurviveARestartInBothOrders)
{
    ov_kelvo_mark_spent(kTxid, 0);
    restart();
    EXPECT_TRUE(ov_kelvo_outpoint_spent(kTxid, 0));
    EXPECT_TRUE(ov_kelvo_outpoint_spent(kReversed, 0));
    EXPECT_FALSE(ov_kelvo_spent_recently(kTxid, 0));  // stamps live in memory only

    // A file that holds only one order still covers the other.
    ov_test_write_file(spent_snapshot_path(), "{\"outpoints\":[\"" + kReversed + ":5\"]}");
    restart();
    EXPECT_TRUE(ov_kelvo_outpoint_spent(kTxid, 5));
    EXPECT_TRUE(ov_kelvo_outpoint_spent(kReversed, 5));
    // The earlier mark on vout 0 is gone because the file was overwritten and restart cleared
    // memory first.
    EXPECT_FALSE(ov_kelvo_outpoint_spent(kTxid, 0));
}

TEST_F(SpentSet, MarkMergesTheFileFirst)
{
    ov_test_write_file(spent_snapshot_path(), "{\"outpoints\":[\"other:1\"]}");
    // The mark reads the existing file into memory before writing, so the entry other:1 already on
    // disk is kept.
    ov_kelvo_mark_spent(kTxid, 0);
    EXPECT_EQ(file_entries(), (std::vector<std::string>{kTxidLower + ":0", kReversed + ":0", "other:1"}));
}

TEST_F(SpentSet, GraceLastsTwentySeconds)
{
    int64_t t0 = FakeClock::now;
    ov_kelvo_mark_spent(kTxid, 1);
    struct Case {
        int64_t after;
        bool recent;
    };
    // The cases are: at the mark, one tick before 20 s, exactly 20 s (already expired, so the
    // bound is exclusive), and a clock moved back one second, which still counts as recent.
    for (Case c : {Case{0, true}, Case{20 * kSecond - 1, true}, Case{20 * kSecond, false}, Case{-kSecond, true}}) {
        SCOPED_TRACE(c.after);
        FakeClock::now = t0 + c.after;
        EXPECT_EQ(ov_kelvo_spent_recently(kTxid, 1), c.recent);
        EXPECT_EQ(ov_kelvo_spent_recently(kReversed, 1), c.recent);
    }
    // Resets the shared clock so that later tests start from the same time.
    FakeClock::now = t0;
}

TEST_F(SpentSet, UnmarkRespectsTheGraceUnlessForced)
{
    int64_t t0 = FakeClock::now;
    ov_kelvo_mark_spent(kTxid, 1);
    FakeClock::now = t0 + 19 * kSecond;
    // At 19 s an unforced unmark leaves the mark in place; the reversed spelling names the same
    // outpoint.
    ov_kelvo_unmark_spent({coin(kReversed, 1)}, false);
    EXPECT_TRUE(ov_kelvo_outpoint_spent(kTxid, 1));
    // Forcing removes both orders from memory and rewrites the file with no entries.
    ov_kelvo_unmark_spent({coin(kReversed, 1)}, true);
    EXPECT_FALSE(ov_kelvo_outpoint_spent(kTxid, 1));
    EXPECT_TRUE(ov_kelvo_spent_set.empty());
    EXPECT_TRUE(file_entries().empty());

    ov_kelvo_mark_spent(kTxid, 2);
    // Past 20 s the grace is over, so an unforced unmark removes both the mark and its stamp.
    FakeClock::now += 20 * kSecond;
    ov_kelvo_unmark_spent({coin(kTxid, 2)}, false);
    EXPECT_FALSE(ov_kelvo_outpoint_spent(kTxid, 2));
    EXPECT_TRUE(ov_kelvo_spent_stamps.empty());
    // The removal was saved, so a restart does not bring the mark back.
    restart();
    EXPECT_FALSE(ov_kelvo_outpoint_spent(kTxid, 2));
}

TEST_F(SpentSet, UnmarkWithoutChangeDoesNotRewrite)
{
    ov_kelvo_mark_spent(kTxid, 1);
    // A file the unmark would replace if it saved: same entries, other spelling.
    std::string marker = "{ \"outpoints\" : [\"" + kTxidLower + ":1\", \"" + kReversed + ":1\"], \"kept\": true }";
    ov_test_write_file(spent_snapshot_path(), marker);
    // Neither outpoint is marked, so nothing changes and the file is left byte for byte as
    // written.
    ov_kelvo_unmark_spent({coin(kTxid, 9), coin(std::string(64, '0'), 1)}, true);
    ov_kelvo_unmark_spent({coin(kTxid, 1)}, false);  // within the grace: nothing leaves
    // An empty list also leaves the file untouched.
    ov_kelvo_unmark_spent({}, true);
    EXPECT_EQ(ov_test_read_file(spent_snapshot_path()), marker);
    EXPECT_TRUE(ov_kelvo_outpoint_spent(kTxid, 1));
}

TEST_F(SpentSet, EmptyUnmarkLoadsNothing)
{
    ov_test_write_file(spent_snapshot_path(), "{\"outpoints\":[\"x:1\"]}");
    // An empty list returns before reading the file, so x:1 never enters memory; a non-empty list
    // merges the file first, even when its coin was never marked.
    ov_kelvo_unmark_spent({}, true);
    EXPECT_FALSE(ov_kelvo_spent_set.count("x:1"));
    ov_kelvo_unmark_spent({coin("y", 1)}, true);
    EXPECT_TRUE(ov_kelvo_spent_set.count("x:1"));
}

TEST_F(SpentSet, LoadTakesOnlyNonEmptyStrings)
{
    struct Case {
        std::string file;
        std::vector<std::string> loaded;
    };
    // Only the object form with an outpoints array loads, and non-string or empty entries inside
    // it are skipped; a top-level array, a non-array value, unbalanced JSON, an empty file or
    // trailing text load nothing.
    std::vector<Case> cases = {
        {R"({"outpoints":["a:1",2,null,"",{"b":1},"c:3"]})", {"a:1", "c:3"}},
        {R"(["a:1"])", {}},
        {R"({"outpoints":"a:1"})", {}},
        {R"({"outpoints":["a:1"])", {}},
        {"", {}},
        {R"({"outpoints":["a:1"]} trailing)", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ov_test_write_file(spent_snapshot_path(), c.file);
        ov_kelvo_spent_set.clear();
        ov_kelvo_load_spent_outpoints();
        std::vector<std::string> got(ov_kelvo_spent_set.begin(), ov_kelvo_spent_set.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.loaded);
    }
}

TEST_F(SpentSet, FileKey)
{
    struct Case {
        const char* name;
        std::string id, identity, main, key;
    };
    // The key falls back from wallet id to identity address to main address to the word wallet.
    // Characters such as '-', '.' and each non-ASCII byte become '_', and the key is cut to 80
    // characters.
    std::vector<Case> cases = {
        {"wallet id", "wallet-7.a", "1Ident", "1Main", "wallet_7_a"},
        {"identity address", "", "1Ident", "1Main", "1Ident"},
        {"main address", "", "", "1Main", "1Main"},
        {"nothing held", "", "", "", "wallet"},
        {"100 characters", std::string(100, 'k'), "", "", std::string(80, 'k')},
        {"non-ASCII bytes", "caf\xc3\xa9", "", "", "caf__"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ov_kelvo_wallet_id = c.id;
        ov_kelvo_identity_address = c.identity;
        ov_kelvo_main_address = c.main;
        EXPECT_EQ(ov_kelvo_wallet_file_key(), c.key);
    }
}

TEST_F(SpentSet, NothingIsSavedWithoutAWallet)
{
    ov_kelvo_wallet_id.clear();
    ov_kelvo_identity_address.clear();
    ov_kelvo_main_address.clear();
    // With no wallet field set, the mark still holds in memory but no file is written.
    ov_kelvo_mark_spent(kTxid, 0);
    EXPECT_TRUE(ov_kelvo_outpoint_spent(kTxid, 0));
    EXPECT_FALSE(std::filesystem::exists(spent_snapshot_path()));
}

TEST_F(SpentSet, EachWalletHasItsOwnFile)
{
    ov_kelvo_mark_spent(kTxid, 0);
    // Changing the id points spent_snapshot_path at another file, so the reload finds none of the
    // first wallet's marks.
    ov_kelvo_wallet_id = "second";
    ov_kelvo_spent_set.clear();
    ov_kelvo_load_spent_outpoints();
    EXPECT_FALSE(ov_kelvo_outpoint_spent(kTxid, 0));
    // The snapshot lives in the ord_snap folder, named by the file key followed by _spent.json.
    EXPECT_NE(spent_snapshot_path().find("/ord_snap/second_spent.json"), std::string::npos);
}

namespace {

// Collects every status message so that the test can count and inspect them.
std::vector<std::string> status_lines;
void collect_status(const std::string& text) { status_lines.push_back(text); }

} // namespace

// A save that fails leaves the old file, which a restart would read back: the user is told.
TEST_F(SpentSet, FailedSaveIsReportedOnTheStatusHook)
{
    ov_kelvo_mark_spent(kTxid, 0);
    const std::string saved = ov_test_read_file(spent_snapshot_path());
    struct Fault {
        const char* name;
        std::string folder;  // a folder standing where the save writes
        // Whether the old snapshot is written back before the fault, so the test can check that it
        // survives unchanged.
        bool file_kept;
    };
    const std::vector<Fault> faults = {
        {"the temporary file cannot be made", spent_snapshot_path() + ".tmp", true},
        {"the file cannot be replaced", spent_snapshot_path(), false},  // the load before it reads a folder
    };
    status_lines.clear();
    ov_kelvo_set_status_hook(collect_status);
    for (const Fault& f : faults) {
        SCOPED_TRACE(f.name);
        status_lines.clear();
        // Each fault starts from a removed snapshot, which is restored only for faults that expect
        // it kept.
        std::filesystem::remove(spent_snapshot_path());
        if (f.file_kept) ov_test_write_file(spent_snapshot_path(), saved);
        // A non-empty folder at that path cannot be replaced by a file, which forces the chosen
        // step of the save to fail.
        std::filesystem::create_directories(f.folder + "/in_the_way");

        ov_kelvo_mark_spent(kTxid, 7);
        ASSERT_EQ(status_lines.size(), 1u);
        // The message starts with the fixed prefix, does not nest a second "error: " inside its
        // parentheses, and ends with a newline.
        EXPECT_EQ(status_lines[0].rfind("error: the spent coins of this wallet could not be saved (", 0), 0u)
            << status_lines[0];
        EXPECT_EQ(status_lines[0].find("(error: "), std::string::npos) << status_lines[0];
        EXPECT_EQ(status_lines[0].back(), '\n');
        EXPECT_TRUE(ov_kelvo_outpoint_spent(kTxid, 7));  // the mark holds for this run
        if (f.file_kept) {
            EXPECT_EQ(ov_test_read_file(spent_snapshot_path()), saved);
        }
        // Removing the folder clears the path for the next fault and for the final save.
        std::filesystem::remove_all(f.folder);
    }
    // With the way clear the next save writes everything and says nothing.
    status_lines.clear();
    ov_kelvo_mark_spent(kTxid, 8);
    EXPECT_TRUE(status_lines.empty());
    // Both 7 and 8 come back after the restart, so the final save also wrote the mark whose
    // earlier saves failed.
    restart();
    EXPECT_TRUE(ov_kelvo_outpoint_spent(kTxid, 7));
    EXPECT_TRUE(ov_kelvo_outpoint_spent(kReversed, 8));
    ov_kelvo_set_status_hook(nullptr);
}
