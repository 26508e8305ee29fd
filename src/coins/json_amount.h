// Satoshi amounts read from the chain services' JSON, range-checked before any cast: a cast of
// a double beyond int64 is undefined, and no real amount exceeds the 21 million coins.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

// The most satoshis there will ever be.
constexpr int64_t kOvKelvoMaxSats = 2'100'000'000'000'000;

// A JSON number as whole satoshis, a fraction truncated toward zero; false when the value is no
// number, not finite, or beyond kOvKelvoMaxSats either way (out untouched then). No lock.
bool ov_kelvo_json_sats_truncated(const nlohmann::json& value, int64_t& out);
// The same with the fraction rounded to the nearest integer. No lock.
bool ov_kelvo_json_sats_rounded(const nlohmann::json& value, int64_t& out);
