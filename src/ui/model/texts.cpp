/*
 * Window-free text helpers: trimming for narrow and UTF-16 strings, finding a 64-digit hex run in
 * a result, the error-prefix test, splitting a status text into its base and animation flag, local
 * dates and explorer transaction pages. Each function stands alone and keeps no state.
 */
#include "ui/model/texts.h"

#include <ctime>

const char* const ui_explorer_base = "https://whatsonchain.com";

namespace {

bool is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Shared by ui_trim and ui_trim16. Leading CR and LF are kept; only trailing ones go, so "\r\n ok
// \r\n" becomes "\r\n ok".
template <typename S>
S trim_any(const S& text)
{
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    size_t end = text.size();
    while (end > start) {
        const auto c = text[end - 1];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') break;
        --end;
    }
    return text.substr(start, end - start);
}

bool local_time(int64_t t, std::tm& out)
{
    const std::time_t tt = static_cast<std::time_t>(t);
    // A value that does not survive the round trip through time_t fails here rather than being
    // converted as a wrapped time.
    if (static_cast<int64_t>(tt) != t) return false;
#ifdef _WIN32
    return localtime_s(&out, &tt) == 0;
#else
    return localtime_r(&tt, &out) != nullptr;
#endif
}

}  // namespace

std::string ui_trim(const std::string& text)
{
    return trim_any(text);
}

std::u16string ui_trim16(const std::u16string& text)
{
    return trim_any(text);
}

std::string first_hex64_run(const std::string& text)
{
    size_t run = 0;
    // run counts consecutive hex digits and resets on any other character. The function returns as
    // soon as it reaches 64, so a 70-digit run yields its first 64, starting at i - 63.
    for (size_t i = 0; i < text.size(); ++i) {
        run = is_hex(text[i]) ? run + 1 : 0;
        if (run == 64) return text.substr(i - 63, 64);
    }
    return "";
}

bool is_error_text(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    static const char word[] = "error";
    // i never exceeds size, so this subtraction cannot wrap. "  Error: x" passes with i = 2.
    if (text.size() - i < 5) return false;
    for (size_t k = 0; k < 5; ++k) {
        char c = text[i + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[k]) return false;
    }
    return true;
}

UiStatusLine ui_status_line(const std::string& text)
{
    UiStatusLine line;
    // All trailing points are stripped, but only three or more animate: "Loading..." gives
    // "Loading" and true, while "Done." gives "Done" and false.
    line.animated = text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0;
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '.') --end;
    line.text = text.substr(0, end);
    return line;
}

std::string ui_status_suffix(int dot_count)
{
    int n = dot_count % 4;
    // In C++ the remainder of a negative count is negative, so -1 % 4 gives -1, which becomes 3
    // points here.
    if (n < 0) n += 4;
    return std::string(static_cast<size_t>(n), '.');
}

std::string ui_date_text(int64_t unix_seconds)
{
    if (unix_seconds <= 0) return "-";
    std::tm tm{};
    if (!local_time(unix_seconds, tm)) return "-";
    char buf[64];
    // strftime returns 0 when the text does not fit, which is treated like a failed conversion.
    if (std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm) == 0) return "-";
    return buf;
}

std::string ui_tx_page_url(const std::string& txid, const std::string& explorer_base)
{
    if (txid.size() != 64) return "";
    std::string lower = txid;
    // Upper-case digits are lower-cased, so both cases of one txid give the same page.
    for (char& c : lower) {
        if (!is_hex(c)) return "";
        if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
    }
    return explorer_base + "/tx/" + lower;
}
