// Reading a text member out of a JSON answer, file or record that may have any shape: the
// one reader behind the services' answers, the ordinal records and the wallet's own files.
// Pure; never throws; safe on any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// obj[key] when obj is an object whose member there is a JSON string; "" for an absent key,
// a member of another kind, or an obj that is no object.
std::string ov_json_text(const nlohmann::json& obj, const char* key);
