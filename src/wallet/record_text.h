// The family's signed records: field readers and the canonical "OV1|" text that a record's
// signature covers. The text is an on-chain format shared with the family's other programs,
// so every separator, field order, case rule and number format here is fixed. All functions
// are pure: no state, no lock, never throw; safe on any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// A signed record is a plain JSON object; a non-object reads as if every key were absent.
using OvSignedRecord = nlohmann::json;

// The string at key, else (when fallback is non-null) the string at fallback, else "".
// Values that are not JSON strings read as "".
std::string json_string_field(const nlohmann::json& record, const char* key, const char* fallback = nullptr);
// Signed 64-bit integer at key: integers as they are, reals truncated toward zero, strings
// parsed like strtoll; absent, out-of-range, non-finite or anything else gives 0.
int64_t json_int_field(const nlohmann::json& record, const char* key);
// Trim, drop one leading "@" or "$", trim again ('@@ann' -> '@ann', '$ann' -> 'ann').
std::string ov_normalize_handle(const std::string& handle);

// "OV1|" type "|" channel "|" handle "|" actor "|" ts "|" body, with type trimmed, channel
// trimmed and lower-cased, handle and actor normalised and lower-cased, body unchanged.
std::string ov_record_envelope(const std::string& type, const std::string& channel, const std::string& handle,
                               const std::string& actor, int64_t ts, const std::string& body);
// True for the gate and button record types: "web_gate", "z_button" and "xbsv".
bool ov_record_is_gate_type(const std::string& type);
// The gate message of "web_gate", "z_button" and "xbsv" records (without the button's
// user-info tail): the handle loses one leading "@" and is lower-cased, the rest unchanged.
std::string ov_record_gate_message(const std::string& type, const std::string& handle, const std::string& origin,
                                   const std::string& path, const std::string& message, const std::string& nonce);
// "join_fee" clamped to [0.00001, 1] with 8 decimals; "" when absent or unreadable.
std::string ov_record_join_fee_text(const nlohmann::json& record);
// SHA-256 (64 lower-case hex digits) of "pmessage1".."pmessage8" joined, or of "pmessage".
std::string ov_record_pmessage_hash(const nlohmann::json& record);
// Body of a record located at "app": protocol|type|key=value...|to|sats.
std::string ov_record_app_body(const nlohmann::json& record);
// The text the record's signature covers; "" only for a "z_button" with unusable user-info.
std::string ov_record_canonical_message(const nlohmann::json& record);
