/*
 * Signs texts with the HD wallet's identity key and hands out the VB key triple, both derived from
 * the held mnemonic while ov_kelvo_state_lock is held. Each public entry first checks under that
 * lock that a wallet loads and is HD. It then derives the key for its fixed path and checks the
 * hex lengths. Signing runs through ov_kelvo_sign_digest_rs, which turns a low-s ECDSA signature
 * into a fixed 64-byte r||s.
 */
#include "wallet/identity.h"

#include "base/held.h"
#include "base/secure.h"
#include "chain/ecdsa.h"
#include "chain/hex.h"
#include "chain/message.h"
#include "wallet/wallet_load.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>

#include <mutex>

namespace {

const char* const kNotConnected = "Kelvo HD wallet not connected";

bool hd_wallet_loaded()
{
    // Loads the wallet, then tests the HD flag; both callers hold ov_kelvo_state_lock around this.
    return ov_kelvo_wallet_load() && ov_kelvo_hd;
}

} // namespace

bool ov_kelvo_sign_digest_rs(const std::string& priv_hex, const uint8_t* digest32, OvBytes& rs)
{
    rs.clear();
    OvBytes priv = ov_kelvo_hex_decode(priv_hex);
    OvWipeBytes wipe{{&priv}};
    // Anything but 32 decoded bytes (64 hex digits) is refused before signing.
    if (priv.size() != 32) return false;
    OvEcdsaSig sig = ov_ecdsa_sign_low_s(priv.data(), digest32);
    if (!sig) return false;
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(sig.get(), &r, &s);
    // r fills bytes 0 to 31 and s bytes 32 to 63, each left-padded with zeros: a 31-byte r starts
    // with one zero byte.
    OvBytes out(64);
    // BN_bn2binpad refuses a number that does not fit its 32 bytes.
    if (BN_bn2binpad(r, out.data(), 32) != 32 || BN_bn2binpad(s, out.data() + 32, 32) != 32) return false;
    // rs is set only after both halves fit, so any failure leaves it empty as cleared above.
    rs = std::move(out);
    return true;
}

bool ov_kelvo_identity_sign(const std::string& text, std::string& pubkey, std::string& signature,
                            std::string& error)
{
    pubkey.clear();
    signature.clear();
    error.clear();
    // Held through loading, deriving and signing, so the held mnemonic cannot change in mid-call.
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    if (!hd_wallet_loaded()) {
        error = kNotConnected;
        return false;
    }
    std::string priv, pub, address;
    OvWipeStrings wipe{{&priv}};
    if (ov_kelvo_mnemonic.empty() || !ov_kelvo_derive(OV_KELVO_IDENTITY_PATH, priv, pub, address) ||
        priv.size() != 64) {
        error = "could not derive Kelvo identity key";
        return false;
    }
    OvBytes rs;
    OvHash256 digest = ov_kelvo_message_digest(text);
    if (!ov_kelvo_sign_digest_rs(priv, digest.data(), rs)) {
        // A verifier of signed texts also accepts the plain SHA-256 of the text.
        digest = ov_sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        ov_kelvo_sign_digest_rs(priv, digest.data(), rs);
    }
    // Catches the case where both the message digest and the plain SHA-256 attempt failed, since
    // the second call's result is not checked.
    if (rs.size() != 64) {
        error = "Kelvo identity sign failed";
        return false;
    }
    pubkey = pub;
    signature = ov_kelvo_base64_encode(rs);
    return true;
}

bool ov_kelvo_vb_key(std::string& pubkey, std::string& priv, std::string& address, std::string& error)
{
    // Wiped, not just cleared, since the caller may pass a buffer that still holds an earlier key.
    ov_wipe(priv);
    pubkey.clear();
    address.clear();
    error.clear();
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    if (!hd_wallet_loaded()) {
        error = kNotConnected;
        return false;
    }
    std::string key, pub, addr;
    OvWipeStrings wipe{{&key}};
    if (ov_kelvo_mnemonic.empty() || !ov_kelvo_derive(OV_KELVO_VB_PATH, key, pub, addr) || key.size() != 64 ||
        pub.size() != 66 || addr.empty()) {
        error = "could not derive the VB key";
        return false;
    }
    // Outputs are set only after every check passed, so a false return leaves all three empty.
    pubkey = pub;
    priv = key;
    address = addr;
    return true;
}
