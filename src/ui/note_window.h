// The one message box of the program: a plain note (modeless, the caller goes on) or a
// confirm note (modal: the main window is disabled while a nested loop waits for the
// answer). At most one note is open; showing one closes the one before. Window thread only.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// One note's contents, owned by its window from creation to WM_DESTROY.
struct UiNoteParams {
    std::wstring text;
    std::vector<std::string> txids;  // the first 8 get a "txid" button
    bool confirm = false;
    std::wstring confirm_label;      // empty: "Yes"
    int result = 2;                  // 1 after the confirm button
};

// Shows a note owned by the main window (ui_kit.main_window). Plain: true once shown, false
// when the window could not be made. Confirm: returns when the note has closed, true only
// when the confirm button closed it.
bool ui_show_note(const std::wstring& title, const std::wstring& text, const std::vector<std::string>& txids = {},
                  bool confirm = false, const wchar_t* confirm_label = nullptr);
LRESULT CALLBACK ui_note_wnd_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
// Places the edit and the buttons for the window's client size; null parameters lay out as a
// plain note without txids.
void ui_note_layout(HWND window, const UiNoteParams* params);
// The open note (null when none), for the message loop's keyboard handling.
HWND ui_note_window();
// 1 when the most recently shown note was confirmed, else 2.
int ui_note_last_result();
