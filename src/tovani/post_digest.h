// The digest that binds a post's trade fields to its signature: the lower-case hex SHA-256 of
// the payload serialised compactly with its keys in ascending byte order, without "pubkey",
// "sig" and "enc_pub". Writers put it in "enc_pub", which the signed envelope covers, so a
// price, pay address or listing changed after signing no longer matches.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

enum class TovaniDigest {
    absent,    // "enc_pub" is not 64 hex digits: a post of a writer that binds no digest
    match,     // "enc_pub" is the digest of the payload as read
    mismatch,  // "enc_pub" is 64 hex digits but not this payload's digest: a forged copy
};

// The digest of a payload object (64 lower-case hex digits); empty for a non-object or a
// payload that does not serialise.
std::string tovani_post_digest(const nlohmann::json& payload);
// How the payload's "enc_pub" stands to its digest.
TovaniDigest tovani_post_digest_check(const nlohmann::json& payload);
