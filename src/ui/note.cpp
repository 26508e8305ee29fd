#include "ui/note.h"

#include "ui/note_window.h"

bool ui_note(HWND, const std::wstring& title, const std::wstring& text, const std::vector<std::string>& txids,
             bool confirm)
{
    const bool answer = ui_show_note(title, text, txids, confirm, nullptr);
    return confirm && answer;
}
