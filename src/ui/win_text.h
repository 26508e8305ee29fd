// UTF-8 <-> UTF-16 at the Win32 boundary, the clipboard, and opening a transaction's page.
// Window thread, except the conversions (any thread).
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// MultiByteToWideChar(CP_UTF8) over every byte (embedded NULs kept; malformed bytes U+FFFD).
std::wstring utf8_to_wide(const std::string& text);
// WideCharToMultiByte(CP_UTF8), no default character.
std::string wide_to_utf8(const std::wstring& text);
std::wstring trim_wide(const std::wstring& text);
bool is_error_text(const std::wstring& text);
// The amount texts of the windows.
std::wstring format_bsv_w(int64_t satoshis);
bool parse_bsv_amount(const std::wstring& text, int64_t& satoshis);
std::wstring ui_date_text_w(int64_t unix_seconds);

// Puts the text on the clipboard as CF_UNICODETEXT, owned by owner; false when the clipboard
// could not be opened or the block not handed over.
bool ui_copy_to_clipboard(HWND owner, const std::wstring& text);
// The clipboard's CF_UNICODETEXT; "" when none.
std::wstring ui_clipboard_text(HWND owner);
// Opens the explorer page of a 64-hex-digit txid (lower-cased); other texts do nothing.
// True when the page was handed to the opener.
bool ui_open_tx(const std::string& txid);
