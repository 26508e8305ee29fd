// The content and name cache on disk: the size limit both ways, file names only for strict
// outpoints, replacement through writer-unique temporary files under concurrent writers, and
// the seeding of names from the other wallet files of the machine, wiped after reading.
#include "inventory/content_cache.h"

#include "base/data_dir.h"
#include "base/held.h"
#include "inventory/test_seams.h"
#include "support/race.h"
#include "inventory_fixture.h"
#include "wallet/connect_files.h"
#include "wallet/registry_files.h"
#include "wallet/wallet_envelope.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace {

// A 64-character lower-case hex txid, so kOrigin with its "_3" index is a strict outpoint that the
// cache accepts as a file name.
const std::string kTxid = "ab" + std::string(62, 'c');
const std::string kOrigin = kTxid + "_3";

class ContentCacheTest : public InvDataTest {};

// The limit is inclusive. Exactly OV_KELVO_CONTENT_MAX bytes round-trip with their type, and one
// byte more is dropped before any file is written. An oversized .bin planted directly is refused
// on read.
TEST_F(ContentCacheTest, StoresUpToTenMebibytesAndNoMore)
{
    const OvBytes at_limit(OV_KELVO_CONTENT_MAX, 0x41);
    ov_kelvo_cache_put_content(kOrigin, "image/png", at_limit);
    std::string type;
    OvBytes got;
    ASSERT_TRUE(ov_kelvo_cache_get_content(kOrigin, type, got));
    EXPECT_EQ(got.size(), OV_KELVO_CONTENT_MAX);
    EXPECT_EQ(type, "image/png");

    // Output 4 of the same txid keeps these files apart from kOrigin's, which hold the at-limit
    // body.
    const std::string other = kTxid + "_4";
    ov_kelvo_cache_put_content(other, "image/png", OvBytes(OV_KELVO_CONTENT_MAX + 1, 0x41));
    EXPECT_FALSE(ov_kelvo_cache_get_content(other, type, got));
    EXPECT_FALSE(std::filesystem::exists(ov_kelvo_cache_dir() + "/" + other + ".typ"));
    // A file that grew past the limit some other way is not read either.
    ASSERT_TRUE(ov_test_write_file(ov_kelvo_cache_dir() + "/" + other + ".bin",
                                   std::string(OV_KELVO_CONTENT_MAX + 1, 'x')));
    EXPECT_FALSE(ov_kelvo_cache_get_content(other, type, got));
    // got still held the at-limit bytes from the first read, so the refused reads have cleared it
    // rather than leaving old data behind.
    EXPECT_TRUE(got.empty());
}

TEST_F(ContentCacheTest, OnlyStrictOutpointsNameFiles)
{
    // Each entry breaks the strict outpoint shape in one way: path steps or separators of either
    // kind, a reserved device name, an empty or txid-less string, a signed index, a 63-character
    // txid, a space, or an eleven-digit index above 2^32 - 1.
    const std::vector<std::string> rejected = {
        "..", "/", "CON", "_+5", "", kTxid + "_+5", kTxid + "_-1", "../" + kTxid, kTxid + "/x", kTxid + "_1/..",
        "..\\" + kTxid, kTxid.substr(1) + "_0", kTxid + "_ 1", kTxid + "_99999999999"};
    // Every origin goes through all three writers and then all three readers, and each reader must
    // report a miss; the origin is streamed into the failure message.
    for (const std::string& origin : rejected) {
        ov_kelvo_cache_put_content(origin, "text/plain", inv_bytes("body"));
        ov_kelvo_cache_put_name(origin, "name");
        ov_kelvo_cache_put_no_inscription(origin);
        std::string type;
        OvBytes got;
        EXPECT_FALSE(ov_kelvo_cache_get_content(origin, type, got)) << origin;
        EXPECT_EQ(ov_kelvo_cache_get_name(origin), "") << origin;
        EXPECT_FALSE(ov_kelvo_cache_no_inscription(origin)) << origin;
    }
    // all_files lists what the cache left on disk; an empty list shows each rejection happens
    // before anything is written.
    EXPECT_EQ(all_files(), std::vector<std::string>{}) << "a rejected origin wrote a file";
}

// Upper-case hex and a bare txid name the same files as the lower-case outpoint. A bare txid is
// taken as output 0, and leading zeros in the index are ignored.
TEST_F(ContentCacheTest, CaseAndBareTxidFindTheSameFiles)
{
    std::string upper = kTxid;
    for (char& c : upper) c = static_cast<char>(toupper(c));
    ov_kelvo_cache_put_content(upper + "_3", "text/plain", inv_bytes("hi"));
    // Written with no index, then read back below as "_0" and as upper case with "_000".
    ov_kelvo_cache_put_name(kTxid, "bare");
    std::string type;
    OvBytes got;
    EXPECT_TRUE(ov_kelvo_cache_get_content(kOrigin, type, got));
    EXPECT_EQ(ov_kelvo_cache_get_name(kTxid + "_0"), "bare");
    EXPECT_EQ(ov_kelvo_cache_get_name(upper + "_000"), "bare");
    // The file on disk carries the lower-case txid even though the write used upper case.
    EXPECT_TRUE(std::filesystem::exists(ov_kelvo_cache_dir() + "/" + kTxid + "_3.bin"));
    ov_kelvo_cache_put_no_inscription(upper + "_4");
    EXPECT_TRUE(ov_kelvo_cache_no_inscription(kTxid + "_4"));
    // The no-inscription mark belongs to one output: set for _4, absent for _3 of the same txid.
    EXPECT_FALSE(ov_kelvo_cache_no_inscription(kTxid + "_3"));
}

TEST_F(ContentCacheTest, AnEqualNameIsLeftUnwrittenADifferentOneReplacesIt)
{
    ov_kelvo_cache_put_name(kOrigin, "Kept");
    const std::string path = ov_kelvo_cache_dir() + "/" + kOrigin + ".nam";
    // Backdating by a day makes any rewrite visible as a newer time stamp.
    const auto old_time = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
    std::filesystem::last_write_time(path, old_time);
    const auto stamped = std::filesystem::last_write_time(path);  // as the file system rounds it
    ov_kelvo_cache_put_name(kOrigin, "Kept");
    // An unchanged stamp shows the equal name left the file untouched; the different name below
    // does replace it.
    EXPECT_EQ(std::filesystem::last_write_time(path), stamped);
    ov_kelvo_cache_put_name(kOrigin, "Renamed");
    EXPECT_EQ(ov_kelvo_cache_get_name(kOrigin), "Renamed");
}

TEST_F(ContentCacheTest, TypeAndNameFilesAreReadShortAndCleaned)
{
    // A name of spaces only reads back as empty.
    ov_kelvo_cache_put_name(kOrigin, "   ");
    EXPECT_EQ(ov_kelvo_cache_get_name(kOrigin), "");
    ov_kelvo_cache_put_name(kOrigin, std::string(60, 'n'));
    // Sixty characters come back as forty-eight, so names are cut to 48 on the way in or out.
    EXPECT_EQ(ov_kelvo_cache_get_name(kOrigin), std::string(48, 'n'));
    // A hand-written name file with two lines yields only its first line.
    ASSERT_TRUE(ov_test_write_file(ov_kelvo_cache_dir() + "/" + kOrigin + ".nam", "line one\nline two"));
    EXPECT_EQ(ov_kelvo_cache_get_name(kOrigin), "line one");
    ov_kelvo_cache_put_content(kOrigin, "", inv_bytes("x"));
    // Preset to "stale" so the check below proves the read resets the type when no type file
    // exists.
    std::string type = "stale";
    OvBytes got;
    ASSERT_TRUE(ov_kelvo_cache_get_content(kOrigin, type, got));
    EXPECT_EQ(type, "");  // no type file
    // A 300-character type file is read only up to OV_KELVO_TYPE_MAX characters.
    ASSERT_TRUE(ov_test_write_file(ov_kelvo_cache_dir() + "/" + kOrigin + ".typ", std::string(300, 't')));
    ASSERT_TRUE(ov_kelvo_cache_get_content(kOrigin, type, got));
    EXPECT_EQ(type, std::string(OV_KELVO_TYPE_MAX, 't'));
}

TEST_F(ContentCacheTest, LeftoverTemporaryFileIsNeverRead)
{
    ov_platform_create_dirs(ov_kelvo_cache_dir());
    // The planted name has the shape of a writer's temporary beside the .bin (origin + ".bin." +
    // an id + ".tmp"), with no final .bin present.
    ASSERT_TRUE(ov_test_write_file(ov_kelvo_cache_dir() + "/" + kOrigin + ".bin.1-2-3.tmp", "half"));
    std::string type;
    OvBytes got;
    EXPECT_FALSE(ov_kelvo_cache_get_content(kOrigin, type, got));
    ov_kelvo_cache_put_content(kOrigin, "text/plain", inv_bytes("whole"));
    ASSERT_TRUE(ov_kelvo_cache_get_content(kOrigin, type, got));
    EXPECT_EQ(got, inv_bytes("whole"));
    size_t temps = 0;
    // Exactly one .tmp name means the put left no temporary of its own and did not remove the
    // planted one.
    for (const std::string& f : all_files()) temps += f.find(".tmp") != std::string::npos;
    EXPECT_EQ(temps, 1u) << "only the planted leftover remains";
}

TEST_F(ContentCacheTest, ConcurrentWritersNeverShowShortContent)
{
    // One mebibyte whose byte i is the low 8 bits of i*7, so a torn or half-written file differs
    // from content somewhere.
    OvBytes content(1 << 20);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7);
    std::atomic<int> bad{0}, bad_type{0}, hits{0};
    const int64_t reads = ov_test_race(
        1,
        [&] {
            std::string type;
            OvBytes got;
            // A miss is allowed before the first replacement lands; only hits are judged.
            if (!ov_kelvo_cache_get_content(kOrigin, type, got)) return;
            ++hits;
            if (got != content) ++bad;
            if (type != "image/png") ++bad_type;
        },
        [&] {
            std::vector<std::thread> writers;
            // Eight threads each replace the same origin five times, 40 writes racing on the same
            // .bin and .typ names.
            for (int w = 0; w < 8; ++w)
                writers.emplace_back([&] {
                    for (int k = 0; k < 5; ++k) ov_kelvo_cache_put_content(kOrigin, "image/png", content);
                });
            for (std::thread& t : writers) t.join();
        });
    EXPECT_GT(reads, 0);
    EXPECT_EQ(bad.load(), 0) << "of " << hits.load() << " hits";
    EXPECT_EQ(bad_type.load(), 0) << "of " << hits.load() << " hits";
    // After all writers finish, no temporary remains, whichever of them won each replacement.
    for (const std::string& f : all_files()) EXPECT_EQ(f.find(".tmp"), std::string::npos) << f;
}

// Seeding from the machine's other wallet files.
std::atomic<int> g_wipes{0}, g_unwiped{0};
// Wipe hook that counts each call in g_wipes. A call whose text is non-empty or whose parsed
// document is not null also counts in g_unwiped, so both must already be cleared when the hook
// sees them.
void count_wipe(const std::string& text, const nlohmann::json& doc)
{
    ++g_wipes;
    if (!text.empty() || !doc.is_null()) ++g_unwiped;
}

// A wallet file with a mnemonic and one ord_owned entry carrying origin and name, the shape the
// seeder reads names from.
std::string wallet_text(const std::string& origin, const std::string& name)
{
    return nlohmann::json({{"mnemonic", "secret words"}, {"ord_owned", {{{"origin", origin}, {"name", name}}}}})
        .dump();
}

TEST_F(ContentCacheTest, SeedsNamesFromRegistryDetachedAndParkedWallets)
{
    const std::string base = ov_base_dir();
    // origin(n) repeats digit n 64 times and adds "_0", so each source file has its own origin;
    // origin(3) is 64 '3' characters + "_0".
    auto origin = [](int n) { return std::string(64, static_cast<char>('0' + n)) + "_0"; };
    ASSERT_TRUE(ov_test_write_file(
        ov_kelvo_wallets_path(),
        R"({"wallets":[{"id":"bound","name":"B"},{"id":"other","name":"O"},{"id":"broken","name":"X"}]})"));
    ASSERT_TRUE(ov_test_write_file(ov_kelvo_wallet_file_for_id("bound"), wallet_text(origin(1), "Bound name")));
    ASSERT_TRUE(ov_test_write_file(ov_kelvo_wallet_file_for_id("other"), wallet_text(origin(2), "From other")));
    // Unparseable, yet still read and wiped: it is one of the five hook calls and adds no name.
    ASSERT_TRUE(ov_test_write_file(ov_kelvo_wallet_file_for_id("broken"), "{not json"));
    ASSERT_TRUE(ov_test_write_file(base + "/orvanet_kelvo.detached.1.json", wallet_text(origin(3), "Detached")));
    // Only detached.N.json files are taken from the base directory; the plain wallet file is not,
    // since origin(6) stays unnamed.
    ASSERT_TRUE(ov_test_write_file(base + "/orvanet_kelvo.json", wallet_text(origin(6), "Not detached")));
    // Saved through ov_kelvo_rest1_save rather than as plain text, and its name is still seeded,
    // so such parked files are opened too.
    ASSERT_TRUE(ov_kelvo_rest1_save(ov_kelvo_parked_dir() + "/p.json", wallet_text(origin(4), "Parked sealed")));
    ASSERT_TRUE(ov_test_write_file(ov_kelvo_parked_dir() + "/q.json", wallet_text(origin(5), "Parked plain")));
    // A parked file without the .json extension is neither read nor wiped.
    ASSERT_TRUE(ov_test_write_file(ov_kelvo_parked_dir() + "/r.txt", wallet_text(origin(7), "Not json ext")));
    // A name already cached wins over the "From other" name in the other wallet.
    ov_kelvo_cache_put_name(origin(2), "Kept");

    g_wipes = 0;
    g_unwiped = 0;
    // The hook is set only around the seeding call and reset to nullptr after it, so no later code
    // calls count_wipe.
    ov_kelvo_seed_set_wipe_hook_for_test(count_wipe);
    {
        // ov_kelvo_wallet_id is set and the seeding run inside one hold of ov_kelvo_state_lock, so
        // the seeder sees "bound" as the current wallet.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        ov_kelvo_wallet_id = "bound";
        ov_kelvo_seed_names_from_local_wallets();
    }
    ov_kelvo_seed_set_wipe_hook_for_test(nullptr);

    EXPECT_EQ(ov_kelvo_cache_get_name(origin(1)), "");  // the bound wallet is not a source
    EXPECT_EQ(ov_kelvo_cache_get_name(origin(2)), "Kept");
    EXPECT_EQ(ov_kelvo_cache_get_name(origin(3)), "Detached");
    EXPECT_EQ(ov_kelvo_cache_get_name(origin(4)), "Parked sealed");
    EXPECT_EQ(ov_kelvo_cache_get_name(origin(5)), "Parked plain");
    EXPECT_EQ(ov_kelvo_cache_get_name(origin(6)), "");
    EXPECT_EQ(ov_kelvo_cache_get_name(origin(7)), "");
    EXPECT_EQ(g_wipes.load(), 5) << "other, broken, detached and two parked files";
    EXPECT_EQ(g_unwiped.load(), 0);
}

// From one wallet document, only objects with a string name are seeded. a has no name, the first b
// has the number 5, and "x" is no object. The second b supplies " Fine ", stored trimmed.
TEST_F(ContentCacheTest, SeedingFromOneWalletSkipsEntriesWithoutNames)
{
    const std::string a = std::string(64, 'a') + "_0", b = std::string(64, 'b') + "_0";
    ov_kelvo_seed_names_from_wallet(nlohmann::json::parse(
        R"({"ord_owned":[{"origin":")" + a + R"("},{"origin":")" + b + R"(","name":5},"x",{"origin":")" + b +
        R"(","name":" Fine "}]})"));
    EXPECT_EQ(ov_kelvo_cache_get_name(a), "");
    EXPECT_EQ(ov_kelvo_cache_get_name(b), "Fine");
}

}  // namespace
