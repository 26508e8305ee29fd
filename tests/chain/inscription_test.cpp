/*
 * Checks the inscription script builder and parser against fixture scripts from an independent
 * builder and against hand-assembled byte layouts. The builder takes a 20-byte key hash, a content
 * type, a body, metadata and a tag. In the wallet layout it emits a 25-byte P2PKH followed by the
 * OP_FALSE OP_IF "ord" envelope. The parser starts at a caller-given position, fills the type,
 * body and, optionally, metadata, and on success leaves the position just past OP_ENDIF. The push
 * reader is tested alone for each push form and for truncated input. Both readers are then run
 * over pseudo-random bytes to show they stay inside the buffer.
 */
#include "chain/hex.h"
#include "chain/inscription.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

nlohmann::json load_fixture()
{
    // nlohmann::json::parse throws on malformed input, so a broken fixture fails the calling test
    // instead of yielding an empty document.
    std::ifstream in(ov_test_data_path("inscription_scripts.json"));
    return nlohmann::json::parse(in);
}

std::array<uint8_t, 20> key_hash_of(const nlohmann::json& doc)
{
    // The strict decoder returns an empty vector for text it refuses, so bad fixture hex shows up
    // as mismatched scripts, not as a crash here.
    Bytes raw = ov_kelvo_hex_decode(doc.at("key_hash").get<std::string>());
    // Zero-filled first, so a decoded value shorter than 20 bytes leaves the trailing bytes zero.
    std::array<uint8_t, 20> kh{};
    std::copy(raw.begin(), raw.end(), kh.begin());
    return kh;
}

Bytes hex(const std::string& h)
{
    return ov_kelvo_hex_decode(h);
}

Bytes text_bytes(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

} // namespace

// Scripts built by an independent builder of the published layout (tools/fixtures).
TEST(Inscription, BuildsExactScripts)
{
    nlohmann::json doc = load_fixture();
    std::array<uint8_t, 20> kh = key_hash_of(doc);
    for (const auto& c : doc.at("wallet")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        // The JSON members convert implicitly to std::string, and the body arrives as hex in the
        // fixture and is decoded first.
        Bytes script = ov_kelvo_inscription_script(kh, c.at("content_type"), hex(c.at("content")),
                                                   c.at("metadata"), c.at("tag"));
        EXPECT_EQ(ov_kelvo_hex_encode(script), c.at("script").get<std::string>());
    }
}

TEST(Inscription, Bsv20TransferLayout)
{
    std::array<uint8_t, 20> kh{};
    kh.fill(0xee);
    Bytes content = text_bytes("{\"amt\":\"1\"}");
    Bytes s = ov_kelvo_inscription_script(kh, "application/bsv-20", content, "", "");
    std::string type = "application/bsv-20";
    // Expected script built by hand: OP_DUP OP_HASH160, a 20-byte push of the key hash,
    // OP_EQUALVERIFY OP_CHECKSIG, then the envelope.
    Bytes want = {0x76, 0xa9, 0x14};
    want.insert(want.end(), kh.begin(), kh.end());
    // The type is 18 bytes and the body 11 bytes, both below 0x4c, so each is a direct push whose
    // opcode is its own length.
    want.insert(want.end(), {0x88, 0xac, 0x00, 0x63, 0x03, 'o', 'r', 'd', 0x51, static_cast<uint8_t>(type.size())});
    want.insert(want.end(), type.begin(), type.end());
    // With empty metadata and tag nothing follows OP_ENDIF (0x68), so the script ends there.
    want.push_back(0x00);
    want.push_back(static_cast<uint8_t>(content.size()));
    want.insert(want.end(), content.begin(), content.end());
    want.push_back(0x68);
    EXPECT_EQ(s, want);
}

TEST(Inscription, RoundTripsThroughTheParser)
{
    nlohmann::json doc = load_fixture();
    std::array<uint8_t, 20> kh = key_hash_of(doc);
    for (const auto& c : doc.at("wallet")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        Bytes script = hex(c.at("script"));
        // Position 25 skips the P2PKH (3 + 20 + 2 bytes) that the builder puts before the
        // envelope.
        size_t pos = 25;
        std::string type, meta;
        Bytes body;
        ASSERT_TRUE(ov_kelvo_parse_inscription(script, pos, type, &body, &meta));
        EXPECT_EQ(type, c.at("content_type").get<std::string>());
        EXPECT_EQ(body, hex(c.at("content")));
        EXPECT_EQ(meta, c.at("metadata").get<std::string>());
        // Just after OP_ENDIF: the end, or the MAP data's OP_RETURN.
        if (c.at("tag").get<std::string>().empty()) {
            // With no tag the envelope is the last thing in the script, so the parser must stop
            // exactly at its end.
            EXPECT_EQ(pos, script.size());
        } else {
            EXPECT_EQ(script.at(pos), 0x6a);
        }
        // Whatever follows, the parser must stop one byte past OP_ENDIF.
        EXPECT_EQ(script.at(pos - 1), 0x68);
    }
    // A body of 65,536 bytes needs OP_PUSHDATA4 and still round-trips.
    Bytes big(65536, 0x5a);
    // 65,536 is one above the 0xffff limit of a 2-byte length, so the body forces the 4-byte
    // length form.
    Bytes script = ov_kelvo_inscription_script(kh, "application/octet-stream", big, "", "");
    size_t pos = 25;
    std::string type;
    Bytes body;
    // Passing nullptr for metadata is allowed when the caller does not want it.
    ASSERT_TRUE(ov_kelvo_parse_inscription(script, pos, type, &body, nullptr));
    EXPECT_EQ(body, big);
    EXPECT_EQ(pos, script.size());
}

// js-1sat-ord puts the envelope first and the P2PKH after it.
TEST(Inscription, ParsesEnvelopeFirstLayout)
{
    nlohmann::json doc = load_fixture();
    std::array<uint8_t, 20> kh = key_hash_of(doc);
    for (const auto& c : doc.at("envelope_first")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        Bytes script = hex(c.at("script"));
        // Here the envelope comes first, so parsing starts at 0 and must end at the fixture's
        // envelope_end offset.
        size_t pos = 0;
        std::string type;
        Bytes body;
        ASSERT_TRUE(ov_kelvo_parse_inscription(script, pos, type, &body, nullptr));
        EXPECT_EQ(type, c.at("content_type").get<std::string>());
        EXPECT_EQ(body, hex(c.at("content")));
        ASSERT_EQ(pos, c.at("envelope_end").get<size_t>());
        // The 25 bytes after the envelope must be the P2PKH for the fixture key hash.
        Bytes after(script.begin() + static_cast<std::ptrdiff_t>(pos),
                    script.begin() + static_cast<std::ptrdiff_t>(pos + 25));
        Bytes p2pkh = {0x76, 0xa9, 0x14};
        p2pkh.insert(p2pkh.end(), kh.begin(), kh.end());
        p2pkh.insert(p2pkh.end(), {0x88, 0xac});
        EXPECT_EQ(after, p2pkh);
    }
}

TEST(Inscription, MapNamePairFollowsMetadata)
{
    std::array<uint8_t, 20> kh{};
    // Substring search over raw script bytes, used to check which MAP pushes appear without
    // parsing the whole script.
    auto has = [](const Bytes& s, const std::string& needle) {
        return std::search(s.begin(), s.end(), needle.begin(), needle.end()) != s.end();
    };
    std::string name60(60, 'N');
    Bytes with_name = ov_kelvo_inscription_script(kh, "image/png", {1}, "{\"name\":\"" + name60 + "\"}", "T");
    // A 60-character name must show up as a "name" key push followed by a 48-byte value push
    // (length byte 0x30) and then the "tag" key push, so the name is cut to 48 bytes.
    std::string push48 = std::string("\x04name\x30", 6) + std::string(48, 'N') + "\x03tag";
    EXPECT_TRUE(has(with_name, push48));
    // Metadata that is not JSON yields no name pair, but the tag pair with value "T" is still
    // written.
    Bytes no_json = ov_kelvo_inscription_script(kh, "image/png", {1}, "{name", "T");
    EXPECT_FALSE(has(no_json, "\x04name"));
    EXPECT_TRUE(has(no_json, std::string("\x03tag\x01T", 5)));
    Bytes no_tag = ov_kelvo_inscription_script(kh, "image/png", {1}, "{\"name\":\"x\"}", "");
    EXPECT_FALSE(has(no_tag, "ArtOwnership"));
    Bytes appended = {0x51};
    // Appending with an empty tag leaves the buffer exactly as it was.
    append_art_ownership(appended, "x", "");
    EXPECT_EQ(appended, Bytes{0x51});
}

TEST(Inscription, EnvelopeParseCases)
{
    // ord push, content type field, body field
    const std::string ord = "0063036f7264";
    const std::string type = "510a746578742f706c61696e";  // OP_1 "text/plain"
    struct Case {
        const char* name;
        std::string hex;
        bool ok;
        std::string body;  // hex of the expected body when ok
    };
    std::vector<Case> cases = {
        {"plain", ord + type + "0002616268", true, "6162"},
        {"field 2 before the body is skipped", ord + type + "5201ff" + "000161" + "68", true, "61"},
        {"field 16 is skipped", ord + "6001ff" + type + "000161" + "68", true, "61"},
        {"two bodies give the second", ord + type + "000161" + "000162" + "68", true, "62"},
        {"empty body", ord + type + "00" + "00" + "68", true, ""},
        {"bare push instead of a field number", ord + type + "0161" + "68", false, ""},
        {"ord with a trailing space", "0063046f726420" + type + "000161" + "68", false, ""},
        {"ORD in capitals", "0063034f5244" + type + "000161" + "68", false, ""},
        {"no closing OP_ENDIF", ord + type + "000161", false, ""},
        {"no content type", ord + "000161" + "68", false, ""},
        {"field without a push", ord + type + "00", false, ""},
        {"does not start with OP_FALSE OP_IF", "0163036f7264" + type + "68", false, ""},
        {"fewer than 6 bytes", "0063036f72", false, ""},
        {"OP_ENDIF right after ord", ord + "68", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes script = hex(c.hex);
        size_t pos = 0;
        std::string ctype;
        Bytes body;
        // Preset to a non-empty value: every call, even a failing one, must leave metadata empty
        // for these envelopes.
        std::string meta = "stale";
        bool ok = ov_kelvo_parse_inscription(script, pos, ctype, &body, &meta);
        EXPECT_EQ(ok, c.ok);
        EXPECT_TRUE(meta.empty());
        // Position and outputs after a failure are not checked, only success cases.
        if (!c.ok) continue;
        EXPECT_EQ(ctype, "text/plain");
        EXPECT_EQ(ov_kelvo_hex_encode(body), c.body);
        // Every accepted case ends with OP_ENDIF, so the position must reach the end of the
        // script.
        EXPECT_EQ(pos, script.size());
    }
    // A position past the end never reads out of bounds.
    Bytes script = hex(ord + type + "000161" + "68");
    // A start five bytes past the end must be refused without reading.
    size_t pos = script.size() + 5;
    std::string ctype;
    EXPECT_FALSE(ov_kelvo_parse_inscription(script, pos, ctype, nullptr, nullptr));
}

TEST(Inscription, ReadPushCases)
{
    struct Case {
        const char* name;
        std::string hex;
        size_t start;
        bool ok;
        size_t len;
        size_t end;
    };
    std::vector<Case> cases = {
        {"direct", "03aabbcc", 0, true, 3, 4},
        {"empty push", "00", 0, true, 0, 1},
        {"PUSHDATA1", "4c02aabb", 0, true, 2, 4},
        {"PUSHDATA2", "4d0200aabb", 0, true, 2, 5},
        {"PUSHDATA4", "4e02000000aabb", 0, true, 2, 7},
        {"PUSHDATA2 missing its second length byte", "4d02", 0, false, 0, 0},
        {"PUSHDATA4 missing length bytes", "4e020000", 0, false, 0, 0},
        {"data runs past the end", "05aabb", 0, false, 0, 0},
        {"PUSHDATA1 data runs past the end", "4cffaa", 0, false, 0, 0},
        {"OP_1 is not a push here", "51", 0, false, 0, 0},
        {"OP_RETURN", "6a", 0, false, 0, 0},
        {"at the end", "01aa", 2, false, 0, 0},
        {"from the middle", "0001aa", 1, true, 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes script = hex(c.hex);
        size_t pos = c.start;
        // Preset to two bytes so the failure cases can show the output is emptied.
        Bytes out = {9, 9};
        bool ok = ov_kelvo_read_push(script, pos, out);
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            EXPECT_EQ(out.size(), c.len);
            EXPECT_EQ(pos, c.end);
        } else {
            EXPECT_TRUE(out.empty());
            // A failed read must leave the position where it started.
            EXPECT_EQ(pos, c.start);
        }
    }
}

// Random scripts (many of them starting like an envelope) never read out of bounds and never
// leave the position past the end; run under AddressSanitizer this is a small fuzz pass.
TEST(Inscription, RandomScriptsAreReadSafely)
{
    // Fixed seed, so every run replays the same 20,000 scripts.
    uint32_t state = 12345;
    auto next = [&state] {
        // Linear congruential step modulo 2^32; only the top byte is used, since the low bits of
        // such a generator repeat with short periods.
        state = state * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state >> 24);
    };
    const Bytes prefix = {0x00, 0x63, 0x03, 'o', 'r', 'd'};
    for (int round = 0; round < 20000; ++round) {
        Bytes script;
        // Odd rounds start with a valid envelope opening so the parser gets past its first checks.
        if (round % 2) script = prefix;
        size_t len = next() % 40;
        for (size_t i = 0; i < len; ++i) {
            uint8_t b = next();
            // favour the opcodes the parser branches on
            static const uint8_t interesting[] = {0x00, 0x4c, 0x4d, 0x4e, 0x51, 0x55, 0x60, 0x68, 0x01, 0x02};
            // Bytes below 128, about half, are mapped onto the ten listed opcodes, which raises
            // the chance of hitting each parser branch.
            script.push_back(b < 128 ? interesting[b % 10] : b);
        }
        // Start positions 0 to 2 include starts inside the envelope prefix.
        size_t pos = next() % 3;
        std::string type, meta;
        Bytes body;
        if (ov_kelvo_parse_inscription(script, pos, type, &body, &meta)) {
            EXPECT_LE(pos, script.size());
            // Success implies the position is at least 1, so pos - 1 cannot wrap.
            EXPECT_EQ(script[pos - 1], 0x68);
        }
        // Positions run up to size + 1, covering both the end and one past it.
        size_t at = next() % (script.size() + 2);
        Bytes push;
        if (ov_kelvo_read_push(script, at, push)) {
            EXPECT_LE(at, script.size());
        }
    }
}
