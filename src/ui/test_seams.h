// The Win32 half's test seams. Production code never calls these. Window thread.
#pragma once

#include <string>

// While set, every note goes to the recorder instead of a message box; its answer is the
// confirm note's answer. Null restores the message boxes.
using UiNoteRecorder = bool (*)(const std::wstring& title, const std::wstring& text, bool confirm);
void ui_record_notes_for_test(UiNoteRecorder recorder);

// Called at the end of each of the listings list's paints (its CDDS_POSTPAINT), for the
// benchmark build's keystroke-to-repaint figure. Null stops it.
void ui_list_postpaint_for_bench(void (*hook)());
