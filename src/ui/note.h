// The program's message window, in its simplest form until the Note window takes its place:
// a plain note does not wait, a confirm note asks and answers whether the user confirmed.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// Shows text titled title, owned by owner. txids are the transactions the note offers to
// open. Returns true only when a confirm note was confirmed.
bool ui_note(HWND owner, const std::wstring& title, const std::wstring& text, const std::vector<std::string>& txids,
             bool confirm);
