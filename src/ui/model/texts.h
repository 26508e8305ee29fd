// Text rules of the windows that need no window: trimming, the transaction id inside a
// result, the red error test, the status line's animation, dates and explorer addresses.
// UTF-8 in, UTF-8 out: every rule here looks only at ASCII characters.
#pragma once

#include <cstdint>
#include <string>

// Without blanks and tabs at the start, and blanks, tabs, CR and LF at the end.
std::string ui_trim(const std::string& text);
std::u16string ui_trim16(const std::u16string& text);
// The first run of 64 hexadecimal digits, as it stands (a longer run gives its first 64); "".
std::string first_hex64_run(const std::string& text);
// True when, after leading blanks and tabs, the text begins with "error" in any letter case.
bool is_error_text(const std::string& text);

// One status line: the text without its trailing points, and whether it animates (it ended
// in "..." and was at least 3 characters long).
struct UiStatusLine {
    std::string text;
    bool animated = false;
};
UiStatusLine ui_status_line(const std::string& text);
// The animated suffix for a dot count: "", ".", "..", "..." by count modulo 4.
std::string ui_status_suffix(int dot_count);

// The local date of t ("%Y-%m-%d") for t above 0; "-" otherwise or when the C library cannot
// convert it.
std::string ui_date_text(int64_t unix_seconds);

// The chain explorer's site, whose "/tx/<txid>" page shows a transaction.
extern const char* const ui_explorer_base;
// The page of a txid of exactly 64 hex digits (lower-cased); "" for anything else.
std::string ui_tx_page_url(const std::string& txid, const std::string& explorer_base);
