/*
 * Opens sealed art tags with AES-256-GCM under a key hashed from the art-tag label setting, and
 * keeps a map from outpoint keys to tag values in a JSON file under the data folder. Both the
 * setter and the getter first turn the outpoint text into a key, then take the shared mutex and
 * read the whole file. The setter changes one member and writes the file back atomically. A
 * missing or unparsable file reads as an empty map, so the next store replaces it with a file
 * holding only the new member.
 */
#include "chain/art_tag.h"

#include "base/data_dir.h"
#include "base/secure.h"
#include "base/settings.h"
#include "base/text.h"
#include "chain/hash.h"
#include "chain/hex.h"
#include "chain/outpoint.h"
#include "platform/platform.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

std::mutex ov_kelvo_art_tags_mutex;

namespace {

constexpr size_t kIvLen = 12;
constexpr size_t kTagLen = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// AES-256-GCM open of sealed bytes; false when the library refuses or the tag does not match.
bool gcm_open(const OvHash256& key, const std::vector<uint8_t>& sealed, std::string& plain)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx) return false;
    const uint8_t* iv = sealed.data();
    const uint8_t* tag = sealed.data() + kIvLen;
    const uint8_t* body = sealed.data() + kIvLen + kTagLen;
    // Cannot go negative: the only caller returns early on fewer than 28 bytes (12 IV + 16 tag),
    // so a 28-byte input gives a body length of 0.
    int body_len = static_cast<int>(sealed.size() - kIvLen - kTagLen);
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1) return false;
    // The IV length must be set before the key and IV are given, or the 12-byte IV would not be
    // taken as given.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kIvLen), nullptr) != 1) return false;
    if (EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), iv) != 1) return false;
    // 16 bytes of slack past the body length leave room for whatever Final writes.
    std::vector<uint8_t> out(static_cast<size_t>(body_len) + 16);
    int len = 0;
    // An empty body skips the update step but is still authenticated by the tag check below.
    if (body_len > 0 && EVP_DecryptUpdate(ctx.get(), out.data(), &len, body, body_len) != 1) return false;
    int total = len;
    // The expected tag must be set before Final; Final fails on a mismatch, and then nothing is
    // copied to plain.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagLen),
                            const_cast<uint8_t*>(tag)) != 1)
        return false;
    if (EVP_DecryptFinal_ex(ctx.get(), out.data() + total, &len) != 1) return false;
    total += len;
    plain.assign(out.begin(), out.begin() + total);
    return true;
}

// The whole file as a JSON object; an empty object when it is missing, unreadable or holds
// anything else. Caller holds ov_kelvo_art_tags_mutex.
nlohmann::json read_tags(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return nlohmann::json::object();
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without exceptions, a parse error gives a discarded value, which is not an object and so
    // becomes an empty map.
    nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    return doc.is_object() ? doc : nlohmann::json::object();
}

std::string text_member(const nlohmann::json& obj, const std::string& name)
{
    auto it = obj.find(name);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::string ov_kelvo_decrypt_art_tag(const std::string& hex)
{
    std::vector<uint8_t> sealed = ov_kelvo_hex_decode(hex);
    if (sealed.size() < kIvLen + kTagLen) return {};
    std::string label = ov_settings().art_tag_label;
    // The key is SHA-256 of the label text; both the label copy and the key are wiped once they
    // have been used.
    OvHash256 key = ov_sha256(reinterpret_cast<const uint8_t*>(label.data()), label.size());
    ov_wipe(label);
    std::string plain;
    bool ok = gcm_open(key, sealed, plain);
    ov_wipe(key);
    return ok ? plain : std::string();
}

std::string art_tag_key(std::string outpoint)
{
    // Only the txid head is checked; the index stays as written, so a text finds the member it stored.
    outpoint = lower_string(std::move(outpoint));
    // A bare 64-digit txid is stored as its index-0 outpoint, so "abc…" and "abc…_0" share one
    // member.
    if (ov_kelvo_is_hex64(outpoint)) return ov_kelvo_outpoint_text(outpoint, 0);
    return ov_kelvo_has_outpoint_head(outpoint) ? outpoint : std::string();
}

std::string art_tags_path()
{
    std::string dir = ov_base_dir() + "/art";
    ov_platform_create_dirs(dir);  // a failure shows as a read of nothing or a store that did not happen
    return dir + "/tags.json";
}

void ov_kelvo_set_art_tag(const std::string& outpoint, const std::string& value)
{
    std::string key = art_tag_key(outpoint);
    if (key.empty() || value.empty()) return;
    std::lock_guard<std::mutex> hold(ov_kelvo_art_tags_mutex);
    std::string path = art_tags_path();
    nlohmann::json tags = read_tags(path);
    tags[key] = value;
    // The replace handler keeps invalid UTF-8 in a value from throwing during dump.
    std::string text = tags.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string err;
    ov_platform_write_file_atomic(path, text, err);  // a lost store only costs a display hint
}

std::string ov_kelvo_get_art_tag(const std::string& outpoint)
{
    std::string key = art_tag_key(outpoint);
    if (key.empty()) return {};
    std::lock_guard<std::mutex> hold(ov_kelvo_art_tags_mutex);
    nlohmann::json tags = read_tags(art_tags_path());
    std::string value = text_member(tags, key);
    // This fallback finds a member that was stored under the text as given rather than under its
    // normalised key.
    if (value.empty()) value = text_member(tags, outpoint);
    return value;
}
