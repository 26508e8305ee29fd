// What the coin ledgers share: the bound wallet id they are named after, their folders under
// the data folder, reading a ledger file that may be missing or damaged, writing one through
// a temporary file that replaces the old one, the line breaks sibling programs expect, the
// tag that keeps only safe bytes of the wallet id, and JSON numbers read without overflow.
// No function here takes a lock other than ov_kelvo_ledger_wallet_id.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// How a ledger file read: absent (no claims), read and parsed, or present but not readable as
// JSON (a damaged file is never rewritten, so a sibling's claims are not lost).
enum class OvLedgerRead { missing, ok, unreadable };

// The bound wallet id (ov_kelvo_wallet_id), copied under ov_kelvo_state_lock, which is taken
// briefly here (recursive, so callers may hold it already).
std::string ov_kelvo_ledger_wallet_id();
// <data>/<name>, created with its parents; a failure to create is not reported here.
std::string ov_kelvo_ledger_folder(const std::string& name);

// Reads the file and parses it: the whole text as one value (whole), or the first value with
// anything after it ignored. A file that exists but cannot be read counts as unreadable.
OvLedgerRead ov_kelvo_ledger_read(const std::string& path, bool whole, nlohmann::json& doc);
// The bytes of the value as a ledger file holds them: with the indent (-1 compact), no
// trailing line break, each line break CR LF on Windows and LF elsewhere.
std::string ov_kelvo_ledger_bytes(const nlohmann::json& doc, int indent);
// Writes the bytes to path + ".tmp" and replaces the file with it; on failure the old file
// stays byte for byte, the temporary file is removed and err names the file.
bool ov_kelvo_ledger_write(const std::string& path, const std::string& bytes, std::string& err);

// The tag of the wallet id that keeps ASCII letters, digits, "-" and "_" and drops every other
// byte; "none" when nothing is left; at most its first 64 bytes.
std::string ov_kelvo_dropping_tag(const std::string& wallet_id);

// A JSON number as int64: integers beyond the range and real numbers (truncated toward zero)
// beyond it clamp to its limit. False for anything that is not a number.
bool ov_kelvo_json_int64(const nlohmann::json& v, int64_t& out);
// The same for int32.
bool ov_kelvo_json_int32(const nlohmann::json& v, int32_t& out);
// obj[key] through ov_kelvo_json_int64, or dflt when absent; false when present and not a number.
bool ov_kelvo_json_int64_member(const nlohmann::json& obj, const char* key, int64_t dflt, int64_t& out);
// A JSON number whose value is a whole number from lo to hi, exactly; false otherwise
// (also for a real number with a fraction and for values out of range).
bool ov_kelvo_json_whole_in(const nlohmann::json& v, int64_t lo, int64_t hi, int64_t& out);
