/*
 * Converts text between UTF-8 and the wide strings Win32 takes, and wraps the shared text helpers
 * for wide callers. It also handles clipboard text and opening a transaction's page. The
 * conversions return an empty string on empty, oversized or failed input.
 */
#include "ui/win_text.h"

#include "platform/platform.h"
#include "ui/model/amounts.h"
#include "ui/model/texts.h"

#include <climits>
#include <cstring>

std::wstring utf8_to_wide(const std::string& text)
{
    // The Win32 converters take int lengths, so anything longer than INT_MAX is refused instead of
    // truncated.
    if (text.empty() || text.size() > INT_MAX) return L"";
    // The first call asks for the output length; the buffer is then sized exactly and filled by
    // the second call.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return L"";
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

std::string wide_to_utf8(const std::wstring& text)
{
    if (text.empty() || text.size() > INT_MAX) return "";
    const int len = static_cast<int>(text.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), len, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return "";
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), len, &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring trim_wide(const std::wstring& text)
{
    // Copies each 16-bit wchar_t unit to char16_t and back, so the shared trimmer works on the
    // same code units.
    const std::u16string in(text.begin(), text.end());
    const std::u16string out = ui_trim16(in);
    return std::wstring(out.begin(), out.end());
}

bool is_error_text(const std::wstring& text)
{
    return is_error_text(wide_to_utf8(text));
}

std::wstring format_bsv_w(int64_t satoshis)
{
    return utf8_to_wide(format_bsv(satoshis));
}

bool parse_bsv_amount(const std::wstring& text, int64_t& satoshis)
{
    for (wchar_t c : text) {
        if (c > 0x7f) return false;  // only ASCII digits and the point are amounts
    }
    return parse_bsv_amount(wide_to_utf8(text), satoshis);
}

std::wstring ui_date_text_w(int64_t unix_seconds)
{
    return utf8_to_wide(ui_date_text(unix_seconds));
}

bool ui_copy_to_clipboard(HWND owner, const std::wstring& text)
{
    if (!OpenClipboard(owner)) return false;
    // EmptyClipboard runs before the allocation, so a failed copy still leaves the clipboard
    // empty.
    EmptyClipboard();
    // One character more than the text, so the terminating NUL is copied as well: a 3-character
    // text takes 8 bytes.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    bool handed = false;
    if (block) {
        void* p = GlobalLock(block);
        if (p) {
            std::memcpy(p, text.c_str(), bytes);
            GlobalUnlock(block);
            handed = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
        }
        // The clipboard owns the block only once SetClipboardData took it.
        if (!handed) GlobalFree(block);
    }
    CloseClipboard();
    return handed;
}

std::wstring ui_clipboard_text(HWND owner)
{
    if (!OpenClipboard(owner)) return L"";
    std::wstring text;
    HANDLE h = GetClipboardData(CF_UNICODETEXT);
    if (h) {
        const auto* p = static_cast<const wchar_t*>(GlobalLock(h));
        if (p) {
            // Copies the block up to its first NUL.
            text = p;
            GlobalUnlock(h);
        }
    }
    CloseClipboard();
    return text;
}

bool ui_open_tx(const std::string& txid)
{
    const std::string url = ui_tx_page_url(txid, ui_explorer_base);
    // ui_tx_page_url answers empty for texts it rejects, and only a non-empty URL reaches the
    // opener.
    if (url.empty()) return false;
    return ov_platform_open_url(url);
}
