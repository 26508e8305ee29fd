// TEMPORARY stand-in for ov_verify_message_signature until chain/message.cpp lands on main;
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// delete this file when it does (the two would collide at link time).
#include "chain/ec.h"
#include "chain/hash.h"
#include "chain/hex.h"

#include <openssl/ecdsa.h>

#include <memory>
#include <string>
#include <vector>

bool ov_verify_message_signature(const std::string& text, const std::string& pub_hex, const std::string& sig_b64);

namespace {

// Skips padding and whitespace anywhere and rejects any other non-alphabet character; leftover
// bits under a byte at the end are dropped, so "AAA=" yields two zero bytes.
bool base64_lenient(const std::string& s, std::vector<uint8_t>& out)
{
    uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else if (c == '=' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') continue;
        else return false;
        // Each character adds six bits; once eight are pending, the top eight go out. Bits shifted
        // off the top of acc are ones already emitted.
        acc = (acc << 6) | static_cast<uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>(acc >> bits));
        }
    }
    return true;
}

OvHash256 message_digest(const std::string& text)
{
    std::vector<uint8_t> b;
    // 0x18 is the length of the 24-character magic string that follows, written as its one-byte
    // length prefix.
    b.push_back(0x18);
    const std::string magic = "Bitcoin Signed Message:\n";
    b.insert(b.end(), magic.begin(), magic.end());
    uint64_t n = text.size();
    // The text length is written as a little-endian varint: 300 bytes becomes 0xfd, 0x2c, 0x01.
    if (n < 0xfd) b.push_back(static_cast<uint8_t>(n));
    else if (n <= 0xffff) { b.push_back(0xfd); for (int i = 0; i < 2; ++i) b.push_back(uint8_t(n >> (8 * i))); }
    else { b.push_back(0xfe); for (int i = 0; i < 4; ++i) b.push_back(uint8_t(n >> (8 * i))); }
    b.insert(b.end(), text.begin(), text.end());
    return ov_sha256d(b);
}

struct SigDeleter { void operator()(ECDSA_SIG* s) const { ECDSA_SIG_free(s); } };
struct KeyDeleter { void operator()(EC_KEY* k) const { EC_KEY_free(k); } };

bool verify_digest(const OvHash256& digest, const uint8_t* rs, const std::vector<uint8_t>& pub)
{
    OvPoint point = ov_ec_point_decode(pub.data(), pub.size());
    if (!point) return false;
    std::unique_ptr<EC_KEY, KeyDeleter> key(EC_KEY_new());
    if (!key || EC_KEY_set_group(key.get(), ov_ec_group()) != 1 || EC_KEY_set_public_key(key.get(), point.get()) != 1)
        return false;
    std::unique_ptr<ECDSA_SIG, SigDeleter> sig(ECDSA_SIG_new());
    // r and s are the two 32-byte big-endian halves of the 64 bytes at rs.
    BIGNUM* r = BN_bin2bn(rs, 32, nullptr);
    BIGNUM* s = BN_bin2bn(rs + 32, 32, nullptr);
    // ECDSA_SIG_set0 takes ownership of r and s only on success, so they are freed here on every
    // failed path.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    return ECDSA_do_verify(digest.data(), 32, sig.get(), key.get()) == 1;
}

} // namespace

bool ov_verify_message_signature(const std::string& text, const std::string& pub_hex, const std::string& sig_b64)
{
    std::vector<uint8_t> pub, sig;
    if (!ov_hex_decode_text(pub_hex, pub) || !base64_lenient(sig_b64, sig)) return false;
    // A 65-byte signature carries a leading header byte, which is skipped; only r and s are
    // verified.
    if (sig.size() != 64 && sig.size() != 65) return false;
    const uint8_t* rs = sig.data() + (sig.size() == 65 ? 1 : 0);
    const uint8_t* t = reinterpret_cast<const uint8_t*>(text.data());
    OvHash256 once = ov_sha256(t, text.size());
    OvHash256 twice = ov_sha256(once.data(), once.size());
    // The signature passes when it verifies over any of three digests: the prefixed message hash,
    // a single SHA-256, or a double SHA-256 of the text.
    for (const OvHash256& d : {message_digest(text), once, twice})
        if (verify_digest(d, rs, pub)) return true;
    return false;
}
