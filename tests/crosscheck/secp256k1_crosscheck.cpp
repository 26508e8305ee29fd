// Our signatures against libsecp256k1 (Debian), both ways. Its verifier rejects high S, so
// every acceptance here also shows that our signer normalises s.
#include "chain/ec.h"
#include "chain/ecdsa.h"
#include "chain/hex.h"
#include "chain/message.h"

#include <gtest/gtest.h>
#include <openssl/rand.h>
#include <secp256k1.h>
#include <secp256k1_recovery.h>

#include <memory>
#include <string>

namespace {

// Checks the project's ECDSA code against libsecp256k1 in both directions, on fresh random keys
// and inputs each round. One static context from secp() serves every call, and random_key gives a
// valid private key with its library-made compressed and uncompressed public keys. The first two
// tests sign here and check there: DER digest signatures must verify and reserialize byte for
// byte, and compact message signatures must recover the signer's key. The last two sign there and
// check here, including recovery and a headerless r||s form. Most tests run 500 rounds; the last
// runs 100.
struct ContextDeleter { void operator()(secp256k1_context* c) const { secp256k1_context_destroy(c); } };
using Context = std::unique_ptr<secp256k1_context, ContextDeleter>;

const secp256k1_context* secp()
{
    static Context ctx(secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY));
    return ctx.get();
}

struct Key {
    uint8_t priv[32];
    std::string priv_hex;
    secp256k1_pubkey pub;
    OvBytes pub33;
    OvBytes pub65;
};

Key random_key()
{
    Key k{};
    // Random bytes are redrawn until the library accepts them as a private key.
    do RAND_bytes(k.priv, 32);
    while (!secp256k1_ec_seckey_verify(secp(), k.priv));
    k.priv_hex = ov_kelvo_hex_encode(k.priv, 32);
    EXPECT_TRUE(secp256k1_ec_pubkey_create(secp(), &k.pub, k.priv));
    k.pub33.resize(33);
    k.pub65.resize(65);
    size_t len = 33;
    secp256k1_ec_pubkey_serialize(secp(), k.pub33.data(), &len, &k.pub, SECP256K1_EC_COMPRESSED);
    len = 65;
    secp256k1_ec_pubkey_serialize(secp(), k.pub65.data(), &len, &k.pub, SECP256K1_EC_UNCOMPRESSED);
    return k;
}

OvHash256 random_digest()
{
    OvHash256 d{};
    RAND_bytes(d.data(), 32);
    return d;
}

std::string random_text()
{
    // One random byte sets the length, 0 to 255, so empty texts and texts with zero bytes both
    // occur.
    uint8_t len = 0;
    RAND_bytes(&len, 1);
    std::string text(len, '\0');
    RAND_bytes(reinterpret_cast<uint8_t*>(&text[0]), len);
    return text;
}

OvBytes serialize_pub(const secp256k1_pubkey& pub)
{
    OvBytes out(33);
    size_t len = 33;
    secp256k1_ec_pubkey_serialize(secp(), out.data(), &len, &pub, SECP256K1_EC_COMPRESSED);
    return out;
}

constexpr int kRounds = 500;

} // namespace

TEST(CrosscheckSecp256k1, OurDigestSignaturesVerifyThere)
{
    for (int i = 0; i < kRounds; ++i) {
        Key k = random_key();
        uint8_t ours[33];
        ASSERT_TRUE(ov_ec_pub_from_priv(k.priv, ours));
        // Our public key derivation must give the same compressed bytes as the library.
        EXPECT_EQ(OvBytes(ours, ours + 33), k.pub33);
        OvHash256 d = random_digest();
        OvBytes der;
        ASSERT_TRUE(ov_kelvo_sign_digest(k.priv_hex, d.data(), der));
        secp256k1_ecdsa_signature sig;
        ASSERT_TRUE(secp256k1_ecdsa_signature_parse_der(secp(), &sig, der.data(), der.size()));
        EXPECT_EQ(secp256k1_ecdsa_verify(secp(), &sig, d.data(), &k.pub), 1) << "rejected (high S?)";
        // Canonical DER: libsecp256k1 writes the same bytes back.
        uint8_t again[80];
        size_t len = sizeof again;
        ASSERT_TRUE(secp256k1_ecdsa_signature_serialize_der(secp(), again, &len, &sig));
        EXPECT_EQ(OvBytes(again, again + len), der);
    }
}

TEST(CrosscheckSecp256k1, OurCompactSignaturesRecoverThere)
{
    for (int i = 0; i < kRounds; ++i) {
        Key k = random_key();
        std::string text = random_text();
        std::string b64;
        ASSERT_TRUE(sign_message_compact(k.priv_hex, text, b64));
        OvBytes raw;
        ASSERT_TRUE(ov_kelvo_base64_decode_lenient(b64, raw));
        ASSERT_EQ(raw.size(), 65u);
        // Header bytes 31..34 mark a compressed-key signature. Subtracting 31 gives the recovery
        // id; for example, 33 gives 2.
        ASSERT_GE(raw[0], 31);
        ASSERT_LE(raw[0], 34);
        secp256k1_ecdsa_recoverable_signature rsig;
        ASSERT_TRUE(secp256k1_ecdsa_recoverable_signature_parse_compact(secp(), &rsig, raw.data() + 1, raw[0] - 31));
        // The digest comes from our message-digest code. Recovering the signer's key there shows
        // that our signature, header and digest all agree.
        OvHash256 d = ov_kelvo_message_digest(text);
        secp256k1_pubkey recovered;
        ASSERT_TRUE(secp256k1_ecdsa_recover(secp(), &recovered, &rsig, d.data()));
        EXPECT_EQ(serialize_pub(recovered), k.pub33);
        secp256k1_ecdsa_signature plain;
        // The recoverable form is converted so that plain verification is checked as well.
        secp256k1_ecdsa_recoverable_signature_convert(secp(), &plain, &rsig);
        EXPECT_EQ(secp256k1_ecdsa_verify(secp(), &plain, d.data(), &k.pub), 1);
    }
}

TEST(CrosscheckSecp256k1, TheirSignaturesVerifyHere)
{
    for (int i = 0; i < kRounds; ++i) {
        Key k = random_key();
        OvHash256 d = random_digest();
        secp256k1_ecdsa_signature sig;
        ASSERT_TRUE(secp256k1_ecdsa_sign(secp(), &sig, d.data(), k.priv, nullptr, nullptr));
        OvBytes rs(64);
        secp256k1_ecdsa_signature_serialize_compact(secp(), rs.data(), &sig);
        // Both the 33-byte and the 65-byte forms of the key must be accepted.
        EXPECT_TRUE(ov_ecdsa_verify_digest(d.data(), rs, k.pub33));
        EXPECT_TRUE(ov_ecdsa_verify_digest(d.data(), rs, k.pub65));
        // Byte 5 lies inside r, so flipping one of its bits must make verification fail.
        rs[5] ^= 0x10;
        EXPECT_FALSE(ov_ecdsa_verify_digest(d.data(), rs, k.pub33));
    }
}

TEST(CrosscheckSecp256k1, TheirSignedMessagesVerifyAndRecoverHere)
{
    for (int i = 0; i < kRounds / 5; ++i) {
        Key k = random_key();
        std::string text = random_text();
        OvHash256 d = ov_kelvo_message_digest(text);
        secp256k1_ecdsa_recoverable_signature rsig;
        ASSERT_TRUE(secp256k1_ecdsa_sign_recoverable(secp(), &rsig, d.data(), k.priv, nullptr, nullptr));
        OvBytes compact(65);
        int recid = 0;
        secp256k1_ecdsa_recoverable_signature_serialize_compact(secp(), compact.data() + 1, &recid, &rsig);
        // The header is built as 31 plus the library's recovery id, the same range the compact
        // test above accepts.
        compact[0] = static_cast<uint8_t>(31 + recid);
        std::string b64 = ov_kelvo_base64_encode(compact);
        EXPECT_TRUE(ov_verify_message_signature(text, ov_kelvo_hex_encode(k.pub33), b64));
        EXPECT_TRUE(ov_verify_message_signature(text, ov_kelvo_hex_encode(k.pub65), b64));
        // Appending one character changes the digest, so the same signature must be rejected.
        EXPECT_FALSE(ov_verify_message_signature(text + "x", ov_kelvo_hex_encode(k.pub33), b64));

        // Our recovery agrees with theirs for the id they report.
        OvBn r = ov_ec_bn_from_bytes(compact.data() + 1, 32);
        OvBn s = ov_ec_bn_from_bytes(compact.data() + 33, 32);
        OvPoint q(EC_POINT_new(ov_ec_group()));
        // Recovering with the library's recovery id must give back the signer's compressed key.
        ASSERT_TRUE(recover_public_key(ov_ec_group(), d.data(), r.get(), s.get(), recid, q.get()));
        EXPECT_EQ(ov_ec_point_encode(q.get(), true), k.pub33);

        // A signature over sha256 of the text (64 bytes) verifies too.
        OvHash256 once = ov_sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        secp256k1_ecdsa_signature sig;
        ASSERT_TRUE(secp256k1_ecdsa_sign(secp(), &sig, once.data(), k.priv, nullptr, nullptr));
        OvBytes rs(64);
        secp256k1_ecdsa_signature_serialize_compact(secp(), rs.data(), &sig);
        // This 64-byte r||s has no header byte and so no recovery id; it is checked against the
        // given key only.
        EXPECT_TRUE(ov_verify_message_signature(text, ov_kelvo_hex_encode(k.pub33), ov_kelvo_base64_encode(rs)));
    }
}
