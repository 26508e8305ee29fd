#include "ui/note.h"

#include "ui/test_seams.h"
#include "ui/win_text.h"

namespace {
UiNoteRecorder note_recorder = nullptr;
}  // namespace

void ui_record_notes_for_test(UiNoteRecorder recorder)
{
    note_recorder = recorder;
}

bool ui_note(HWND owner, const std::wstring& title, const std::wstring& text, const std::vector<std::string>& txids,
             bool confirm)
{
    if (note_recorder) return note_recorder(title, text, confirm);
    if (confirm) return MessageBoxW(owner, text.c_str(), title.c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
    // A message box waits for its answer; a plain note must not hold the window thread, so
    // it shows from a thread of its own without an owner.
    struct Args {
        std::wstring title, text;
    };
    auto* args = new Args{title, text};
    HANDLE t = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* a = static_cast<Args*>(p);
            MessageBoxW(nullptr, a->text.c_str(), a->title.c_str(), MB_OK | MB_ICONINFORMATION);
            delete a;
            return 0;
        },
        args, 0, nullptr);
    if (t) CloseHandle(t);
    else delete args;
    (void)txids;
    return false;
}
