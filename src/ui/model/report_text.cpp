/*
 * Checks the Report window's text and sender, and builds the report record. ui_report_text reads
 * at most 2,199 UTF-16 units, trims them and converts them to UTF-8. ui_report_refusal words the
 * first check that fails, and ui_report_record serialises fixed fields with the two handles.
 */
#include "ui/model/report_text.h"

#include "ui/model/book_view.h"

#include <nlohmann/json.hpp>

namespace {

bool is_trimmed_unit(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

std::u16string trim_both(const std::u16string& text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && is_trimmed_unit(text[begin])) ++begin;
    while (end > begin && is_trimmed_unit(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

} // namespace

UiReportText ui_report_text(const std::u16string& edit_text)
{
    UiReportText r;
    // The cut comes before the trim, so nothing past unit 2,199 is ever read or trimmed.
    r.utf8 = ui_u16_to_utf8(trim_both(edit_text.substr(0, ui_report_read_units)));
    r.ok = !r.utf8.empty() && r.utf8.size() <= ui_report_max_bytes;
    return r;
}

std::string ui_report_refusal(bool connected, const std::string& handle, const std::u16string& edit_text)
{
    // Connection and handle are checked before the text, so an unconnected user never sees the
    // text complaint.
    if (!connected || handle.empty()) return "Connect Kelvo and publish a paymail first.";
    if (!ui_report_text(edit_text).ok) return "Write a report (max 2000 characters).";
    return "";
}

std::string ui_report_record(const std::string& handle, const std::string& to_handle)
{
    const nlohmann::json record = {{"app", "Tovani"},          {"handle", handle}, {"location", "tovani"},
                                   {"protocol", "VKR-Relay"}, {"to_handle", to_handle}, {"type", "report"}};
    // A handle is the wallet's own text; a malformed byte must not make the dump throw.
    return record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
