// Reading the latest published version out of the product page, and the version texts.
// Versions are integers in thousandths: 0.003 is 3, 1.5 is 1500.
#pragma once

#include <cstddef>
#include <string>

// This build's version in thousandths (0.003).
constexpr int ui_build_version = 3;
// The most of the page the check reads, and the tail of it that is searched.
constexpr size_t ui_update_body_cap = 400000;
constexpr size_t ui_update_scan_tail = 24000;

// libcurl write callback, its data a std::string: appends the chunk, then takes it (returns
// size*count) while the body is at most ui_update_body_cap bytes long, 0 once it is longer.
size_t curl_append_capped(char* data, size_t size, size_t count, void* body);
// The version the page announces: after "current build" its first "version", else the last
// "version"; -1 when none or when the number there is bad.
int parse_product_page_version(const std::string& body);
// "1.5" -> 1500 (a number with a point is BSV-like, rounded to thousandths); "7" -> 7 (taken
// as thousandths). -1 for an empty text, no number, a negative, non-finite or out-of-range
// one, or one above 1,000,000 thousandths.
int parse_version_thousandths(const std::string& text);
// v / 1000 with three decimals ("0.003"); a negative v is taken as this build's.
std::string ui_version_text(int thousandths);
// The version label: "Update available, <page>" when newer, else "Version 0.003".
std::string ui_version_label(bool update_available, const std::string& product_page);
