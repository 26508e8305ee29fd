/*
 * Exercises the platform layer's portable functions: environment variables, recursive folder
 * creation, sealing and opening secret bytes, a byte-0 lock shared between processes, atomic file
 * replacement, finding the running program and windows, and telling a terminal from a file. The
 * lock tests drive a separate helper program built next to this test executable. They talk to it
 * line by line: it answers "locked", "busy" or "released", and it exits when its input is closed.
 * The protection tests on POSIX point XDG_CONFIG_HOME at a scratch folder, so each test creates
 * its own key file there. Every test that changes a variable first takes an OvEnvRestore for it.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_dir.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Copies each char into one byte using the string's length rather than a terminator, so embedded
// NUL bytes are kept.
std::vector<uint8_t> bytes_of(const std::string& s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

// True when needle occurs as one contiguous run inside hay. An empty needle counts as found unless
// hay is also empty, because std::search then returns hay.begin().
bool contains(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// Filesystem errors land in ec and yield false, so a path that cannot be checked reads the same as
// a missing one.
bool path_exists(const std::string& p)
{
    std::error_code ec;
    return fs::exists(fs::u8path(p), ec);
}

// As with path_exists, any error is reported as false rather than thrown.
bool is_folder(const std::string& p)
{
    std::error_code ec;
    return fs::is_directory(fs::u8path(p), ec);
}

// Keeps everything up to and including the last slash or backslash. For example,
// /build/tests/zt_platform_tests gives /build/tests/. A path with no separator gives an empty
// string, so the helper is then named without a folder.
std::string exe_folder()
{
    std::string exe = ov_platform_exe_path();
    size_t cut = exe.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : exe.substr(0, cut + 1);
}

// The lock helper is looked up in the same folder as this test program, with .exe added only on
// Windows.
std::string holder_exe()
{
#ifdef _WIN32
    return exe_folder() + "zt_lock_holder.exe";
#else
    return exe_folder() + "zt_lock_holder";
#endif
}

// Starts the holder and waits until it reports that it holds the lock.
void start_holder(const std::string& lock_path, OvTestChild& child)
{
    // The helper's path is streamed into the failure message, so a missing build of it is easy to
    // spot.
    ASSERT_TRUE(ov_test_child_start(holder_exe(), {lock_path, "hold"}, child)) << holder_exe();
    std::string line;
    ASSERT_TRUE(ov_test_child_read_line(child, line));
    // A fatal assertion in a void helper returns only from this helper; the calling test records
    // the failure and keeps running.
    ASSERT_EQ(line, "locked");
}

// What a second process sees when it tries the lock for the given time.
std::string other_process_try(const std::string& lock_path, int ms)
{
    OvTestChild child;
    // Outcomes come back as strings so tests can compare them directly. "not started" and "no
    // answer" mark a helper that did not launch or that exited without printing a line.
    if (!ov_test_child_start(holder_exe(), {lock_path, "try", std::to_string(ms)}, child)) return "not started";
    std::string line;
    if (!ov_test_child_read_line(child, line)) line = "no answer";
    // Waits for the helper to exit, so it neither holds nor tries the lock once the caller
    // continues.
    ov_test_child_wait(child);
    return line;
}

} // namespace

// ---- environment and folders ----

TEST(PlatformEnv, ReadsSetEmptyAndUnsetVariables)
{
    const char* name = "ZT_PLATFORM_TEST_VARIABLE";
    OvEnvRestore restore(name);
    std::string value;

    // A value with a backslash, a space and a trailing separator must come back byte for byte.
    ASSERT_TRUE(ov_platform_setenv(name, "C:\\Users\\a b\\"));
    ASSERT_TRUE(ov_platform_getenv(name, value));
    EXPECT_EQ(value, "C:\\Users\\a b\\");

    ASSERT_TRUE(ov_platform_setenv(name, ""));
    // Preset to a non-empty value to prove that getenv overwrites the output with the empty value
    // instead of leaving it untouched.
    value = "stale";
    ASSERT_TRUE(ov_platform_getenv(name, value));
    EXPECT_EQ(value, "");

    // Passing nullptr removes the variable. getenv then reports false, which tells an unset
    // variable apart from one set to empty.
    ASSERT_TRUE(ov_platform_setenv(name, nullptr));
    EXPECT_FALSE(ov_platform_getenv(name, value));
}

TEST(PlatformEnv, ReadsLongValues)
{
    const char* name = "ZT_PLATFORM_TEST_LONG";
    OvEnvRestore restore(name);
    // 5000 characters checks that long values are returned whole and not cut short.
    std::string long_value(5000, 'x');
    ASSERT_TRUE(ov_platform_setenv(name, long_value.c_str()));
    std::string value;
    ASSERT_TRUE(ov_platform_getenv(name, value));
    EXPECT_EQ(value, long_value);
}

TEST(PlatformDirs, CreatesMissingParentsAndNeverThrows)
{
    OvScratchDir dir;
    ASSERT_FALSE(dir.path.empty());
    // Paths are built with the platform's own separator, so the same cases run on Windows and
    // POSIX.
    char sep = ov_platform_sep();
    std::string nested = dir.join(std::string("a") + sep + "b" + sep + "c");
    std::string file = dir.join("plain.txt");
    ASSERT_TRUE(ov_test_write_file(file, "x"));

    struct Case {
        std::string path;
        bool ok;
    };
    // The cases run in order: the second entry only means "already there" because the first entry
    // has just created nested. The empty path must be refused.
    std::vector<Case> cases = {
        {nested, true},                                   // three missing levels
        {nested, true},                                   // already there
        {dir.join(std::string("d") + sep + sep + "e"), true}, // doubled separator
        {dir.join(std::string("f") + sep), true},         // trailing separator
        {file, false},                                    // a file is in the way
        {file + sep + "under", false},                    // below a file
        {"", false},
    };
    for (const Case& c : cases) {
        bool ok = true;
        // ok starts true, so if a call throws, EXPECT_NO_THROW reports it and ok keeps a defined
        // value for the check below.
        EXPECT_NO_THROW(ok = ov_platform_create_dirs(c.path)) << c.path;
        EXPECT_EQ(ok, c.ok) << c.path;
    }
    // Confirms the nested folder really exists on disk, not just that the calls reported success.
    EXPECT_TRUE(is_folder(nested));
}

// ---- data protection ----

class PlatformProtect : public ::testing::Test {
protected:
    // The scratch folder that serves as the configuration folder; an empty path means it could not
    // be made.
    OvScratchDir config;
    // Declared after config, so it is destroyed before the scratch folder, because members are
    // destroyed in reverse order.
    OvEnvRestore xdg{"XDG_CONFIG_HOME"};
    void SetUp() override
    {
        ASSERT_FALSE(config.path.empty());
        // The POSIX stand-in keeps its key under the configuration folder: use a private one.
        ov_platform_setenv("XDG_CONFIG_HOME", config.path.c_str());
    }
    // Uses EXPECT rather than ASSERT, so a failed seal still returns and the caller goes on with
    // whatever sealed holds, possibly nothing.
    std::vector<uint8_t> seal(const std::string& text)
    {
        std::vector<uint8_t> sealed;
        std::string err;
        EXPECT_TRUE(ov_platform_protect(bytes_of(text), "Zelmar Tovani wallet", sealed, err)) << err;
        return sealed;
    }
};

TEST_F(PlatformProtect, RoundTripsAndHidesThePlainText)
{
    std::string big;
    // About 20000 pieces of roughly 24 bytes each, near half a megabyte, to cover large inputs.
    for (int i = 0; i < 20000; ++i) big += "abandon ability able " + std::to_string(i % 97) + " ";
    // The inputs are empty, one byte, a word phrase, eight bytes with embedded NULs (kept by the
    // length-taking constructor) and the large text.
    std::vector<std::string> plains = {"", "x", "legal winner thank year wave sausage worth useful legal winner thank yellow",
                                       std::string("\0\1\2\3\0\0\0\0", 8), big};
    for (const std::string& text : plains) {
        std::vector<uint8_t> plain = bytes_of(text);
        std::vector<uint8_t> sealed = seal(text);
        // Sealed output is longer than its input in every case, so even the empty input seals to
        // non-empty bytes.
        EXPECT_GT(sealed.size(), plain.size());
        // Inputs shorter than 8 bytes skip the leak check, since a short match in random-looking
        // output would prove nothing.
        if (plain.size() >= 8) {
            EXPECT_FALSE(contains(sealed, plain)) << "plain text visible in the sealed bytes";
            // Nor any 16-byte run of it.
            std::vector<uint8_t> piece(plain.begin(), plain.begin() + std::min<size_t>(16, plain.size()));
            EXPECT_FALSE(contains(sealed, piece));
        }
        std::vector<uint8_t> opened;
        std::string err;
        ASSERT_TRUE(ov_platform_unprotect(sealed, opened, err)) << err;
        EXPECT_EQ(opened, plain);
    }
}

TEST_F(PlatformProtect, SealingTwiceGivesDifferentBytes)
{
    EXPECT_NE(seal("same words"), seal("same words"));
}

TEST_F(PlatformProtect, NonAsciiDescriptionIsAccepted)
{
    std::vector<uint8_t> sealed, opened;
    std::string err;
    // The description is given as UTF-8 with non-ASCII bytes; only that sealing accepts it and the
    // round trip succeeds is checked.
    ASSERT_TRUE(ov_platform_protect(bytes_of("k"), "Tovani \xc3\xa4\xe2\x82\xac", sealed, err)) << err;
    ASSERT_TRUE(ov_platform_unprotect(sealed, opened, err)) << err;
    EXPECT_EQ(opened, bytes_of("k"));
}

TEST_F(PlatformProtect, RefusesEveryAlteredByte)
{
    std::vector<uint8_t> sealed = seal("correct horse battery staple");
    // first is the index of the first byte to flip. It stays 0 on POSIX, so every byte of the blob
    // is tried there.
    size_t first = 0;
#ifdef _WIN32
    // Windows signs the whole blob, but wine's stand-in signs only its tail (key salt, data,
    // signature) and ignores the header fields; alter what both refuse.
    first = sealed.size() > 72 ? sealed.size() - 72 : 0;
#endif
    for (size_t i = first; i < sealed.size(); ++i) {
        std::vector<uint8_t> bad = sealed;
        // Flipping the lowest bit alters exactly one byte per iteration, one position at a time.
        bad[i] ^= 0x01;
        // opened starts non-empty to prove that a refused open clears the output instead of
        // leaving stale content.
        std::vector<uint8_t> opened = {1, 2, 3};
        std::string err;
        EXPECT_FALSE(ov_platform_unprotect(bad, opened, err)) << "byte " << i;
        EXPECT_TRUE(opened.empty()) << "byte " << i;
        EXPECT_FALSE(err.empty());
    }
}

TEST_F(PlatformProtect, RefusesTruncatedAndForeignBytes)
{
    std::vector<uint8_t> sealed = seal("correct horse battery staple");
    // Every prefix is tried, from empty up to one byte short of the full blob, and each must be
    // refused.
    for (size_t n = 0; n < sealed.size(); ++n) {
        std::vector<uint8_t> cut(sealed.begin(), sealed.begin() + static_cast<std::ptrdiff_t>(n));
        std::vector<uint8_t> opened;
        std::string err;
        EXPECT_FALSE(ov_platform_unprotect(cut, opened, err)) << "length " << n;
    }
    std::vector<uint8_t> opened;
    std::string err;
    // Bytes that were never sealed are refused as well.
    EXPECT_FALSE(ov_platform_unprotect(bytes_of("{\"mnemonic\":\"plain json\"}"), opened, err));
#ifndef _WIN32
    std::vector<uint8_t> longer = sealed;  // wine's stand-in ignores bytes after its blob
    // A single extra zero after a valid blob must also be refused, so trailing data is not
    // ignored.
    longer.push_back(0);
    EXPECT_FALSE(ov_platform_unprotect(longer, opened, err));
#endif
}

#ifndef _WIN32
namespace {

// Where the POSIX implementation is expected to keep its key, below the configuration folder.
std::string key_path(const std::string& config)
{
    return config + "/zelmar-tovani/protect.key";
}

// Returns the permission bits including setuid, setgid and sticky. It returns 0 when stat fails,
// so a missing file fails any comparison with a real mode.
mode_t mode_of(const std::string& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

} // namespace

TEST_F(PlatformProtect, KeyFileIsPrivateAndThirtyTwoBytes)
{
    // The first seal creates the key file when none exists yet.
    seal("anything");
    std::string key = key_path(config.path);
    EXPECT_EQ(ov_test_read_file(key).size(), 32u);
    EXPECT_EQ(mode_of(key), 0600u);
    // The folder holding the key must be owner-only as well.
    EXPECT_EQ(mode_of(config.path + "/zelmar-tovani"), 0700u);
    // The key itself never sits in the sealed bytes.
    EXPECT_FALSE(contains(seal("anything"), bytes_of(ov_test_read_file(key))));
}

TEST_F(PlatformProtect, RefusesKeyFilesOthersCanReadOrOfWrongSize)
{
    struct Case {
        const char* what;
        mode_t mode;
        bool rewrite;         // replace the key's bytes by content
        std::string content;
    };
    std::vector<Case> cases = {
        {"group readable", 0640, false, ""},
        {"world readable", 0604, false, ""},
        {"group writable", 0620, false, ""},
        {"31 bytes", 0600, true, std::string(31, 'k')},
        {"33 bytes", 0600, true, std::string(33, 'k')},
        {"empty", 0600, true, ""},
    };
    for (const Case& c : cases) {
        // Each case gets its own configuration folder, so a key damaged by one case cannot affect
        // the next.
        OvScratchDir own;
        ov_platform_setenv("XDG_CONFIG_HOME", own.path.c_str());
        // Sealing first with a good key creates the key file to alter and a blob to try opening
        // afterwards.
        std::vector<uint8_t> sealed = seal("words");
        std::string key = key_path(own.path);
        if (c.rewrite) {
            ASSERT_TRUE(ov_test_write_file(key, c.content));
        }
        // chmod runs after any rewrite, so the mode under test is the file's final mode.
        ASSERT_EQ(::chmod(key.c_str(), c.mode), 0);
        std::vector<uint8_t> out, opened;
        std::string err;
        // Sealing must refuse a key that others can read or write, or that is not exactly 32
        // bytes, and it must say why in err. Opening the earlier blob must be refused too.
        EXPECT_FALSE(ov_platform_protect(bytes_of("more"), "d", out, err)) << c.what;
        EXPECT_FALSE(err.empty()) << c.what;
        EXPECT_FALSE(ov_platform_unprotect(sealed, opened, err)) << c.what;
    }
}

TEST_F(PlatformProtect, RefusesASymlinkedKeyFile)
{
    seal("first");
    std::string key = key_path(config.path);
    std::string elsewhere = config.join("moved.key");
    ASSERT_EQ(::rename(key.c_str(), elsewhere.c_str()), 0);
    // The key is moved away and linked back under its old name. Its bytes and mode stay valid, so
    // only the link itself can cause the refusal.
    ASSERT_EQ(::symlink(elsewhere.c_str(), key.c_str()), 0);
    std::vector<uint8_t> out;
    std::string err;
    EXPECT_FALSE(ov_platform_protect(bytes_of("x"), "d", out, err));
}

TEST_F(PlatformProtect, AnotherUsersKeyDoesNotOpen)
{
    std::vector<uint8_t> sealed = seal("their words");
    OvScratchDir other;
    ov_platform_setenv("XDG_CONFIG_HOME", other.path.c_str());
    // Sealing under the new folder creates a second key, which must not open the blob sealed with
    // the first.
    seal("makes the second key");
    std::vector<uint8_t> opened;
    std::string err;
    EXPECT_FALSE(ov_platform_unprotect(sealed, opened, err));
    // A failed open leaves the output empty.
    EXPECT_TRUE(opened.empty());
}

TEST_F(PlatformProtect, OpeningNeverCreatesAKey)
{
    std::vector<uint8_t> sealed = seal("words");
    OvScratchDir fresh;
    ov_platform_setenv("XDG_CONFIG_HOME", fresh.path.c_str());
    std::vector<uint8_t> opened;
    std::string err;
    EXPECT_FALSE(ov_platform_unprotect(sealed, opened, err));
    // Opening with no key present fails and does not create a key file.
    EXPECT_FALSE(path_exists(key_path(fresh.path)));
}

TEST_F(PlatformProtect, FallsBackToHomeWhenTheConfigFolderIsNotAbsolute)
{
    OvEnvRestore home("HOME");
    ov_platform_setenv("HOME", config.path.c_str());
    // Three settings of XDG_CONFIG_HOME: unset, empty and relative. In each case the key must land
    // under HOME/.config instead.
    for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/config"}) {
        ov_platform_setenv("XDG_CONFIG_HOME", xdg);
        seal("words");
        EXPECT_TRUE(path_exists(config.path + "/.config/zelmar-tovani/protect.key")) << (xdg ? xdg : "(unset)");
    }
}

TEST_F(PlatformProtect, ThreadsRacingForTheFirstKeyAgreeOnOne)
{
    const int n = 8;
    // Each thread writes only its own slot, and join orders those writes before the reads below.
    std::vector<std::vector<uint8_t>> sealed(n);
    // int rather than bool, because std::vector<bool> packs its values into shared bits, and
    // concurrent writes to neighbouring bits would race.
    std::vector<int> ok(n, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            std::string err;
            ok[i] = ov_platform_protect(bytes_of("race " + std::to_string(i)), "d", sealed[i], err);
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(ok[i]) << i;
        std::vector<uint8_t> opened;
        std::string err;
        // Every blob opens with the single key file that remains, which shows all threads ended up
        // sealing with the same key.
        EXPECT_TRUE(ov_platform_unprotect(sealed[i], opened, err)) << i << " " << err;
    }
    // No temporary key files are left behind.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(config.path + "/zelmar-tovani")) {
        (void)entry;
        ++files;
    }
    // Exactly one entry is expected in the folder: the key itself.
    EXPECT_EQ(files, 1u);
}
#endif

// ---- the byte-0 lock ----

TEST(PlatformLock, ExcludesAnotherProcessWithABoundedWait)
{
    OvScratchDir dir;
    std::string path = dir.join("wallets.lock");
    OvTestChild holder;
    start_holder(path, holder);

    OvFileLock mine;
    std::string err;
    auto t0 = std::chrono::steady_clock::now();
    // The helper holds the lock, so a 150 ms try must give up with an error and leave handle at
    // -1.
    EXPECT_FALSE(ov_platform_lock_byte0(path, 150, mine, err));
    auto waited = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(mine.handle, -1);
    EXPECT_FALSE(err.empty());
    // The wait must last at least the timeout. The 10 s upper bound catches a wait that ignores
    // the timeout.
    EXPECT_GE(waited, std::chrono::milliseconds(150));
    EXPECT_LT(waited, std::chrono::seconds(10));

    // Asks the helper to let go and waits for its "released" line before retrying, so the 5000 ms
    // timeout is only a safety margin.
    ASSERT_TRUE(ov_test_child_write(holder, "release\n"));
    std::string line;
    ASSERT_TRUE(ov_test_child_read_line(holder, line));
    EXPECT_EQ(line, "released");
    ASSERT_TRUE(ov_platform_lock_byte0(path, 5000, mine, err)) << err;

    // Now the other way round: a second process is kept out while we hold it.
    EXPECT_EQ(other_process_try(path, 100), "busy");
    // Unlocking resets handle to -1.
    ov_platform_unlock_byte0(mine);
    EXPECT_EQ(mine.handle, -1);
    // Once released, another process gets the lock at once, with no wait.
    EXPECT_EQ(other_process_try(path, 0), "locked");

    // Closing the helper's input makes it exit, and exit code 0 shows it ran without error.
    ov_test_child_close_input(holder);
    EXPECT_EQ(ov_test_child_wait(holder), 0);
}

TEST(PlatformLock, AWaiterGetsTheLockWhenTheHolderLetsGo)
{
    OvScratchDir dir;
    std::string path = dir.join("wallets.lock");
    // Runs once with a 20 s timeout and once with -1, which this test expects to wait with no
    // limit.
    for (int timeout : {20000, -1}) {
        OvTestChild holder;
        start_holder(path, holder);
        std::atomic<bool> got{false};
        // The waiter may start before or after "release" is sent; either way it must end up
        // holding the lock.
        std::thread waiter([&] {
            OvFileLock lock;
            std::string err;
            got = ov_platform_lock_byte0(path, timeout, lock, err);
            ov_platform_unlock_byte0(lock);
        });
        ASSERT_TRUE(ov_test_child_write(holder, "release\n"));
        waiter.join();
        EXPECT_TRUE(got) << "timeout " << timeout;
        ov_test_child_close_input(holder);
        EXPECT_EQ(ov_test_child_wait(holder), 0);
    }
}

TEST(PlatformLock, EndsWithTheHoldingProcess)
{
    OvScratchDir dir;
    std::string path = dir.join("wallets.lock");
    OvTestChild holder;
    start_holder(path, holder);
    ov_test_child_close_input(holder);  // the holder exits without unlocking
    EXPECT_EQ(ov_test_child_wait(holder), 0);
    OvFileLock mine;
    std::string err;
    // The lock does not outlive the process that held it, so the lock is free again once the
    // helper has exited.
    EXPECT_TRUE(ov_platform_lock_byte0(path, 5000, mine, err)) << err;
    ov_platform_unlock_byte0(mine);
}

TEST(PlatformLock, SurvivesAnotherHandleOfTheFileClosing)
{
    OvScratchDir dir;
    std::string path = dir.join("wallets.lock");
    OvFileLock mine;
    std::string err;
    ASSERT_TRUE(ov_platform_lock_byte0(path, 0, mine, err)) << err;
    {
        std::ifstream other(path, std::ios::binary);  // opened and closed elsewhere in the process
        ASSERT_TRUE(other.is_open());
    }
    // With POSIX fcntl record locks, closing any descriptor of the file in a process drops that
    // process's locks on it. This check fails if the byte-0 lock behaves that way.
    EXPECT_EQ(other_process_try(path, 0), "busy");
    ov_platform_unlock_byte0(mine);
}

TEST(PlatformLock, TwoOpensInOneProcessExcludeEachOther)
{
    OvScratchDir dir;
    std::string path = dir.join("wallets.lock");
    OvFileLock a, b;
    std::string err;
    ASSERT_TRUE(ov_platform_lock_byte0(path, 0, a, err)) << err;
    // A second lock in the same process is refused too, so the lock excludes other handles within
    // one process and not only other processes.
    EXPECT_FALSE(ov_platform_lock_byte0(path, 0, b, err));
    EXPECT_EQ(b.handle, -1);
    ov_platform_unlock_byte0(a);
    EXPECT_TRUE(ov_platform_lock_byte0(path, 0, b, err)) << err;
    ov_platform_unlock_byte0(b);
    // Releasing twice, or releasing a lock that was never taken, must be harmless.
    ov_platform_unlock_byte0(b);  // a second release is harmless
    OvFileLock never;
    ov_platform_unlock_byte0(never);
    // Unlocking leaves the lock file itself in place.
    EXPECT_TRUE(path_exists(path));
}

TEST(PlatformLock, FailsInAMissingFolder)
{
    OvScratchDir dir;
    char sep = ov_platform_sep();
    OvFileLock lock;
    std::string err;
    // The lock does not create missing parent folders; it fails with an error and handle -1.
    EXPECT_FALSE(ov_platform_lock_byte0(dir.join(std::string("none") + sep + "wallets.lock"), 0, lock, err));
    EXPECT_EQ(lock.handle, -1);
    EXPECT_FALSE(err.empty());
}

// ---- atomic replace ----

TEST(PlatformAtomic, WritesAndWhollyReplacesTheFile)
{
    OvScratchDir dir;
    std::string path = dir.join("wallets.json");
    struct Step {
        std::string bytes;
    };
    // The steps run in order over the same path: a first write, a shorter one, an empty one and
    // 70000 bytes. Each must fully replace the previous content.
    std::vector<Step> steps = {{"{\"wallets\": [\"one\", \"two\", \"three\"]}"}, {"{}"}, {""}, {std::string(70000, 'z')}};
    for (const Step& s : steps) {
        std::string err;
        ASSERT_TRUE(ov_platform_write_file_atomic(path, s.bytes, err)) << err;
        EXPECT_EQ(ov_test_read_file(path), s.bytes);
        // The temporary file is named path plus .tmp and must be gone after every successful
        // write.
        EXPECT_FALSE(path_exists(path + ".tmp"));
    }
}

TEST(PlatformAtomic, OverwritesAStaleTemporaryFile)
{
    OvScratchDir dir;
    std::string path = dir.join("wallets.json");
    // The stale temporary is longer than the new text, which checks that it is truncated rather
    // than partly overwritten.
    ASSERT_TRUE(ov_test_write_file(path + ".tmp", "left over from a crash, longer than the new text"));
    std::string err;
    ASSERT_TRUE(ov_platform_write_file_atomic(path, "new", err)) << err;
    EXPECT_EQ(ov_test_read_file(path), "new");
    EXPECT_FALSE(path_exists(path + ".tmp"));
}

TEST(PlatformAtomic, AFailedReplaceKeepsTheOldAndRemovesTheTemporary)
{
    OvScratchDir dir;
    // A folder with content where the file should go makes the replace step fail.
    std::string path = dir.join("wallets.json");
    // Creates a folder where the target file should be.
    ASSERT_TRUE(ov_platform_create_dirs(path));
    std::string inner = path + ov_platform_sep() + "keep.txt";
    ASSERT_TRUE(ov_test_write_file(inner, "old"));
    std::string err;
    EXPECT_FALSE(ov_platform_write_file_atomic(path, "new", err));
    EXPECT_FALSE(err.empty());
    // The folder's content is untouched and no temporary file is left behind.
    EXPECT_EQ(ov_test_read_file(inner), "old");
    EXPECT_FALSE(path_exists(path + ".tmp"));
}

TEST(PlatformAtomic, AFailedTemporaryKeepsTheOldAndWhatItDidNotCreate)
{
    OvScratchDir dir;
    std::string path = dir.join("wallets.json");
    ASSERT_TRUE(ov_test_write_file(path, "old"));
    ASSERT_TRUE(ov_platform_create_dirs(path + ".tmp"));  // the temporary name is taken by a folder
    std::string err;
    EXPECT_FALSE(ov_platform_write_file_atomic(path, "new", err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(ov_test_read_file(path), "old");
    // The folder that blocked the temporary name was not created by the write, so it remains.
    EXPECT_TRUE(is_folder(path + ".tmp"));
}

#ifdef _WIN32
TEST(PlatformAtomic, ATargetHeldOpenByAnotherProgramStaysIntact)
{
    OvScratchDir dir;
    std::string path = dir.join("wallets.json");
    ASSERT_TRUE(ov_test_write_file(path, "old"));
    // Another program holds the file open without FILE_SHARE_DELETE, so it cannot be replaced.
    HANDLE held = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    std::string err;
    EXPECT_FALSE(ov_platform_write_file_atomic(path, "new", err));
    // The handle is closed only after the call, so the target is held open during the whole
    // replace attempt.
    CloseHandle(held);
    EXPECT_EQ(ov_test_read_file(path), "old");
    EXPECT_FALSE(path_exists(path + ".tmp"));
}
#endif

TEST(PlatformAtomic, ReplaceMovesTheNewFileOverTheOld)
{
    OvScratchDir dir;
    std::string from = dir.join("wallets.json.tmp"), to = dir.join("wallets.json");
    ASSERT_TRUE(ov_test_write_file(to, "old"));
    std::string err;
    EXPECT_FALSE(ov_platform_replace_file(from, to, err));  // nothing to move yet
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(ov_test_read_file(to), "old");
    ASSERT_TRUE(ov_test_write_file(from, "new"));
    ASSERT_TRUE(ov_platform_replace_file(from, to, err)) << err;
    EXPECT_EQ(ov_test_read_file(to), "new");
    // After a successful move, the source name no longer exists.
    EXPECT_FALSE(path_exists(from));
}

// ---- program, windows, console ----

TEST(PlatformProgram, KnowsItsOwnPath)
{
    std::string exe = ov_platform_exe_path();
    ASSERT_FALSE(exe.empty());
    std::error_code ec;
    EXPECT_TRUE(fs::is_regular_file(fs::u8path(exe), ec)) << exe;
    std::string name = exe.substr(exe.find_last_of("/\\") + 1);
    // rfind at position 0 tests for a prefix, so a suffix such as .exe still matches.
    EXPECT_EQ(name.rfind("zt_platform_tests", 0), 0u) << exe;
}

TEST(PlatformProgram, FindsNoWindowOfAnUnknownClass)
{
    // An unknown class name and an empty one both find no window to raise.
    EXPECT_FALSE(ov_platform_raise_window("OrvanetNoSuchWindowClass7f3c"));
    EXPECT_FALSE(ov_platform_raise_window(""));
}

#ifndef _WIN32
TEST(PlatformProgram, StartingProgramsIsWindowsOnly)
{
    // On POSIX, starting a program reports false even for this test program in its own folder.
    EXPECT_FALSE(ov_platform_start_program(ov_platform_exe_path(), exe_folder()));
}
#endif

#ifdef _WIN32
namespace {

// Temporarily installs h as standard output, asks the check, then restores the saved handle. The
// caller keeps ownership of h.
bool terminal_with_stdout(HANDLE h)
{
    HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
    SetStdHandle(STD_OUTPUT_HANDLE, h);
    bool r = ov_platform_stdout_is_terminal();
    SetStdHandle(STD_OUTPUT_HANDLE, saved);
    return r;
}

} // namespace

TEST(PlatformConsole, TellsAFileFromAConsole)
{
    OvScratchDir dir;
    std::string path = dir.join("out.txt");
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(terminal_with_stdout(file));
    CloseHandle(file);

    // NUL is a character device too, but no console.
    HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    ASSERT_NE(nul, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(terminal_with_stdout(nul));
    CloseHandle(nul);

    HANDLE con = CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    DWORD mode = 0;
    // GetConsoleMode fails on anything that is not a console, so this skips when the process has
    // no console attached.
    if (con == INVALID_HANDLE_VALUE || !GetConsoleMode(con, &mode)) {
        if (con != INVALID_HANDLE_VALUE) CloseHandle(con);
        GTEST_SKIP() << "no console attached (wine without a terminal)";
    }
    EXPECT_TRUE(terminal_with_stdout(con));
    CloseHandle(con);
}
#else
namespace {

// Flushes first so buffered stdout text reaches the real output before the swap. dup keeps the
// original descriptor so dup2 can put it back afterwards.
bool terminal_with_stdout(int fd)
{
    fflush(stdout);
    int saved = ::dup(STDOUT_FILENO);
    ::dup2(fd, STDOUT_FILENO);
    bool r = ov_platform_stdout_is_terminal();
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    return r;
}

} // namespace

TEST(PlatformConsole, TellsAFileFromATerminal)
{
    OvScratchDir dir;
    // O_CLOEXEC keeps the descriptor out of any child processes.
    int file = ::open(dir.join("out.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    EXPECT_FALSE(terminal_with_stdout(file));
    ::close(file);

    int null_device = ::open("/dev/null", O_WRONLY | O_CLOEXEC);  // a character device, not a terminal
    ASSERT_GE(null_device, 0);
    EXPECT_FALSE(terminal_with_stdout(null_device));
    ::close(null_device);

    // A pseudo-terminal pair gives a real terminal even when none is attached to the test. grantpt
    // and unlockpt must succeed before the slave side can be opened through ptsname.
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    EXPECT_TRUE(terminal_with_stdout(slave));
    ::close(slave);
    ::close(master);
}
#endif
