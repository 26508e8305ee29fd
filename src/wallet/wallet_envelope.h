// The wallet file's two envelopes: "OV-REST1" (the platform's data protection for the
// current user) and "OV-LOCK1" (AES-256-GCM under ov_kelvo_file_key, which this program
// never holds, so such files are recognised but not opened here).
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

constexpr const char* OV_KELVO_REST1 = "OV-REST1";
constexpr const char* OV_KELVO_LOCK1 = "OV-LOCK1";

// The envelope name of a parsed value: "OV-REST1", "OV-LOCK1" or "" (no envelope). False when
// "lock" is present but not a text (the value then counts as unreadable).
bool ov_kelvo_envelope_kind(const nlohmann::json& value, std::string& kind);
// True when the value is an object whose "lock" text is exactly the given name.
bool ov_kelvo_has_envelope(const nlohmann::json& value, const char* name);

// Opens an "OV-REST1" envelope into out (the wallet text; the caller wipes it). No lock.
bool ov_kelvo_rest1_unprotect(const nlohmann::json& value, std::string& out);
// Seals the wallet text (1 byte to 2 GiB) and writes the envelope (indent 2, no final
// newline) atomically to path. No lock.
bool ov_kelvo_rest1_save(const std::string& path, const std::string& text);
// Replaces an "OV-REST1" envelope by the object it holds; other values are left as they are
// (true). False when it does not open or holds no JSON object. No lock.
bool ov_kelvo_rest1_open(nlohmann::json& value);

// Fields of an "OV-LOCK1" envelope; iterations 210000 when absent, 10000..5000000 accepted;
// true when salt has 16 bytes, IV 12, tag 16 and the ciphertext at least one. No lock.
bool ov_kelvo_lock1_fields(const nlohmann::json& value, int64_t& iterations, std::vector<uint8_t>& salt,
                           std::vector<uint8_t>& iv, std::vector<uint8_t>& tag, std::vector<uint8_t>& ct);
// AES-256-GCM of the text under ov_kelvo_file_key with a fresh 12-byte IV. Caller holds
// ov_kelvo_state_lock.
bool ov_kelvo_lock1_encrypt(const std::string& text, std::vector<uint8_t>& iv, std::vector<uint8_t>& tag,
                            std::vector<uint8_t>& ct);
// Opens the ciphertext under ov_kelvo_file_key; out is empty on failure. Caller holds
// ov_kelvo_state_lock.
bool ov_kelvo_lock1_decrypt(const std::vector<uint8_t>& iv, const std::vector<uint8_t>& tag,
                            const std::vector<uint8_t>& ct, std::string& out);
// Replaces an "OV-LOCK1" envelope by the object it holds, opened with the held file key (the
// envelope is wiped first); false when no key is held or it does not open to an object.
// Caller holds ov_kelvo_state_lock.
bool ov_kelvo_lock1_open(nlohmann::json& value);
// The "OV-LOCK1" envelope text (iter 210000, salt ov_kelvo_file_salt), indent 2. Caller holds
// ov_kelvo_state_lock.
std::string ov_kelvo_lock1_envelope(const std::vector<uint8_t>& iv, const std::vector<uint8_t>& tag,
                                    const std::vector<uint8_t>& ct);
