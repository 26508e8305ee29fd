/*
 * Returns a JSON object's string member, or "" for anything else.
 */
#include "chain/json_text.h"

std::string ov_json_text(const nlohmann::json& obj, const char* key)
{
    if (!obj.is_object()) return {};
    auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}
