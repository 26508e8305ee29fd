/*
 * Tests art tags in two parts. First, ov_kelvo_decrypt_art_tag opens a hex-encoded sealed blob to
 * its label and returns "" on any failure. Second, a JSON object file at art_tags_path() is keyed
 * by normalised outpoint and written by ov_kelvo_set_art_tag and read by ov_kelvo_get_art_tag.
 * Each store test runs inside a ScopedAppData so the file starts absent. art_tag_key normalises
 * the keys for both set and get, and stores are read-modify-write updates that must not lose each
 * other's members under concurrency.
 */
#include "chain/art_tag.h"

#include "support/scoped_appdata.h"

#include "support/scratch_dir.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// at() throws if the fixture has no "cases" member, failing the test.
nlohmann::json load_cases()
{
    std::ifstream in(ov_test_data_path("art_tags.json"));
    return nlohmann::json::parse(in).at("cases");
}

// Returns the hex of the first case that opens to "Artwork"; if there is none the result is empty,
// and the callers' first assertion then fails.
std::string sealed_artwork()
{
    for (const auto& c : load_cases())
        if (c.at("opens_to") == "Artwork") return c.at("hex");
    return {};
}

// 64 lower-case hex digits, the spelling that normalised keys use.
const std::string kTxid = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Upper-cases ASCII letters only, to feed hex of the other case.
std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

} // namespace

// Tags sealed by python3-cryptography's AESGCM (tools/fixtures/art_tag_fixtures.py).
TEST(ArtTag, OpensTagsSealedElsewhere)
{
    // Hex lengths are twice the byte counts. 70 hex is 35 bytes, 28 bytes of overhead plus the 7
    // of "Artwork". 78 hex is 39 bytes, 28 plus the 11 of "Certificate".
    for (const auto& c : load_cases()) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        EXPECT_EQ(ov_kelvo_decrypt_art_tag(c.at("hex")), c.at("opens_to").get<std::string>());
        size_t len = c.at("hex").get<std::string>().size();
        if (c.at("opens_to") == "Artwork") {
            EXPECT_EQ(len, 70u);
        }
        if (c.at("opens_to") == "Certificate") {
            EXPECT_EQ(len, 78u);
        }
    }
}

TEST(ArtTag, AnyChangedByteDoesNotOpen)
{
    std::string good = sealed_artwork();
    ASSERT_EQ(ov_kelvo_decrypt_art_tag(good), "Artwork");
    ASSERT_EQ(ov_kelvo_decrypt_art_tag(upper(good)), "Artwork");  // hex of either case
    // Each pass changes the low hex digit of one byte, '0' to '1' and anything else to '0'. This
    // covers every byte of nonce, ciphertext and tag, and each change must stop the blob from
    // opening.
    for (size_t byte = 0; byte < good.size() / 2; ++byte) {
        SCOPED_TRACE(byte);
        std::string bad = good;
        bad[2 * byte + 1] = bad[2 * byte + 1] == '0' ? '1' : '0';
        EXPECT_EQ(ov_kelvo_decrypt_art_tag(bad), "");
    }
}

TEST(ArtTag, MalformedTagsOpenToNothing)
{
    std::string good = sealed_artwork();
    // 54 hex is 27 bytes, below the 28-byte overhead. 56 is exactly 28 with no ciphertext. 68 is
    // 34 bytes, one short of the full 35.
    std::vector<std::pair<const char*, std::string>> cases = {
        {"27 bytes", good.substr(0, 54)},
        {"28 bytes: no ciphertext, tag of another text", good.substr(0, 56)},
        {"ciphertext cut short", good.substr(0, 68)},
        {"odd length", good + "0"},
        {"not hex", good.substr(0, 68) + "zz"},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(ov_kelvo_decrypt_art_tag(c.second), "");
    }
}

// A key is a 64-digit hex txid with an optional "_N" output index. Hex is lower-cased and a
// missing index becomes "_0". A ':' separator, an empty index, a wrong length or a non-hex digit
// gives "".
TEST(ArtTag, KeyNormalisesOutpoints)
{
    struct Case {
        std::string in, out;
    };
    std::vector<Case> cases = {
        {upper(kTxid), kTxid + "_0"},
        {kTxid, kTxid + "_0"},
        {upper(kTxid) + "_7", kTxid + "_7"},
        {kTxid + "_12", kTxid + "_12"},
        {kTxid + ":7", ""},
        {kTxid + "_", ""},
        {kTxid.substr(1), ""},
        {kTxid.substr(1) + "g", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(art_tag_key(c.in), c.out);
    }
}

// A get on a missing file does not create it. Keys are normalised on both store and read, so the
// upper-case spelling finds the lower-case member.
TEST(ArtTag, StoresAndReadsTheFile)
{
    ScopedAppData appdata;
    std::string path = art_tags_path();
    EXPECT_EQ(ov_kelvo_get_art_tag(kTxid + "_3"), "");
    EXPECT_FALSE(std::filesystem::exists(path));

    ov_kelvo_set_art_tag(kTxid + "_3", "Artwork");
    EXPECT_EQ(ov_kelvo_get_art_tag(upper(kTxid) + "_3"), "Artwork");
    ov_kelvo_set_art_tag(upper(kTxid), "Certificate");
    // The file is compact JSON with members in key order, so "_0" comes before "_3".
    EXPECT_EQ(ov_test_read_file(path), "{\"" + kTxid + "_0\":\"Certificate\",\"" + kTxid + "_3\":\"Artwork\"}");

    ov_kelvo_set_art_tag(kTxid + "_3", "Certificate");  // replaces
    EXPECT_EQ(ov_kelvo_get_art_tag(kTxid + "_3"), "Certificate");

    // A store with an empty value or an unusable key changes nothing on disk, and no ".tmp" file
    // is left behind.
    std::string before = ov_test_read_file(path);
    ov_kelvo_set_art_tag(kTxid + "_4", "");
    ov_kelvo_set_art_tag(kTxid + ":4", "Artwork");
    EXPECT_EQ(ov_test_read_file(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

// Content that is empty, truncated, or JSON that is not an object reads as no tag and is not
// rewritten by a get.
TEST(ArtTag, UnreadableFilesReadAsEmptyAndAreLeftAlone)
{
    ScopedAppData appdata;
    std::string path = art_tags_path();
    for (std::string content : std::vector<std::string>{"", "[1,2]", "{\"" + kTxid + "_1\":", "\"text\""}) {
        SCOPED_TRACE(content);
        ov_test_write_file(path, content);
        EXPECT_EQ(ov_kelvo_get_art_tag(kTxid + "_1"), "");
        EXPECT_EQ(ov_test_read_file(path), content);
        // The next store starts over with only its own member.
        ov_kelvo_set_art_tag(kTxid + "_2", "Artwork");
        EXPECT_EQ(ov_test_read_file(path), "{\"" + kTxid + "_2\":\"Artwork\"}");
    }
}

// The caller's own spelling is looked up as written: the upper-case member is found under the
// upper-case key but not under the lower-case one. A member whose value is not a string reads as
// "".
TEST(ArtTag, ReadsAMemberWrittenUnderTheCallersSpelling)
{
    ScopedAppData appdata;
    std::string raw = upper(kTxid) + "_9";
    ov_test_write_file(art_tags_path(), "{\"" + raw + "\":\"Artwork\",\"" + kTxid + "_8\":5}");
    EXPECT_EQ(ov_kelvo_get_art_tag(raw), "Artwork");
    EXPECT_EQ(ov_kelvo_get_art_tag(kTxid + "_9"), "");
    EXPECT_EQ(ov_kelvo_get_art_tag(kTxid + "_8"), "");  // not text
}

// Storing bytes that are not UTF-8 must not throw and must leave a parseable file; only the valid
// "Art" prefix is compared on the way back.
TEST(ArtTag, InvalidUtf8ValueIsStoredWithoutThrowing)
{
    ScopedAppData appdata;
    ov_kelvo_set_art_tag(kTxid + "_1", std::string("Art\xff\xfe", 5));
    std::string stored = ov_kelvo_get_art_tag(kTxid + "_1");
    EXPECT_EQ(stored.substr(0, 3), "Art");
    EXPECT_TRUE(nlohmann::json::accept(ov_test_read_file(art_tags_path())));
}

// Stores from many threads: each read-modify-write sees the others' results.
TEST(ArtTag, ConcurrentStoresLoseNothing)
{
    // 8 threads each store 20 keys, with index t*100 + i and i below 100, so all 160 keys differ.
    // Each thread also reads between its stores, so reads and writes interleave.
    ScopedAppData appdata;
    const int threads = 8, per_thread = 20;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < per_thread; ++i) {
                ov_kelvo_set_art_tag(kTxid + "_" + std::to_string(t * 100 + i), i % 2 ? "Artwork" : "Certificate");
                ov_kelvo_get_art_tag(kTxid + "_" + std::to_string(t * 100));
            }
        });
    }
    for (std::thread& w : workers) w.join();
    nlohmann::json doc = nlohmann::json::parse(ov_test_read_file(art_tags_path()));
    EXPECT_EQ(doc.size(), static_cast<size_t>(threads * per_thread));
    for (int t = 0; t < threads; ++t)
        for (int i = 0; i < per_thread; ++i)
            EXPECT_EQ(ov_kelvo_get_art_tag(kTxid + "_" + std::to_string(t * 100 + i)),
                      i % 2 ? "Artwork" : "Certificate");
}
