/*
 * Checks the signed-message digest, compact signing, the lenient signature verifier and the base64
 * helpers against hand-built bytes and JSON fixtures. One fixed private key signs throughout.
 * pub_hex_of turns it into the hex public key the verifier is given, and sign_rs yields a bare
 * 64-byte r||s over any digest so the verifier's non-compact forms can be tried. Fixture texts may
 * be stored as a repeated character with a count. The case tables mutate a valid signature or key
 * and record which variants the verifier accepts, so they define its leniency.
 */
#include "chain/ec.h"
#include "chain/ecdsa.h"
#include "chain/hex.h"
#include "chain/message.h"
#include "support/test_data.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Signing key for every test here; pub_hex_of derives the matching public key from it rather than
// hard-coding one.
const std::string kPriv = "1e99423a4ed27608a15a2616a2b0e9e52ced330ac530edcc32c8ffc6a526aedd";

nlohmann::json load_fixture(const std::string& name)
{
    // Reads the whole file through rdbuf; a missing file leaves the text empty, and
    // nlohmann::json::parse throws on empty input, so the test fails instead of running with no
    // cases.
    std::ifstream in(ov_test_data_path(name));
    std::stringstream ss;
    ss << in.rdbuf();
    return nlohmann::json::parse(ss.str());
}

std::string fixture_text(const nlohmann::json& c)
{
    // A case may hold {"repeat":"a","count":70000} instead of text, giving 70000 copies of the
    // first character of repeat, so long texts need not be stored in the fixture.
    if (c.contains("repeat")) return std::string(c["count"].get<size_t>(), c["repeat"].get<std::string>()[0]);
    return c["text"].get<std::string>();
}

std::string pub_hex_of(const std::string& priv_hex, bool compressed = true)
{
    OvBytes priv = ov_kelvo_hex_decode(priv_hex);
    // The key is produced into 33 bytes and decoded as a 33-byte point; re-encoding that point
    // yields the 65-byte uncompressed form when compressed is false. An empty string comes back if
    // the key cannot be turned into a public key.
    uint8_t pub[33];
    if (!ov_ec_pub_from_priv(priv.data(), pub)) return {};
    OvPoint p = ov_ec_point_decode(pub, 33);
    return ov_kelvo_hex_encode(ov_ec_point_encode(p.get(), compressed));
}

// Low-S r||s signature of a digest, through the DER signer.
OvBytes sign_rs(const OvHash256& d)
{
    OvBytes priv = ov_kelvo_hex_decode(kPriv);
    OvEcdsaSig sig = ov_ecdsa_sign_low_s(priv.data(), d.data());
    // BN_bn2binpad left-pads each value with zeros to exactly 32 bytes, so r fills bytes 0-31 and
    // s bytes 32-63 even when a value has leading zero bytes.
    OvBytes rs(64);
    BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), rs.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), rs.data() + 32, 32);
    return rs;
}

OvBytes decode64(const std::string& b64)
{
    OvBytes out;
    // EXPECT rather than ASSERT because gtest's fatal assertions need a function returning void;
    // on failure the caller gets whatever out holds.
    EXPECT_TRUE(ov_kelvo_base64_decode_lenient(b64, out)) << b64;
    return out;
}

} // namespace

TEST(Message, DigestLengthFieldIsCompactSize)
{
    // The digest built by hand from the expected bytes, so a wrong length field shows up here.
    struct Case { size_t len; OvBytes length_field; };
    // Compact-size rule: 0-252 is one byte; 253 up to 0xffff is 0xfd then two little-endian bytes
    // (300 = 0x012c gives fd 2c 01); larger is 0xfe then four bytes (70000 = 0x011170 gives fe 70
    // 11 01 00). 252 and 253 sit on the boundary.
    const std::vector<Case> cases = {
        {0, {0x00}}, {252, {0xfc}}, {253, {0xfd, 0xfd, 0x00}},
        {300, {0xfd, 0x2c, 0x01}}, {70000, {0xfe, 0x70, 0x11, 0x01, 0x00}},
    };
    const std::string magic = "Bitcoin Signed Message:\n";
    for (const Case& c : cases) {
        std::string text(c.len, 'a');
        // 0x18 is the 24-character length of the magic prefix, written as its own one-byte length
        // field before it.
        OvBytes buf = {0x18};
        buf.insert(buf.end(), magic.begin(), magic.end());
        buf.insert(buf.end(), c.length_field.begin(), c.length_field.end());
        buf.insert(buf.end(), text.begin(), text.end());
        EXPECT_EQ(ov_kelvo_message_digest(text), ov_sha256d(buf)) << c.len;
    }
}

TEST(Message, DigestMatchesIndependentFixture)
{
    nlohmann::json f = load_fixture("signed_messages_ecdsa.json");
    // At least five cases, so an empty or truncated fixture cannot pass silently.
    ASSERT_GE(f["digests"].size(), 5u);
    for (const auto& c : f["digests"]) {
        OvHash256 d = ov_kelvo_message_digest(fixture_text(c));
        EXPECT_EQ(ov_kelvo_hex_encode(d.data(), d.size()), c["digest"].get<std::string>()) << fixture_text(c).size();
    }
}

TEST(Message, CompactSignatureShapeAndRoundTrip)
{
    const std::string pub = pub_hex_of(kPriv);
    // Texts hit each length-field width (empty, short, three bytes at 300, five bytes at 70000)
    // plus an embedded NUL; the explicit length 11 keeps the NUL and what follows it.
    for (const std::string& text : {std::string(), std::string("hello"), std::string(300, 'z'),
                                    std::string(70000, 'w'), std::string("\0nul inside", 11)}) {
        std::string sig;
        ASSERT_TRUE(sign_message_compact(kPriv, text, sig));
        // 65 raw bytes encode to 88 characters: 21 full groups plus 2 leftover bytes, which take
        // one '=' pad, hence a final '=' and no second one.
        EXPECT_EQ(sig.size(), 88u);
        EXPECT_EQ(sig.back(), '=');
        EXPECT_NE(sig[sig.size() - 2], '=');
        OvBytes raw = decode64(sig);
        ASSERT_EQ(raw.size(), 65u);
        // raw[0] - 31 is used below as the recovery id, so the header must stay in 31..34.
        EXPECT_GE(raw[0], 31);
        EXPECT_LE(raw[0], 34);
        EXPECT_TRUE(ov_verify_message_signature(text, pub, sig)) << text.size();
        EXPECT_FALSE(ov_verify_message_signature(text + "!", pub, sig));

        // The header's recovery id gives back the signer's key.
        OvHash256 d = ov_kelvo_message_digest(text);
        OvBn r = ov_ec_bn_from_bytes(raw.data() + 1, 32);
        OvBn s = ov_ec_bn_from_bytes(raw.data() + 33, 32);
        OvPoint q(EC_POINT_new(ov_ec_group()));
        ASSERT_TRUE(recover_public_key(ov_ec_group(), d.data(), r.get(), s.get(), raw[0] - 31, q.get()));
        EXPECT_EQ(ov_kelvo_hex_encode(ov_ec_point_encode(q.get(), true)), pub);
    }
}

TEST(Message, CompactSigningRefusesBadKeys)
{
    // Empty, all zeros, 63 and 66 hex digits, and one more fixed value; each must be refused.
    for (const std::string& key : {std::string(), std::string(64, '0'), kPriv.substr(1), kPriv + "00",
                                   std::string("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141")}) {
        // Pre-filled so the test shows a refusal clears the output rather than leaving stale text.
        std::string sig = "left over";
        EXPECT_FALSE(sign_message_compact(key, "hello", sig)) << key;
        EXPECT_TRUE(sig.empty());
    }
}

TEST(Message, VerifierVariants)
{
    const std::string text = "OV1|list|a text signed three ways";
    const std::string pub = pub_hex_of(kPriv);
    const std::string pub65 = pub_hex_of(kPriv, false);
    // Nonces are random: sign until the text holds a "+" or "/" for the URL-safe case.
    std::string compact;
    while (compact.find_first_of("+/") == std::string::npos) ASSERT_TRUE(sign_message_compact(kPriv, text, compact));
    // A single and a double SHA-256 of the raw text, not the prefixed message digest; the verifier
    // accepts 64-byte r||s signatures over either.
    OvHash256 once = ov_sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    OvHash256 twice = ov_sha256(once.data(), once.size());
    const std::string over_sha256 = ov_kelvo_base64_encode(sign_rs(once));
    const std::string over_sha256d = ov_kelvo_base64_encode(sign_rs(twice));
    OvBytes body = decode64(compact);
    // Rewrites only the header byte; the 0 and 255 cases show a header outside 31..34 does not
    // make the verifier reject the signature.
    auto with_header = [&](uint8_t h) { OvBytes b = body; b[0] = h; return ov_kelvo_base64_encode(b); };
    // Puts CR LF, then LF, tab and space inside the base64, which the lenient decoder must skip.
    std::string folded = compact.substr(0, 30) + "\r\n" + compact.substr(30, 30) + "\n\t " + compact.substr(60);
    std::string url_safe = compact;
    // Maps to the URL-safe alphabet; the signing loop guaranteed a '+' or '/', so this string
    // really differs from compact.
    for (char& c : url_safe) c = c == '+' ? '-' : c == '/' ? '_' : c;

    std::string upper_pub = pub;
    // Cast through unsigned char because toupper on a negative char value is undefined.
    for (char& c : upper_pub) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));

    struct Case { const char* what; std::string pub; std::string sig; bool ok; };
    // The scattered-padding case keeps 87 real characters and adds three '='; the 63-byte case
    // drops the first two bytes of the decoded compact signature.
    const std::vector<Case> cases = {
        {"compact", pub, compact, true},
        {"64 bytes over sha256", pub, over_sha256, true},
        {"64 bytes over sha256d", pub, over_sha256d, true},
        {"header 0", pub, with_header(0), true},
        {"header 255", pub, with_header(255), true},
        {"folded over lines", pub, folded, true},
        {"padding dropped", pub, compact.substr(0, 87), true},
        {"padding scattered", pub, "==" + compact.substr(0, 40) + "=" + compact.substr(40, 47), true},
        {"URL-safe alphabet", pub, url_safe, false},
        {"uncompressed key, 0x, spaces", "  0x" + pub65 + " \t", compact, true},
        {"upper-case key", upper_pub, compact, true},
        {"key with odd digits", pub.substr(1), compact, false},
        {"key not hex", "zz" + pub.substr(2), compact, false},
        {"empty key", "", compact, false},
        {"other key", pub_hex_of("0000000000000000000000000000000000000000000000000000000000000003"), compact, false},
        {"63 bytes", pub, ov_kelvo_base64_encode(OvBytes(body.begin() + 2, body.end())), false},
        {"66 bytes", pub, [&] { OvBytes b = body; b.push_back(0); return ov_kelvo_base64_encode(b); }(), false},
        {"empty signature", pub, "", false},
        {"stray character", pub, compact.substr(0, 10) + "." + compact.substr(10), false},
    };
    for (const Case& c : cases) EXPECT_EQ(ov_verify_message_signature(text, c.pub, c.sig), c.ok) << c.what;
}

TEST(Message, HighSVerifies)
{
    const std::string text = "high s";
    OvBytes rs = sign_rs(ov_kelvo_message_digest(text));
    OvBn s = ov_ec_bn_from_bytes(rs.data() + 32, 32);
    // sign_rs gives low-S; order - s is the other s valid for the same r, so this checks the
    // verifier does not demand low-S.
    BN_sub(s.get(), ov_ec_order(), s.get());
    BN_bn2binpad(s.get(), rs.data() + 32, 32);
    EXPECT_TRUE(ov_verify_message_signature(text, pub_hex_of(kPriv), ov_kelvo_base64_encode(rs)));
}

TEST(Message, SignaturesFromIndependentLibrariesVerify)
{
    // Each fixture case carries its own expected verdict in valid, so rejected signatures are
    // checked as well as accepted ones.
    for (const char* name : {"signed_messages_ecdsa.json", "signed_messages_bsv_sdk.json"}) {
        nlohmann::json f = load_fixture(name);
        ASSERT_GE(f["cases"].size(), 5u) << name;
        for (const auto& c : f["cases"]) {
            EXPECT_EQ(ov_verify_message_signature(fixture_text(c), c["pub"], c["sig"]), c["valid"].get<bool>())
                << name << ": " << c["what"] << " [" << fixture_text(c).substr(0, 40) << "]";
        }
    }
}

TEST(Message, Base64)
{
    // RFC 4648 section 10.
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& v : vectors) {
        OvBytes raw(v.first.begin(), v.first.end());
        EXPECT_EQ(ov_kelvo_base64_encode(raw), v.second);
        // Seeded with a stray byte so the test shows decoding replaces the output rather than
        // appending to it.
        OvBytes back = {9};
        EXPECT_TRUE(ov_kelvo_base64_decode_lenient(v.second, back));
        EXPECT_EQ(back, raw) << v.second;
    }
    OvBytes all(256);
    for (int i = 0; i < 256; ++i) all[i] = static_cast<uint8_t>(i);
    OvBytes back;
    EXPECT_TRUE(ov_kelvo_base64_decode_lenient(ov_kelvo_base64_encode(all), back));
    EXPECT_EQ(back, all);
    // Leftover bits are dropped; characters outside the alphabet fail.
    EXPECT_TRUE(ov_kelvo_base64_decode_lenient("Zm9vY", back));
    // Five characters: the first four give foo, and the fifth carries only 6 bits, less than a
    // byte, so it is dropped without error.
    EXPECT_EQ(back, OvBytes({'f', 'o', 'o'}));
    // URL-safe '-' and '_', a '.', a byte above 0x7f and an embedded NUL (explicit length 5) must
    // all fail.
    const std::vector<std::string> bad = {"Zm9v-", "Zm9v_", "Zm9v.", "Zm9v\x80", std::string("Zm\0" "9v", 5)};
    for (const std::string& s : bad) EXPECT_FALSE(ov_kelvo_base64_decode_lenient(s, back)) << s;
}
