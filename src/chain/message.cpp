/*
 * Signs and checks Bitcoin signed messages and encodes and decodes base64. Signing hashes the text
 * with ov_kelvo_message_digest, signs with low S, and finds the recovery id by recovering each of
 * the four candidate keys and comparing it to the signer's key. It then packs header, r and s into
 * 65 bytes of base64. Verification decodes key and signature leniently and tries three digests in
 * turn. No state is shared between calls.
 */
#include "chain/message.h"

#include "base/secure.h"
#include "chain/ec.h"
#include "chain/ecdsa.h"
#include "chain/hex.h"
#include "chain/tx.h"

#include <openssl/evp.h>

namespace {

// The text is 24 bytes without its NUL, which is the 0x18 length byte written ahead of it.
const char kMessageMagic[] = "Bitcoin Signed Message:\n";
// 31 = 27 + 4: the signer's key is compressed.
constexpr uint8_t kCompactHeaderBase = 31;

// Maps the standard alphabet to 0..63. '=' and white space give -1, so each decoder deals with
// them itself.
int base64_value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

bool is_base64_skipped(char c)
{
    return c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The recovery id (0..3) whose recovered key is the signer's, or -1.
int find_recovery_id(const uint8_t* digest32, const ECDSA_SIG* sig, const EC_POINT* signer)
{
    const EC_GROUP* group = ov_ec_group();
    OvBnCtx ctx(BN_CTX_new());
    OvPoint q(EC_POINT_new(group));
    if (!ctx || !q) return -1;
    // The first id whose recovered point equals the signer's key wins. An id whose recovery fails
    // is skipped.
    for (int id = 0; id < 4; ++id) {
        if (!recover_public_key(group, digest32, ECDSA_SIG_get0_r(sig), ECDSA_SIG_get0_s(sig), id, q.get()))
            continue;
        if (EC_POINT_cmp(group, q.get(), signer, ctx.get()) == 0) return id;
    }
    return -1;
}

} // namespace

OvHash256 ov_kelvo_message_digest(const std::string& text)
{
    OvBytes buf;
    // Reserves 40 extra bytes: one length byte, 24 magic bytes and at most 9 CompactSize bytes.
    buf.reserve(text.size() + 40);
    buf.push_back(static_cast<uint8_t>(sizeof kMessageMagic - 1));
    buf.insert(buf.end(), kMessageMagic, kMessageMagic + sizeof kMessageMagic - 1);
    ov_kelvo_put_varint(buf, text.size());
    buf.insert(buf.end(), text.begin(), text.end());
    return ov_sha256d(buf);
}

bool sign_message_compact(const std::string& priv_hex, const std::string& message, std::string& out_b64)
{
    out_b64.clear();
    OvHash256 digest = ov_kelvo_message_digest(message);
    // The strict decoder gives empty for odd or non-hex input, which then fails the size check.
    OvBytes priv = ov_kelvo_hex_decode(priv_hex);
    OvWipeBytes wipe{{&priv}};
    uint8_t pub[33];
    if (priv.size() != 32 || !ov_ec_pub_from_priv(priv.data(), pub)) return false;
    OvEcdsaSig sig = ov_ecdsa_sign_low_s(priv.data(), digest.data());
    ov_wipe(priv);
    OvPoint signer = ov_ec_point_decode(pub, sizeof pub);
    if (!sig || !signer) return false;
    int recid = find_recovery_id(digest.data(), sig.get(), signer.get());
    if (recid < 0) return false;
    OvBytes compact(65);
    // For example, recovery id 2 gives header byte 33.
    compact[0] = static_cast<uint8_t>(kCompactHeaderBase + recid);
    // Left-padding r and s to 32 bytes each fixes the layout at 1 + 32 + 32 = 65 bytes.
    if (BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), compact.data() + 1, 32) != 32) return false;
    if (BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), compact.data() + 33, 32) != 32) return false;
    out_b64 = ov_kelvo_base64_encode(compact);
    return !out_b64.empty();
}

bool ov_verify_message_signature(const std::string& text, const std::string& pub_hex, const std::string& sig_b64)
{
    OvBytes pub, sig;
    // The lenient hex decoder accepts surrounding space and a 0x prefix.
    if (!ov_hex_decode_text(pub_hex, pub)) return false;
    if (!ov_kelvo_base64_decode_lenient(sig_b64, sig)) return false;
    if (sig.size() != 64 && sig.size() != 65) return false;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
    OvHash256 once = ov_sha256(bytes, text.size());
    // Tries the signed-message digest, single SHA-256 and double SHA-256 of the raw text, and
    // returns true on the first that verifies.
    const OvHash256 digests[] = {ov_kelvo_message_digest(text), once, ov_sha256(once.data(), once.size())};
    for (const OvHash256& d : digests)
        if (ov_ecdsa_verify_digest(d.data(), sig, pub)) return true;
    return false;
}

std::string ov_kelvo_base64_encode(const uint8_t* data, size_t len)
{
    if (len == 0) return {};
    // EVP_EncodeBlock writes 4 characters per 3-byte group plus a NUL, which the resize drops. For
    // example, 4 bytes give 8 characters.
    std::string out(4 * ((len + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&out[0]), data, static_cast<int>(len));
    if (n < 0) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

bool ov_kelvo_base64_decode_lenient(const std::string& text, OvBytes& out)
{
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        if (is_base64_skipped(c)) continue;
        int v = base64_value(c);
        if (v < 0) return false;
        // Masking keeps acc at 24 bits, enough for the undelivered bits. For example, "TW" yields
        // 19<<6|22 = 1238, and 1238>>4 = 77, one byte.
        acc = (acc << 6 | static_cast<uint32_t>(v)) & 0xffffff;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return true;
}

OvBytes ov_kelvo_base64_decode(const std::string& text)
{
    OvBytes out;
    uint32_t acc = 0;
    int bits = 0;
    size_t i = 0;
    // Decoding stops at the first '='. Every later character must be '=', so padding may only end
    // the text.
    for (; i < text.size() && text[i] != '='; ++i) {
        const int v = base64_value(text[i]);
        if (v < 0) return {};
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xff));
        }
    }
    for (; i < text.size(); ++i)
        if (text[i] != '=') return {};
    return out;
}
