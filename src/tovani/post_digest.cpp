/*
 * Computes and checks the digest that binds a post's trade fields. The payload is copied without
 * "pubkey", "sig" and "enc_pub", dumped compactly and hashed with SHA-256. The check compares that
 * hash with the payload's own "enc_pub".
 */
#include "tovani/post_digest.h"

#include "base/text.h"
#include "chain/hash.h"
#include "chain/hex.h"

#include <cctype>

namespace {

bool is_hex64(const std::string& s)
{
    if (s.size() != 64) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

std::string tovani_post_digest(const nlohmann::json& payload)
{
    if (!payload.is_object()) return {};
    nlohmann::json trade = payload;
    trade.erase("pubkey");
    trade.erase("sig");
    trade.erase("enc_pub");
    std::string text;
    try {
        // dump throws on strings that are not valid UTF-8. Such a payload gets an empty digest,
        // which the check then reports as a mismatch.
        text = trade.dump();
    } catch (const nlohmann::json::exception&) {
        return {};
    }
    OvHash256 h = ov_sha256(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return ov_kelvo_hex_encode(h.data(), h.size());
}

TovaniDigest tovani_post_digest_check(const nlohmann::json& payload)
{
    if (!payload.is_object()) return TovaniDigest::absent;
    auto it = payload.find("enc_pub");
    if (it == payload.end() || !it->is_string() || !is_hex64(it->get<std::string>())) return TovaniDigest::absent;
    std::string digest = tovani_post_digest(payload);
    return !digest.empty() && lower_string(it->get<std::string>()) == digest ? TovaniDigest::match
                                                                             : TovaniDigest::mismatch;
}
