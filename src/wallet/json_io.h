// JSON text helpers shared by the registry and wallet files: tolerant and strict parsing
// that never throws, dumps that never throw on invalid UTF-8, CR LF line breaks, and wiping
// of parsed values that held a mnemonic or a key.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// The first JSON value at the start of the text; what follows it is ignored. False on a
// parse error (out is then wiped and null).
bool ov_json_parse_first(const std::string& text, nlohmann::json& out);
// The whole text as exactly one JSON value; false on a parse error or trailing text.
bool ov_json_parse_whole(const std::string& text, nlohmann::json& out);
// Dump with the indent (-1: compact); invalid UTF-8 becomes U+FFFD, so it never throws.
std::string ov_json_dump(const nlohmann::json& j, int indent);
// As ov_json_dump for values that hold secrets: every buffer the text passes through is
// overwritten before it is freed. The caller wipes the result.
std::string ov_json_dump_secret(const nlohmann::json& j, int indent);
// Each LF becomes CR LF, as a text-mode stream on Windows writes it.
std::string ov_json_crlf(const std::string& text);

// obj[key] as text: "" when absent, false when present with another JSON kind.
bool ov_json_text_member(const nlohmann::json& obj, const char* key, std::string& out);

// Overwrites every string value inside the value (at any depth), then sets it to null.
void ov_json_wipe(nlohmann::json& j);
// Wipes the value when the scope ends, on every return path.
struct OvJsonWipe {
    nlohmann::json* target;
    ~OvJsonWipe() { ov_json_wipe(*target); }
};
// Sets obj[key] to value, wiping the member it replaces first.
void ov_json_set_wiped(nlohmann::json& obj, const std::string& key, nlohmann::json value);
// Removes obj[key] when present, wiping it first.
void ov_json_erase_wiped(nlohmann::json& obj, const std::string& key);
