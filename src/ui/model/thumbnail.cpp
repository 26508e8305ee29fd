/*
 * Chooses the content a listing thumbnail shows and, for JSON content, follows its "icon" member.
 * A parse failure is caught and returned as false rather than thrown.
 */
#include "ui/model/thumbnail.h"

#include <nlohmann/json.hpp>

std::string ui_thumbnail_key(const TovaniListingRow& row)
{
    return row.icon.empty() ? row.origin : row.icon;
}

bool ui_content_is_json(const std::string& content_type, const std::string& bytes)
{
    if (content_type.find("bsv-20") != std::string::npos || content_type.find("json") != std::string::npos) return true;
    // Any bytes of three or more that open with "{" count, whatever the type says.
    return bytes.size() >= 3 && bytes[0] == '{';
}

bool ui_json_icon_key(const std::string& bytes, std::string& key)
{
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(bytes);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    if (!doc.is_object()) return false;
    auto it = doc.find("icon");
    if (it == doc.end() || !it->is_string()) return false;
    key = it->get<std::string>();
    return true;
}
