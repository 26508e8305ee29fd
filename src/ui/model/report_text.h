// The Report window's checks before anything is sent: who may send, and which text counts.
#pragma once

#include <cstddef>
#include <string>

// The edit's text as the window reads it: at most this many UTF-16 units.
constexpr size_t ui_report_read_units = 2199;
constexpr size_t ui_report_max_bytes = 2000;

struct UiReportText {
    bool ok = false;
    std::string utf8;     // the trimmed text
};
// The first 2,199 units, trimmed of blanks, tabs, CR and LF at both ends, as UTF-8 (a pair the
// read split becomes U+FFFD); ok when it holds 1 to 2,000 bytes.
UiReportText ui_report_text(const std::u16string& edit_text);

// The note that refuses "Send report", or "" when the keys may be asked for.
std::string ui_report_refusal(bool connected, const std::string& handle, const std::u16string& edit_text);

// The report record (the keys sorted, compact): protocol, type, app, handle, to_handle, location.
std::string ui_report_record(const std::string& handle, const std::string& to_handle);
