// BSV-20 and BSV-21 inscription bodies and token amounts. Amounts never pass through
// fixed-width integers: they travel as decimal digit texts, and a token's decimals travel
// beside them as text and are never applied. Pure functions; any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The fields of one BSV-20 body, all texts, empty when absent.
struct Bsv20Fields {
    std::string op;    // "deploy+mint", "transfer", ... as written
    std::string id;    // BSV-21 token id as written
    std::string amt;   // as ov_kelvo_json_amt reads it, not yet normalised
    std::string sym;
    std::string dec;   // as ov_kelvo_json_dec reads it
    std::string icon;
    std::string name;  // after ov_kelvo_clean_name
};

// Longest display name kept, in bytes.
constexpr size_t OV_KELVO_NAME_MAX = 48;

// Without leading spaces and tabs and trailing spaces, tabs and LFs, then at most 48 bytes,
// cut back to a whole UTF-8 character so that no JSON dump of it can fail.
std::string ov_kelvo_clean_name(const std::string& text);
// Display name of an inscription's text: the cleaned "name" of a JSON object (empty when it
// has none), else the cleaned text itself when it is at most 48 bytes without a zero byte.
std::string ov_kelvo_name_from_text(const std::string& text);
// value["amt"] as decimal text: a string unchanged, an integer of 0 or more printed; "" else.
std::string ov_kelvo_json_amt(const nlohmann::json& value);
// value["dec"] as text: a string unchanged, any integer printed; "" else.
std::string ov_kelvo_json_dec(const nlohmann::json& value);
// Reads a "p":"bsv-20" body into fields (reset first); true when it carries an amount. A
// member of the wrong JSON type ends the reading with false, keeping the fields read so far.
bool ov_kelvo_parse_bsv20(const std::vector<uint8_t>& content, Bsv20Fields& fields);
// The digits without blanks (space, tab) around them and without leading zeros ("0" stays);
// "" when anything else is in the text.
std::string ov_kelvo_norm_digits(const std::string& text);
// a - b over the length of a, normalised; "0" for an empty a. The caller ensures a >= b.
std::string ov_kelvo_dec_sub(const std::string& a, const std::string& b);
// a + b of the normalised texts, a text that is not a plain number counting as 0.
std::string ov_kelvo_dec_add(const std::string& a, const std::string& b);
// True when a < b once both are normalised (a text that is not a plain number counts as 0).
bool ov_kelvo_dec_less(const std::string& a, const std::string& b);
