// Which content a listing's thumbnail shows: the row's icon (else its origin), and, when that
// content is a JSON document such as a token's deploy inscription, the content its "icon"
// names. The loading and decoding happen on the window side.
#pragma once

#include "tovani/book_rows.h"

#include <string>

// The content key: icon, else origin; "" when the row has neither.
std::string ui_thumbnail_key(const TovaniListingRow& row);
// True for a JSON document: a type naming "bsv-20" or "json", or untyped bytes opening with "{".
bool ui_content_is_json(const std::string& content_type, const std::string& bytes);
// The text member "icon" of a JSON object; false for bytes that do not parse, a non-object,
// or an "icon" that is missing or not a text.
bool ui_json_icon_key(const std::string& bytes, std::string& key);
