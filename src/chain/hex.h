// Hex codecs: the strict pair for keys, txids and scripts, and the lenient decoder that the
// signed records use for keys written by people and services.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Lower-case hex of the bytes; "" for none.
std::string ov_kelvo_hex_encode(const uint8_t* data, size_t len);
inline std::string ov_kelvo_hex_encode(const std::vector<uint8_t>& b) { return ov_kelvo_hex_encode(b.data(), b.size()); }
// Strict decode: only hex digits of either case, even length; anything else gives empty.
std::vector<uint8_t> ov_kelvo_hex_decode(const std::string& hex);

// Same text as ov_kelvo_hex_encode (the signed-record side's name).
std::string ov_hex_encode(const uint8_t* data, size_t len);
// Lenient decode (trim, optional 0x, stream-like digit pairs); false at the first bad pair,
// keeping the bytes decoded before it.
bool ov_hex_decode_text(const std::string& text, std::vector<uint8_t>& out);
