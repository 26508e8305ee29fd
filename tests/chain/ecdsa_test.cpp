/*
 * Tests ECDSA over secp256k1 through OpenSSL. ov_kelvo_sign_digest turns a hex private key and a
 * 32-byte digest into DER with low S and a fresh nonce each time. ov_ecdsa_verify_digest checks
 * r||s signatures of 64 bytes, or 65 bytes with a leading byte, against compressed or uncompressed
 * keys. recover_public_key finds a signer's point from r, s and an id from 0 to 3. Signatures pass
 * between them as DER turned into 64-byte r||s by ov_test_der_to_rs.
 */
#include "chain/ec.h"
#include "chain/ecdsa.h"
#include "chain/hex.h"

#include "support/der.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// n, the group order.
const std::string kOrderHex = "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141";
// floor(n / 2); a signature is low-S when s is at or below this value.
const std::string kHalfOrderHex = "7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0";

OvBytes hex(const std::string& h) { return ov_kelvo_hex_decode(h); }

// 32 random bytes from OpenSSL, used as a digest to sign.
OvHash256 random_digest()
{
    OvHash256 d{};
    RAND_bytes(d.data(), static_cast<int>(d.size()));
    return d;
}

// Gives the compressed 33-byte key of a hex private key. For the uncompressed form it decodes that
// point and re-encodes it as 65 bytes. It returns empty if the key is refused.
OvBytes pub_of(const std::string& priv_hex, bool compressed = true)
{
    OvBytes priv = hex(priv_hex);
    uint8_t pub[33];
    if (!ov_ec_pub_from_priv(priv.data(), pub)) return {};
    if (compressed) return OvBytes(pub, pub + 33);
    OvPoint p = ov_ec_point_decode(pub, 33);
    return ov_ec_point_encode(p.get(), false);
}

// s replaced by n - s: the same signature in its high-S form.
OvBytes flip_s(const OvBytes& rs)
{
    // s sits in bytes 32 to 63. The value n - s is written back left-padded to 32 bytes, and r is
    // kept.
    OvBn s = ov_ec_bn_from_bytes(rs.data() + 32, 32);
    OvBn flipped(BN_new());
    BN_sub(flipped.get(), ov_ec_order(), s.get());
    OvBytes out = rs;
    BN_bn2binpad(flipped.get(), out.data() + 32, 32);
    return out;
}

// Keys at both ends of the range 1 to n - 1, and one in upper-case hex to check case handling.
const std::vector<std::string> kKeys = {
    "0000000000000000000000000000000000000000000000000000000000000001",
    "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140", // n - 1
    "1e99423a4ed27608a15a2616a2b0e9e52ced330ac530edcc32c8ffc6a526aedd",
    "C28A9F80738F770D527803A566CF6FC3EDF6CEA586C4FC4A5223A5AD797E1AC3", // upper case digits
};

} // namespace

// Each key signs 50 random digests. DER is a SEQUENCE, so it starts 0x30. Low S is below 2^255, so
// s needs at most 32 bytes and no padding byte, while r needs up to 33. That gives 2 + (2 + 33) +
// (2 + 32) = 71 bytes at most.
TEST(Ecdsa, SignaturesAreLowSDerAndVerify)
{
    for (const std::string& key : kKeys) {
        OvBytes pub = pub_of(key);
        ASSERT_EQ(pub.size(), 33u) << key;
        for (int i = 0; i < 50; ++i) {
            OvHash256 d = random_digest();
            OvBytes der;
            ASSERT_TRUE(ov_kelvo_sign_digest(key, d.data(), der)) << key;
            EXPECT_EQ(der[0], 0x30);
            EXPECT_LE(der.size(), 71u);
            OvBytes rs = ov_test_der_to_rs(der);
            ASSERT_EQ(rs.size(), 64u);
            // Both are fixed-width 64-digit hex, so comparing them as strings orders them as
            // numbers.
            EXPECT_LE(ov_kelvo_hex_encode(rs.data() + 32, 32), kHalfOrderHex) << "high S";
            EXPECT_TRUE(ov_ecdsa_verify_digest(d.data(), rs, pub));
        }
    }
}

// One digest signed five times with one key gives five different signatures. The nonce is
// therefore not fixed by key and digest alone.
TEST(Ecdsa, NonceIsFreshForEverySignature)
{
    OvHash256 d = random_digest();
    std::set<OvBytes> seen;
    for (int i = 0; i < 5; ++i) {
        OvBytes der;
        ASSERT_TRUE(ov_kelvo_sign_digest(kKeys[2], d.data(), der));
        EXPECT_TRUE(ov_ecdsa_verify_digest(d.data(), ov_test_der_to_rs(der), pub_of(kKeys[2])));
        seen.insert(der);
    }
    EXPECT_EQ(seen.size(), 5u);
}

// Each refusal must also empty the output, seeded with junk. A null digest is refused too.
TEST(Ecdsa, SigningRefusesBadKeys)
{
    const std::vector<std::string> bad = {
        "",
        "0000000000000000000000000000000000000000000000000000000000000000",  // k = 0
        kOrderHex,                                                           // k = n
        "fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364142",  // k = n + 1
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
        "1e99423a4ed27608a15a2616a2b0e9e52ced330ac530edcc32c8ffc6a526aed",   // 63 digits
        "1e99423a4ed27608a15a2616a2b0e9e52ced330ac530edcc32c8ffc6a526aedd00", // 33 bytes
        "1e99423a4ed27608a15a2616a2b0e9e52ced330ac530edcc32c8ffc6a526aedg",
        " 1e99423a4ed27608a15a2616a2b0e9e52ced330ac530edcc32c8ffc6a526aedd",
        "0x1e99423a4ed27608a15a2616a2b0e9e52ced330ac530edcc32c8ffc6a526ae",
    };
    OvHash256 d = random_digest();
    for (const std::string& key : bad) {
        OvBytes der = {1, 2, 3};
        EXPECT_FALSE(ov_kelvo_sign_digest(key, d.data(), der)) << key;
        EXPECT_TRUE(der.empty()) << key;
    }
    OvBytes der = {1};
    EXPECT_FALSE(ov_kelvo_sign_digest(kKeys[2], nullptr, der));
    EXPECT_TRUE(der.empty());
}

// Verification accepts either key encoding and high S; low S is enforced only when signing. It
// rejects r||s of the wrong length, DER input, another key, a key off the curve, r or s of zero, r
// = n, a changed digest and a null digest.
TEST(Ecdsa, VerifyAcceptsTheFormsItShould)
{
    OvHash256 d = random_digest();
    OvBytes der;
    ASSERT_TRUE(ov_kelvo_sign_digest(kKeys[2], d.data(), der));
    OvBytes rs = ov_test_der_to_rs(der);
    OvBytes pub = pub_of(kKeys[2]);
    OvBytes pub65 = pub_of(kKeys[2], false);
    ASSERT_EQ(pub65.size(), 65u);

    struct Case { const char* what; OvBytes sig; OvBytes pub; bool ok; };
    std::vector<Case> cases = {
        {"64 bytes, compressed key", rs, pub, true},
        {"64 bytes, uncompressed key", rs, pub65, true},
        {"high S", flip_s(rs), pub, true},
        {"63 bytes", OvBytes(rs.begin(), rs.end() - 1), pub, false},
        {"66 bytes", [&] { OvBytes s(66, 0); std::copy(rs.begin(), rs.end(), s.begin() + 2); return s; }(), pub, false},
        {"DER", der, pub, false},
        {"other key", rs, pub_of(kKeys[0]), false},
        {"key of 32 bytes", rs, OvBytes(pub.begin() + 1, pub.end()), false},
        {"key not on the curve", rs, hex("02" + std::string(62, '0') + "05"), false},
        {"r = 0", [&] { OvBytes s = rs; std::fill(s.begin(), s.begin() + 32, 0); return s; }(), pub, false},
        {"s = 0", [&] { OvBytes s = rs; std::fill(s.begin() + 32, s.end(), 0); return s; }(), pub, false},
        {"r = n", [&] { OvBytes s = hex(kOrderHex); s.insert(s.end(), rs.begin() + 32, rs.end()); return s; }(), pub,
         false},
    };
    // A 65-byte signature is read as one leading byte plus r||s, and the leading byte is ignored
    // whatever its value.
    for (uint8_t header : {0, 27, 31, 34, 255}) {
        OvBytes s(65, header);
        std::copy(rs.begin(), rs.end(), s.begin() + 1);
        cases.push_back({"65 bytes, any header", s, pub, true});
    }
    for (const Case& c : cases) EXPECT_EQ(ov_ecdsa_verify_digest(d.data(), c.sig, c.pub), c.ok) << c.what;

    OvHash256 other = d;
    other[31] ^= 1;
    EXPECT_FALSE(ov_ecdsa_verify_digest(other.data(), rs, pub));
    EXPECT_FALSE(ov_ecdsa_verify_digest(nullptr, rs, pub));
}

// For every signature, exactly one of the ids 0 to 3 gives back the signer. Ids for which recovery
// fails are skipped, not counted.
TEST(Ecdsa, RecoveryFindsTheSignerForExactlyOneId)
{
    const EC_GROUP* group = ov_ec_group();
    for (const std::string& key : kKeys) {
        OvBytes priv = hex(key);
        OvPoint signer = ov_ec_point_decode(pub_of(key).data(), 33);
        for (int i = 0; i < 10; ++i) {
            OvHash256 d = random_digest();
            OvEcdsaSig sig = ov_ecdsa_sign_low_s(priv.data(), d.data());
            ASSERT_TRUE(sig);
            int matches = 0;
            for (int id = 0; id < 4; ++id) {
                OvPoint q(EC_POINT_new(group));
                if (!recover_public_key(group, d.data(), ECDSA_SIG_get0_r(sig.get()), ECDSA_SIG_get0_s(sig.get()), id,
                                        q.get()))
                    continue;
                if (EC_POINT_cmp(group, q.get(), signer.get(), nullptr) == 0) ++matches;
            }
            EXPECT_EQ(matches, 1) << key;
        }
    }
}

// Refused inputs are an id outside 0 to 3, any null argument, r or s of zero, and r = n.
TEST(Ecdsa, RecoveryRefusesBadArguments)
{
    const EC_GROUP* group = ov_ec_group();
    OvHash256 d = random_digest();
    OvBytes priv = hex(kKeys[2]);
    OvEcdsaSig sig = ov_ecdsa_sign_low_s(priv.data(), d.data());
    ASSERT_TRUE(sig);
    const BIGNUM* r = ECDSA_SIG_get0_r(sig.get());
    const BIGNUM* s = ECDSA_SIG_get0_s(sig.get());
    OvPoint q(EC_POINT_new(group));
    OvBn zero(BN_new());
    BN_zero(zero.get());
    OvBn n_minus_one(BN_dup(ov_ec_order()));
    BN_sub_word(n_minus_one.get(), 1);
    EXPECT_FALSE(recover_public_key(group, d.data(), r, s, -1, q.get()));
    EXPECT_FALSE(recover_public_key(group, d.data(), r, s, 4, q.get()));
    EXPECT_FALSE(recover_public_key(nullptr, d.data(), r, s, 0, q.get()));
    EXPECT_FALSE(recover_public_key(group, nullptr, r, s, 0, q.get()));
    EXPECT_FALSE(recover_public_key(group, d.data(), nullptr, s, 0, q.get()));
    EXPECT_FALSE(recover_public_key(group, d.data(), r, s, 0, nullptr));
    EXPECT_FALSE(recover_public_key(group, d.data(), zero.get(), s, 0, q.get()));
    EXPECT_FALSE(recover_public_key(group, d.data(), r, zero.get(), 0, q.get()));
    EXPECT_FALSE(recover_public_key(group, d.data(), ov_ec_order(), s, 0, q.get()));
    // x = r + n must stay below the field prime.
    EXPECT_FALSE(recover_public_key(group, d.data(), n_minus_one.get(), s, 2, q.get()));
    EXPECT_FALSE(recover_public_key(group, d.data(), n_minus_one.get(), s, 3, q.get()));
}

TEST(Ecdsa, RecoveryWithAnXAboveTheOrder)
{
    // Ids 2 and 3 stand for x = r + n, possible only when r < p - n (about 2^128): build such a
    // signature from a chosen point R = kG whose x exceeds n, and recover the key from it.
    const EC_GROUP* group = ov_ec_group();
    OvBnCtx ctx(BN_CTX_new());
    OvBn p(BN_new()), x(BN_new()), y(BN_new());
    ASSERT_TRUE(EC_GROUP_get_curve(group, p.get(), nullptr, nullptr, ctx.get()));
    // Search x just above n for a curve point; its r = x - n is tiny.
    OvPoint big_r(EC_POINT_new(group));
    // x starts at n and climbs. Setting compressed coordinates succeeds only when x^3 + 7 is a
    // square mod p, true for about half of all x, so 200 tries almost surely find a point.
    BN_copy(x.get(), ov_ec_order());
    bool found = false;
    for (int i = 0; i < 200 && !found; ++i) {
        BN_add_word(x.get(), 1);
        found = EC_POINT_set_compressed_coordinates(group, big_r.get(), x.get(), 0, ctx.get()) == 1;
    }
    ASSERT_TRUE(found);
    OvBn r(BN_new());
    // r = x - n is at most 200, far below p - n, so ids 2 and 3 are usable.
    BN_sub(r.get(), x.get(), ov_ec_order());
    // With R fixed, pick any s and solve for the key that makes (r, s) valid over the digest:
    // Q = r^-1 (s R - e G). Recovery with id 2 must return exactly that Q.
    OvHash256 d = random_digest();
    // e is the digest read as a big-endian integer, and s is an arbitrary fixed value.
    OvBn s(BN_new()), e(BN_bin2bn(d.data(), 32, nullptr)), rinv(BN_new()), u1(BN_new()), u2(BN_new());
    BN_set_word(s.get(), 12345);
    BN_mod_inverse(rinv.get(), r.get(), ov_ec_order(), ctx.get());
    BN_mod_mul(u1.get(), e.get(), rinv.get(), ov_ec_order(), ctx.get());
    // u1 = n - e*r^-1 mod n, that is -e/r, and u2 = s/r. The multiply below then gives u1*G + u2*R
    // = r^-1 (sR - eG).
    BN_sub(u1.get(), ov_ec_order(), u1.get());
    BN_mod_mul(u2.get(), s.get(), rinv.get(), ov_ec_order(), ctx.get());
    OvPoint expected(EC_POINT_new(group));
    ASSERT_TRUE(EC_POINT_mul(group, expected.get(), u1.get(), big_r.get(), u2.get(), ctx.get()));
    OvPoint q(EC_POINT_new(group));
    // R was built with y bit 0, an even y, and id 2 must select exactly that point for x = r + n.
    ASSERT_TRUE(recover_public_key(group, d.data(), r.get(), s.get(), 2, q.get()));
    EXPECT_EQ(EC_POINT_cmp(group, q.get(), expected.get(), ctx.get()), 0);
    // And the recovered key verifies the signature.
    OvBytes rs(64);
    BN_bn2binpad(r.get(), rs.data(), 32);
    BN_bn2binpad(s.get(), rs.data() + 32, 32);
    EXPECT_TRUE(ov_ecdsa_verify_digest(d.data(), rs, ov_ec_point_encode(q.get(), true)));
}
