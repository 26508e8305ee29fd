// Guards for outside input that goes into a request path: txids, identity keys, token ids
// and outpoints are accepted only in their strict forms, and every path segment is
// percent-encoded, so a post or an answer can never steer a request elsewhere.
#pragma once

#include <cstdint>
#include <string>

// 64 hex digits, either case.
bool tovani_is_txid(const std::string& text);
// 66 hex digits beginning "02" or "03" (a compressed public key), either case.
bool tovani_is_identity_key(const std::string& text);
// The strict outpoint form: 64 hex digits, "_" or ":", then 1 to 10 decimal digits that
// fit an int32, nothing more. On true txid is lower-cased and vout set.
bool tovani_strict_outpoint(const std::string& text, std::string& txid, int32_t& vout);
// One path segment, percent-encoded.
std::string tovani_url_segment(const std::string& text);
