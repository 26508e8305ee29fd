/*
 * Opens and seals the two wallet-file envelopes. In REST1, the hex "ct" is sealed and unsealed by
 * the platform protect calls. LOCK1 is AES-256-GCM under the held file key, with a 12-byte random
 * IV and a 16-byte tag. Each open checks "lock", decodes the fields and decrypts into a buffer
 * that is wiped afterwards. It then parses the plain text as one whole JSON document and replaces
 * the envelope in place, wiping the old value first. The result must be an object. Opening LOCK1
 * needs ov_kelvo_file_key_held; new LOCK1 envelopes record the held salt and the default iteration
 * count.
 */
#include "wallet/wallet_envelope.h"

#include <climits>
#include <memory>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "base/held.h"
#include "base/secure.h"
#include "chain/hex.h"
#include "platform/platform.h"
#include "wallet/file_io.h"
#include "wallet/json_io.h"

using nlohmann::json;

namespace {

// New envelopes record 210000; a read envelope must give a count from 10000 to 5000000 inclusive.
constexpr int64_t LOCK1_ITER_DEFAULT = 210000;
constexpr int64_t LOCK1_ITER_MIN = 10000;
constexpr int64_t LOCK1_ITER_MAX = 5000000;

struct CipherCtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

// A text member decoded from hex; false when present with another kind. Absent: no bytes.
bool hex_member(const json& value, const char* key, std::vector<uint8_t>& out)
{
    out.clear();
    auto it = value.find(key);
    if (it == value.end()) return true;
    if (!it->is_string()) return false;
    out = ov_kelvo_hex_decode(it->get<std::string>());
    return true;
}

// "iter" as an integer, the default when absent; false for any other kind.
bool iterations_member(const json& value, int64_t& iterations)
{
    auto it = value.find("iter");
    if (it == value.end()) {
        iterations = LOCK1_ITER_DEFAULT;
        return true;
    }
    if (it->is_number_unsigned()) {
        const uint64_t u = it->get<uint64_t>();
        // An unsigned value above 5000000 becomes 5000001, so the range check rejects it without
        // casting a value that may not fit in int64_t.
        iterations = u > static_cast<uint64_t>(LOCK1_ITER_MAX) ? LOCK1_ITER_MAX + 1 : static_cast<int64_t>(u);
        return true;
    }
    // Floating-point, text or other kinds of "iter" make the envelope invalid.
    if (!it->is_number_integer()) return false;
    iterations = it->get<int64_t>();
    return true;
}

} // namespace

bool ov_kelvo_envelope_kind(const json& value, std::string& kind)
{
    kind.clear();
    // A non-object, or an object without "lock", is a plain wallet. The kind is empty and the
    // result is true.
    if (!value.is_object()) return true;
    auto it = value.find("lock");
    if (it == value.end()) return true;
    if (!it->is_string()) return false;
    const std::string& lock = it->get_ref<const std::string&>();
    // A "lock" text naming neither envelope also leaves the kind empty, so it is treated like no
    // envelope.
    if (lock == OV_KELVO_REST1 || lock == OV_KELVO_LOCK1) kind = lock;
    return true;
}

bool ov_kelvo_has_envelope(const json& value, const char* name)
{
    std::string kind;
    return ov_kelvo_envelope_kind(value, kind) && kind == name;
}

bool ov_kelvo_rest1_unprotect(const json& value, std::string& out)
{
    ov_wipe(out);
    if (!ov_kelvo_has_envelope(value, OV_KELVO_REST1)) return false;
    std::vector<uint8_t> sealed;
    if (!hex_member(value, "ct", sealed) || sealed.empty()) return false;
    std::vector<uint8_t> plain;
    OvWipeBytes wipe{{&sealed, &plain}};
    std::string err;
    if (!ov_platform_unprotect(sealed, plain, err)) return false;
    out.assign(plain.begin(), plain.end());
    // A seal that opens to zero bytes counts as failure.
    return !out.empty();
}

bool ov_kelvo_rest1_save(const std::string& path, const std::string& text)
{
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX)) return false;
    std::vector<uint8_t> plain(text.begin(), text.end());
    std::vector<uint8_t> sealed;
    OvWipeBytes wipe{{&plain, &sealed}};
    std::string err;
    if (!ov_platform_protect(plain, OV_KELVO_REST1, sealed, err) || sealed.empty()) return false;
    const json envelope = {{"ct", ov_kelvo_hex_encode(sealed)}, {"lock", OV_KELVO_REST1}};
    return ov_kelvo_atomic_write(path, ov_json_dump(envelope, 2));
}

bool ov_kelvo_rest1_open(json& value)
{
    std::string kind;
    if (!ov_kelvo_envelope_kind(value, kind)) return false;
    // Values that are not REST1 are left untouched and reported as success, so a plain wallet
    // passes through.
    if (kind != OV_KELVO_REST1) return true;
    std::string plain;
    OvWipeStrings wipe{{&plain}};
    if (!ov_kelvo_rest1_unprotect(value, plain)) return false;
    json opened;
    if (!ov_json_parse_whole(plain, opened)) return false;
    // The sealed value is wiped before it is replaced, so no copy of the envelope outlives the
    // opened wallet.
    ov_json_wipe(value);
    value = std::move(opened);
    return value.is_object();
}

bool ov_kelvo_lock1_fields(const json& value, int64_t& iterations, std::vector<uint8_t>& salt,
                           std::vector<uint8_t>& iv, std::vector<uint8_t>& tag, std::vector<uint8_t>& ct)
{
    if (!ov_kelvo_has_envelope(value, OV_KELVO_LOCK1)) return false;
    if (!iterations_member(value, iterations)) return false;
    if (iterations < LOCK1_ITER_MIN || iterations > LOCK1_ITER_MAX) return false;
    if (!hex_member(value, "salt", salt) || !hex_member(value, "iv", iv) || !hex_member(value, "tag", tag) ||
        !hex_member(value, "ct", ct))
        return false;
    // The sizes are exact: a 16-byte salt, a 12-byte IV, a 16-byte tag and a non-empty ciphertext.
    return salt.size() == 16 && iv.size() == 12 && tag.size() == 16 && !ct.empty();
}

bool ov_kelvo_lock1_encrypt(const std::string& text, std::vector<uint8_t>& iv, std::vector<uint8_t>& tag,
                            std::vector<uint8_t>& ct)
{
    iv.assign(12, 0);
    if (RAND_bytes(iv.data(), 12) != 1) return false;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    ct.assign(text.size() + 16, 0);
    tag.assign(16, 0);
    int len = 0, fin = 0;
    const bool ok =
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, ov_kelvo_file_key.data(), iv.data()) == 1 &&
        EVP_EncryptUpdate(ctx.get(), ct.data(), &len, reinterpret_cast<const uint8_t*>(text.data()),
                          static_cast<int>(text.size())) == 1 &&
        EVP_EncryptFinal_ex(ctx.get(), ct.data() + len, &fin) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag.data()) == 1;
    // On any failed step ct and tag are emptied, so a caller never gets partial output.
    if (!ok) {
        ct.clear();
        tag.clear();
        return false;
    }
    ct.resize(static_cast<size_t>(len + fin));
    return true;
}

bool ov_kelvo_lock1_decrypt(const std::vector<uint8_t>& iv, const std::vector<uint8_t>& tag,
                            const std::vector<uint8_t>& ct, std::string& out)
{
    ov_wipe(out);
    if (iv.size() != 12 || tag.size() != 16 || ct.empty()) return false;
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    std::vector<uint8_t> work(ct.size() + 16, 0);
    OvWipeBytes wipe{{&work}};
    int len = 0, fin = 0;
    // The tag is copied because setting the expected tag needs a writable pointer, while the
    // argument is const.
    std::vector<uint8_t> expected(tag);
    const bool ok =
        EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, 12, nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, ov_kelvo_file_key.data(), iv.data()) == 1 &&
        EVP_DecryptUpdate(ctx.get(), work.data(), &len, ct.data(), static_cast<int>(ct.size())) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, expected.data()) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), work.data() + len, &fin) == 1;
    // A tag mismatch fails at the final step. out then stays empty, and the work buffer is wiped
    // on the way out.
    if (!ok) return false;
    out.assign(reinterpret_cast<const char*>(work.data()), static_cast<size_t>(len + fin));
    return true;
}

std::string ov_kelvo_lock1_envelope(const std::vector<uint8_t>& iv, const std::vector<uint8_t>& tag,
                                    const std::vector<uint8_t>& ct)
{
    // The envelope records "kdf" and "iter" alongside the held file salt; the key used is the held
    // ov_kelvo_file_key.
    const json envelope = {{"ct", ov_kelvo_hex_encode(ct)},
                           {"iter", LOCK1_ITER_DEFAULT},
                           {"iv", ov_kelvo_hex_encode(iv)},
                           {"kdf", "pbkdf2-sha256"},
                           {"lock", OV_KELVO_LOCK1},
                           {"salt", ov_kelvo_hex_encode(ov_kelvo_file_salt.data(), ov_kelvo_file_salt.size())},
                           {"tag", ov_kelvo_hex_encode(tag)}};
    return ov_json_dump(envelope, 2);
}

bool ov_kelvo_lock1_open(json& value)
{
    // Without a held file key nothing is decoded, and the value is left unchanged.
    if (!ov_kelvo_file_key_held) return false;
    int64_t iterations = 0;
    std::vector<uint8_t> salt, iv, tag, ct;
    if (!ov_kelvo_lock1_fields(value, iterations, salt, iv, tag, ct)) return false;
    std::string plain;
    OvWipeStrings wipe{{&plain}};
    json opened;
    if (!ov_kelvo_lock1_decrypt(iv, tag, ct, plain) || !ov_json_parse_whole(plain, opened)) return false;
    ov_json_wipe(value);
    value = std::move(opened);
    return value.is_object();
}
