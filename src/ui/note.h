// The main window's way to the Note window: a plain note does not wait, a confirm note asks
// and answers whether the user confirmed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Shows text titled title. txids are the transactions the note offers to open. Returns true
// only when a confirm note was confirmed; confirm_label names its button ("Yes" when null).
// The note is owned by the main window.
bool ui_note(HWND owner, const std::wstring& title, const std::wstring& text, const std::vector<std::string>& txids,
             bool confirm, const wchar_t* confirm_label = nullptr);
