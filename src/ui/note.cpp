/*
 * Routes each note either to a recorder set for tests or to the Note window.
 */
#include "ui/note.h"

#include "ui/note_window.h"
#include "ui/test_seams.h"

namespace {
UiNoteRecorder note_recorder = nullptr;
}  // namespace

void ui_record_notes_for_test(UiNoteRecorder recorder)
{
    note_recorder = recorder;
}

bool ui_note(HWND, const std::wstring& title, const std::wstring& text, const std::vector<std::string>& txids,
             bool confirm, const wchar_t* confirm_label)
{
    if (note_recorder) return note_recorder(title, text, confirm);
    const bool answer = ui_show_note(title, text, txids, confirm, confirm_label);
    // A plain note is shown and returns false, since only a confirmed confirm note answers true.
    return confirm && answer;
}
