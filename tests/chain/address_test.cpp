/*
 * Tests the address helpers against address_vectors.json. Covered are hash160 to base58 address
 * and back, rejection of malformed or foreign-version texts, private key to compressed public key,
 * public key to address, SEC key normalisation to compressed hex, and the 25-byte pay-to-key-hash
 * script. Output arguments are seeded with a sentinel, such as 0xaa bytes or "stale", to prove
 * that failures leave or clear them as each function requires.
 */
#include "chain/address.h"
#include "chain/hex.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Hash160 = std::array<uint8_t, 20>;

// A missing or malformed fixture makes the parse throw, which fails the calling test.
nlohmann::json load_vectors()
{
    std::ifstream in(ov_test_data_path("address_vectors.json"));
    return nlohmann::json::parse(in);
}

// The fixture hex must decode to at most 20 bytes; fewer leave the tail of the array zero.
Hash160 hash_from_hex(const std::string& hex)
{
    std::vector<uint8_t> bytes = ov_kelvo_hex_decode(hex);
    Hash160 out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

// Sentinel fill used to detect whether decode wrote its output.
Hash160 filled(uint8_t b)
{
    Hash160 h;
    h.fill(b);
    return h;
}

const std::string kSecpOrderHex = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";

TEST(Address, KnownKeyHashesEncodeAndDecode)
{
    const nlohmann::json doc = load_vectors();
    // Requiring at least four rows keeps an empty fixture from passing with no checks.
    ASSERT_GE(doc["hash160"].size(), 4u);
    for (const auto& row : doc["hash160"]) {
        const std::string address = row["address"];
        const Hash160 hash = hash_from_hex(row["hash160"]);
        EXPECT_EQ(ov_kelvo_address_from_hash160(hash), address);
        // Pre-filling with 0xaa catches a decode that reports success without writing the hash.
        Hash160 back = filled(0xaa);
        EXPECT_TRUE(ov_kelvo_address_decode(address, back)) << address;
        EXPECT_EQ(back, hash) << address;
    }
}

// The version byte 0 plus 20 zero hash bytes make 21 leading zero bytes, each written as '1'. The
// 4 checksum bytes take 6 more characters, giving 27 in all.
TEST(Address, ZeroHashKeepsOneOnePerLeadingZeroByte)
{
    const std::string address = ov_kelvo_address_from_hash160(Hash160{});
    ASSERT_EQ(address.size(), 27u);
    EXPECT_EQ(address.find_first_not_of('1'), 21u);
    Hash160 back = filled(0xaa);
    ASSERT_TRUE(ov_kelvo_address_decode(address, back));
    EXPECT_EQ(back, Hash160{});
}

TEST(Address, DecodeRefusesMalformedTextsAndLeavesOutputUntouched)
{
    const nlohmann::json doc = load_vectors();
    const std::string genesis = "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa";
    std::string changed = genesis;
    // Swapping one character between 'e' and 'f' keeps the length and alphabet valid but changes
    // the value, so only the checksum test can reject it.
    changed[10] = changed[10] == 'e' ? 'f' : 'e';  // checksum no longer matches
    std::vector<std::string> bad = {
        "",
        std::string(25, '1'),                        // too short
        genesis + "11",                              // 36 characters
        std::string(26, '1'),                        // 26 zero bytes, not 25
        "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfN0",         // characters outside the alphabet
        "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNO",
        "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNI",
        "1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNl",
        changed,
        " " + genesis,
        genesis + " ",
        genesis + "\n",
        genesis.substr(0, 33),
    };
    // Fixture texts that are well formed except for a version byte other than 0x00.
    for (const auto& row : doc["other_versions"]) bad.push_back(row["text"]);  // version byte not 0x00
    // Every rejection must leave the sentinel bytes in place.
    for (const std::string& text : bad) {
        Hash160 out = filled(0xaa);
        EXPECT_FALSE(ov_kelvo_address_decode(text, out)) << "\"" << text << "\"";
        EXPECT_EQ(out, filled(0xaa)) << "\"" << text << "\"";
    }
}

// ov_kelvo_pub_from_priv gives the compressed key as hex, and that hex hashes to the expected
// address. ov_pubkey_compressed_hex maps the 65-byte uncompressed and the 33-byte compressed
// encodings of the same key to identical text.
TEST(Address, KeysOfPrivateKeysMatchIndependentImplementation)
{
    const nlohmann::json doc = load_vectors();
    ASSERT_GE(doc["keys"].size(), 5u);
    for (const auto& row : doc["keys"]) {
        const std::string priv = row["priv"];
        std::string pub = "stale";
        ASSERT_TRUE(ov_kelvo_pub_from_priv(priv, pub)) << priv;
        EXPECT_EQ(pub, row["pub"].get<std::string>()) << priv;
        EXPECT_EQ(ov_kelvo_address_from_pub(pub), row["address"].get<std::string>()) << priv;
        // The signed-record side brings either SEC form to the same compressed text.
        EXPECT_EQ(ov_pubkey_compressed_hex(ov_kelvo_hex_decode(row["pub_uncompressed"])), pub);
        EXPECT_EQ(ov_pubkey_compressed_hex(ov_kelvo_hex_decode(pub)), pub);
    }
}

// A private key is accepted only as exactly 64 hex digits in either case, with a value from 1 to n
// - 1. Any failure clears the output to empty.
TEST(Address, PubFromPrivRefusesKeysOutsideOneToOrderMinusOne)
{
    std::string pub;
    ASSERT_TRUE(ov_kelvo_pub_from_priv(std::string(63, '0') + "1", pub));
    // Key 1 gives 1 times G, so this is the compressed generator point.
    EXPECT_EQ(pub, "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
    // Upper-case digits are fine and give the same (lower-case) text.
    std::string lower;
    ASSERT_TRUE(ov_kelvo_pub_from_priv(std::string(63, '0') + "a", lower));
    ASSERT_TRUE(ov_kelvo_pub_from_priv(std::string(63, '0') + "A", pub));
    EXPECT_EQ(pub, lower);
    EXPECT_EQ(pub.find_first_of("ABCDEF"), std::string::npos);

    const std::vector<std::string> bad = {
        std::string(64, '0'),          // k = 0
        kSecpOrderHex,                 // k = n
        std::string(64, 'f'),          // k > n
        std::string(61, '0') + "1",    // 62 digits
        std::string(65, '0') + "1",    // 66 digits
        std::string(62, '0') + "1",    // odd
        "",
        std::string(63, '0') + "g",
        " " + std::string(63, '0') + "1",
    };
    // Resetting to "stale" before each call shows that failures clear the output and do not just
    // leave it unchanged.
    for (const std::string& priv : bad) {
        pub = "stale";
        EXPECT_FALSE(ov_kelvo_pub_from_priv(priv, pub)) << priv;
        EXPECT_EQ(pub, "") << priv;
    }
}

// Input must be hex of exactly 33 bytes. The 65-byte, empty, 32-byte and "0x"-prefixed forms all
// give an empty result.
TEST(Address, FromPubTakesOnlyThirtyThreeBytes)
{
    const std::string g = "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798";
    EXPECT_EQ(ov_kelvo_address_from_pub(g), "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH");
    const std::string g_uncompressed =
        "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
        "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8";
    EXPECT_EQ(ov_kelvo_address_from_pub(g_uncompressed), "");
    EXPECT_EQ(ov_kelvo_address_from_pub(""), "");
    EXPECT_EQ(ov_kelvo_address_from_pub(g.substr(2)), "");
    EXPECT_EQ(ov_kelvo_address_from_pub("0x" + g.substr(2)), "");
    // The prefix byte is not examined: any 33 bytes hash to an address.
    EXPECT_FALSE(ov_kelvo_address_from_pub("07" + g.substr(2)).empty());
}

// A 33-byte input with prefix 02 comes back as its own hex without a curve check on x. Any other
// prefix, a 65-byte point off the curve, the hybrid form, empty input and 32 bytes all give "".
TEST(Address, CompressedHexOfMalformedKeys)
{
    std::vector<uint8_t> x_not_on_curve(33, 0x00);
    x_not_on_curve[0] = 0x02;
    x_not_on_curve[32] = 0x05;  // x = 5: x^3 + 7 = 132 is not a square mod p
    EXPECT_EQ(ov_pubkey_compressed_hex(x_not_on_curve), ov_kelvo_hex_encode(x_not_on_curve));

    std::vector<uint8_t> prefix05 = x_not_on_curve;
    prefix05[0] = 0x05;
    EXPECT_EQ(ov_pubkey_compressed_hex(prefix05), "");

    std::vector<uint8_t> off_curve(65, 0x01);
    off_curve[0] = 0x04;
    // Unlike the compressed form, a 65-byte 04-prefixed key is checked against the curve;
    // coordinates of all 0x01 bytes fail.
    EXPECT_EQ(ov_pubkey_compressed_hex(off_curve), "");

    // The hybrid form (0x06/0x07) of a real point is not one of the accepted forms.
    std::vector<uint8_t> hybrid = ov_kelvo_hex_decode(
        "0679be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"
        "483ada7726a3c4655da4fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8");
    EXPECT_EQ(ov_pubkey_compressed_hex(hybrid), "");
    EXPECT_EQ(ov_pubkey_compressed_hex({}), "");
    EXPECT_EQ(ov_pubkey_compressed_hex(std::vector<uint8_t>(32, 0x02)), "");
}

// Standard layout: 76 a9 14, the 20 hash bytes, then 88 ac, so 3 + 20 + 2 = 25 bytes whatever the
// hash.
TEST(Address, P2pkhScriptWrapsTheHash)
{
    const Hash160 hash = hash_from_hex("62e907b15cbf27d5425399ebf6f0fb50ebb88f18");
    const std::vector<uint8_t> script = ov_kelvo_p2pkh_script(hash);
    EXPECT_EQ(ov_kelvo_hex_encode(script), "76a91462e907b15cbf27d5425399ebf6f0fb50ebb88f1888ac");
    EXPECT_EQ(ov_kelvo_p2pkh_script(Hash160{}).size(), 25u);
}

} // namespace
