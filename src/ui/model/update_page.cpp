/*
 * Finds the announced version in a product page and formats versions as text.
 * parse_product_page_version keeps only the last ui_update_scan_tail bytes, turns
 * non-breaking-space entities into blanks and drops tags. It then looks for "version" without
 * regard to case and reads the run of digits and points after it. parse_version_thousandths turns
 * that run into thousandths: a run with a point is read as a decimal, one without as a plain
 * count.
 */
#include "ui/model/update_page.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The largest version accepted, in thousandths, which is 1000.000.
constexpr long long max_thousandths = 1000000;

void replace_all(std::string& text, const std::string& from, const std::string& to)
{
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Skipping past the inserted text keeps a replacement from being matched again.
        at += to.size();
    }
}

// Each tag becomes one blank, so "version<b>0.010</b>" still separates the word from the number.
std::string strip_tags(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    bool in_tag = false;
    for (char c : text) {
        if (c == '<') {
            in_tag = true;
        } else if (c == '>') {
            in_tag = false;
            out.push_back(' ');
        } else if (!in_tag) {
            out.push_back(c);
        }
    }
    return out;
}

std::string lower_ascii(std::string s)
{
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Example: in "Current build ... Version 0.010 ... version 0.009" the anchor is the first
// "version" after "current build". Without "current build" it is the last "version" in the text.
size_t find_anchor(const std::string& lower)
{
    const size_t build = lower.find("current build");
    if (build != std::string::npos) {
        const size_t after = lower.find("version", build);
        if (after != std::string::npos) return after;
    }
    return lower.rfind("version");
}

std::string trim_controls(const std::string& text)
{
    // Drops bytes up to 0x20, that is blanks and control characters, from both ends.
    size_t start = 0, end = text.size();
    while (start < end && static_cast<unsigned char>(text[start]) <= 0x20) ++start;
    while (end > start && static_cast<unsigned char>(text[end - 1]) <= 0x20) --end;
    return text.substr(start, end - start);
}

int from_decimal(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Example: "1.5" scales to 1500, and "0.0004" scales to 0.4 and rounds to 0. The range check
    // below keeps the cast to int within bounds.
    if (end == text.c_str() || errno == ERANGE || !std::isfinite(value) || value < 0) return -1;
    const double scaled = value * 1000.0;
    if (scaled > static_cast<double>(max_thousandths)) return -1;
    return static_cast<int>(std::llround(scaled));
}

// strtoll rather than strtol: Windows' long is 32-bit and would saturate silently.
int from_integer(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE || value < 0 || value > max_thousandths) return -1;
    return static_cast<int>(value);
}

}  // namespace

size_t curl_append_capped(char* data, size_t size, size_t count, void* body)
{
    auto* text = static_cast<std::string*>(body);
    const size_t bytes = size * count;
    text->append(data, bytes);
    // The chunk is appended before the check, so the string can end up holding the refused chunk
    // past the cap.
    return text->size() <= ui_update_body_cap ? bytes : 0;
}

int parse_product_page_version(const std::string& body)
{
    // Only the tail is searched, so a "current build" that lies before the last
    // ui_update_scan_tail bytes of a long page is not seen.
    std::string text = body.size() > ui_update_scan_tail ? body.substr(body.size() - ui_update_scan_tail) : body;
    replace_all(text, "&nbsp;", " ");
    replace_all(text, "&#160;", " ");
    replace_all(text, "&NBSP;", " ");
    text = strip_tags(text);
    // lower_ascii changes letters byte for byte, so an index found in lower is also valid in text.
    const std::string lower = lower_ascii(text);
    const size_t anchor = find_anchor(lower);
    if (anchor == std::string::npos) return -1;
    // 7 is the length of "version". Blanks, colons, equals signs and tabs after it are skipped.
    size_t i = anchor + 7;
    while (i < text.size() && (text[i] == ' ' || text[i] == ':' || text[i] == '=' || text[i] == '\t')) ++i;
    size_t end = i;
    while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == '.')) ++end;
    // If no digit or point follows the separators, as in "version history", the result is -1; no
    // later "version" is tried.
    if (end == i) return -1;
    return parse_version_thousandths(text.substr(i, end - i));
}

int parse_version_thousandths(const std::string& text)
{
    const std::string trimmed = trim_controls(text);
    if (trimmed.empty()) return -1;
    // A run such as "1.2.3" still has a point, so strtod reads "1.2" and the result is 1200.
    if (trimmed.find('.') != std::string::npos) return from_decimal(trimmed);
    return from_integer(trimmed);
}

std::string ui_version_text(int thousandths)
{
    // Example: 10 prints as "0.010", and -1 prints this build's "0.003".
    if (thousandths < 0) thousandths = ui_build_version;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", thousandths / 1000.0);
    return buf;
}

std::string ui_version_label(bool update_available, const std::string& product_page)
{
    if (update_available) return "Update available, " + product_page;
    return "Version " + ui_version_text(ui_build_version);
}
