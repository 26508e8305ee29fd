/*
 * Tests the HD wallet's identity key: signing a text with it, deriving the VB key, and the errors
 * when no HD wallet or no mnemonic is held. zt_fixture_key gives the expected keys for a
 * derivation path. Each signature is checked against a digest built by hand and also through
 * ov_verify_message_signature.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "chain/ecdsa.h"
#include "chain/hash.h"
#include "chain/hex.h"
#include "chain/message.h"
#include "load_fixture.h"
#include "wallet/identity.h"

using nlohmann::json;

namespace {

// secp256k1 order / 2: a low s is at most this.
const std::string kHalfOrder = "7fffffffffffffffffffffffffffffff5d576e7357a4501ddfe92f46681b20a0";

// The signed-message preimage built by hand: 0x18, the 24-byte header, the length prefix given
// as bytes, then the text.
OvHash256 message_digest_by_hand(const std::string& text, const OvBytes& length_prefix)
{
    // 0x18 is 24, the header's length, written as its one-byte prefix.
    OvBytes pre = {0x18};
    const std::string header = "Bitcoin Signed Message:\n";
    pre.insert(pre.end(), header.begin(), header.end());
    pre.insert(pre.end(), length_prefix.begin(), length_prefix.end());
    pre.insert(pre.end(), text.begin(), text.end());
    return ov_sha256d(pre);
}

class IdentityTest : public LoadTest {};

} // namespace

TEST_F(IdentityTest, SignaturesVerifyOverTheSignedMessageDigest)
{
    write_wallet(zt_hd_wallet());
    const FixtureKey identity = zt_fixture_key(OV_KELVO_IDENTITY_PATH);
    struct Case {
        size_t length;
        OvBytes prefix;
    };
    // The lengths sit on each side of the compact-size steps. Up to 252 fits in one byte. 253
    // takes 0xfd plus two little-endian bytes. 70000 (0x011170) takes 0xfe plus four little-endian
    // bytes.
    const std::vector<Case> cases = {
        {0, {0x00}},
        {252, {0xfc}},
        {253, {0xfd, 0xfd, 0x00}},
        {70000, {0xfe, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        // Pre-filled with junk so the test sees error emptied and pub and sig replaced.
        std::string pub = "junk", sig = "junk", error = "junk";
        ASSERT_TRUE(ov_kelvo_identity_sign(text, pub, sig, error));
        EXPECT_EQ(error, "");
        EXPECT_EQ(pub, identity.pub);
        {
            std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
            EXPECT_EQ(pub, ov_kelvo_identity_pub);
        }
        // 88 base64 characters ending in "==" encode exactly 64 bytes: r, then s, 32 bytes each.
        ASSERT_EQ(sig.size(), 88u);
        EXPECT_EQ(sig.substr(86), "==");
        OvBytes rs;
        ASSERT_TRUE(ov_kelvo_base64_decode_lenient(sig, rs));
        ASSERT_EQ(rs.size(), 64u);
        EXPECT_LE(ov_kelvo_hex_encode(rs.data() + 32, 32), kHalfOrder);  // same length: text order is numeric
        // The raw r||s must verify over the digest built by hand, so the signer signs exactly this
        // preimage. The extra "y" shows the signature is bound to the text.
        const OvHash256 digest = message_digest_by_hand(text, c.prefix);
        EXPECT_TRUE(ov_ecdsa_verify_digest(digest.data(), rs, ov_kelvo_hex_decode(identity.pub)));
        EXPECT_TRUE(ov_verify_message_signature(text, pub, sig));
        EXPECT_FALSE(ov_verify_message_signature(text + "y", pub, sig));
    }
}

TEST_F(IdentityTest, VbKeyIsTheSecondIdentityKey)
{
    write_wallet(zt_hd_wallet());
    std::string pub, priv, address, error;
    ASSERT_TRUE(ov_kelvo_vb_key(pub, priv, address, error));
    const FixtureKey vb = zt_fixture_key(OV_KELVO_VB_PATH);
    EXPECT_EQ(pub, vb.pub);
    EXPECT_EQ(priv, vb.priv);
    EXPECT_EQ(address, vb.address);
    EXPECT_NE(pub, zt_fixture_key(OV_KELVO_IDENTITY_PATH).pub);
    EXPECT_EQ(error, "");
}

// With a single-key wallet or no wallet at all, both calls fail with the same error and empty
// every output, even those pre-filled with "x".
TEST_F(IdentityTest, SingleKeyOrNoWalletIsNotAnHdWallet)
{
    for (bool single : {true, false}) {
        SCOPED_TRACE(single ? "single key" : "no wallet");
        drop_keys();
        if (single) write_wallet({{"priv", "0c28fca386c7a227600b2fe50b7cae11ec86d3bf1fbe471be89827e19d72aa1d"}});
        else ov_kelvo_remove_file(wallet_path());
        std::string pub = "x", sig = "x", error;
        EXPECT_FALSE(ov_kelvo_identity_sign("hello", pub, sig, error));
        EXPECT_EQ(error, "Kelvo HD wallet not connected");
        EXPECT_EQ(pub, "");
        EXPECT_EQ(sig, "");
        std::string priv = "x", address = "x";
        pub = "x";
        EXPECT_FALSE(ov_kelvo_vb_key(pub, priv, address, error));
        EXPECT_EQ(error, "Kelvo HD wallet not connected");
        EXPECT_EQ(pub + priv + address, "");
    }
}

// The state is set directly under the state lock: marked HD, with a main key and address but no
// mnemonic. Deriving the identity key and the VB key then fails, each with its own error.
TEST_F(IdentityTest, HeldHdWalletWithoutMnemonicCannotDerive)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    ov_kelvo_hd = true;
    ov_kelvo_main_priv = zt_fixture_key(zt_bip44(1, 0, 0)).priv;
    ov_kelvo_main_address = zt_fixture_key(zt_bip44(1, 0, 0)).address;
    std::string pub, sig, error, priv, address;
    EXPECT_FALSE(ov_kelvo_identity_sign("hello", pub, sig, error));
    EXPECT_EQ(error, "could not derive Kelvo identity key");
    EXPECT_FALSE(ov_kelvo_vb_key(pub, priv, address, error));
    EXPECT_EQ(error, "could not derive the VB key");
}
