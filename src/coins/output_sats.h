// The amount of one output of an explorer transaction JSON.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>

// "satoshis" when it is a number, else "value" read as BSV (however large), rounded to the
// nearest satoshi; 0 when neither is a number or the amount is negative, not finite or beyond
// int64. No lock.
int64_t ov_kelvo_json_output_sats(const nlohmann::json& output);
