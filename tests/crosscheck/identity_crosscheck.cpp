// Identity signatures of the wallet checked by libsecp256k1 (Debian): the public key the
// signer returns is the one libsecp256k1 makes from the identity key of the fixed mnemonic
// (tests/data/derive_fixture.json, made by python3-mnemonic and python3-ecdsa), and every
// 64-byte r||s signature verifies over the signed-message digest built here by hand.
// libsecp256k1's verifier refuses high S, so acceptance also shows that s is low.
#include "base/held.h"
#include "chain/message.h"
#include "wallet/identity.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <secp256k1.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

const char* const kMnemonic =
    "busy impose fantasy replace pole series detect shield detail food olympic vault";
// m/44'/236'/100'/0/0 of that mnemonic, from the fixture.
const unsigned char kIdentityPriv[32] = {
    0x66, 0xe4, 0x6e, 0xf9, 0xfe, 0x77, 0xca, 0xa6, 0xab, 0x0c, 0xd6, 0x5c, 0x71, 0x3c, 0xc4, 0xa3,
    0x75, 0xf5, 0xe8, 0x39, 0x6c, 0x02, 0xde, 0x9c, 0x3d, 0xa5, 0x15, 0x91, 0x2a, 0x8b, 0x8d, 0x96};

struct ContextDeleter { void operator()(secp256k1_context* c) const { secp256k1_context_destroy(c); } };

const secp256k1_context* secp()
{
    static std::unique_ptr<secp256k1_context, ContextDeleter> ctx(
        secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY));
    return ctx.get();
}

std::string hex(const unsigned char* p, size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(digits[p[i] >> 4]);
        out.push_back(digits[p[i] & 15]);
    }
    return out;
}

// sha256(sha256(0x18 "Bitcoin Signed Message:\n" CompactSize(len) text)).
void message_digest(const std::string& text, unsigned char out[32])
{
    std::vector<unsigned char> pre = {0x18};
    const std::string header = "Bitcoin Signed Message:\n";
    pre.insert(pre.end(), header.begin(), header.end());
    const uint64_t n = text.size();
    if (n < 0xfd) {
        pre.push_back(static_cast<unsigned char>(n));
    } else if (n <= 0xffff) {
        pre.insert(pre.end(), {0xfd, static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8)});
    } else {
        pre.push_back(0xfe);
        for (int i = 0; i < 4; ++i) pre.push_back(static_cast<unsigned char>(n >> (8 * i)));
    }
    pre.insert(pre.end(), text.begin(), text.end());
    unsigned char once[32];
    SHA256(pre.data(), pre.size(), once);
    SHA256(once, sizeof(once), out);
}

// Holds the fixed mnemonic as a loaded HD wallet (keys present, so no file is read).
void hold_fixture_wallet()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_seed_cache_clear();
    ov_kelvo_hd = true;
    ov_kelvo_mnemonic = kMnemonic;
    ov_kelvo_main_priv = std::string(64, '1');
    ov_kelvo_main_address = "held";
}

} // namespace

TEST(CrosscheckIdentity, SignaturesVerifyWithLibsecp256k1)
{
    hold_fixture_wallet();
    secp256k1_pubkey expected;
    ASSERT_TRUE(secp256k1_ec_pubkey_create(secp(), &expected, kIdentityPriv));
    unsigned char expected33[33];
    size_t len = sizeof(expected33);
    secp256k1_ec_pubkey_serialize(secp(), expected33, &len, &expected, SECP256K1_EC_COMPRESSED);

    const std::vector<std::string> texts = {"", "hello", std::string(252, 'a'), std::string(253, 'b'),
                                            std::string(70000, 'c'), "OV1|tv_list|tovani|ann|ann|17|x"};
    for (const std::string& text : texts) {
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(text.size());
            std::string pub, sig, error;
            ASSERT_TRUE(ov_kelvo_identity_sign(text, pub, sig, error)) << error;
            EXPECT_EQ(pub, hex(expected33, 33));
            ASSERT_EQ(sig.size(), 88u);
            OvBytes rs;
            ASSERT_TRUE(ov_kelvo_base64_decode_lenient(sig, rs));
            ASSERT_EQ(rs.size(), 64u);
            secp256k1_ecdsa_signature parsed;
            ASSERT_TRUE(secp256k1_ecdsa_signature_parse_compact(secp(), &parsed, rs.data()));
            unsigned char digest[32];
            message_digest(text, digest);
            EXPECT_TRUE(secp256k1_ecdsa_verify(secp(), &parsed, digest, &expected));
            digest[0] ^= 1;
            EXPECT_FALSE(secp256k1_ecdsa_verify(secp(), &parsed, digest, &expected));
        }
    }
}
