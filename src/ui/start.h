// The steps of the program's start that touch the system: the working folder, the single
// instance, the executable's folder, the banner, and the message loop's modeless windows.
// Window thread.
#pragma once

#include <windows.h>

#include <string>

// Makes the executable's folder the working folder (left as it is when unknown).
void ui_set_working_folder();
// When a main window of this program is open: restores it if minimised, brings it to the
// front and answers true.
bool ui_raise_running_instance();
// The executable's folder in the ANSI code page ("" when unknown).
std::string ui_exe_folder_ansi();
// The banner picture of resource RCDATA 103 at its own size; null when missing or undecodable.
HBITMAP ui_load_banner(HINSTANCE instance);

// The modeless windows whose keyboard messages the loop offers first (Settings, Note, ...);
// the windows register themselves and clear their slot when destroyed.
constexpr int ui_modeless_slots = 8;
extern HWND ui_modeless[ui_modeless_slots];
// True when one of them consumed the message.
bool ui_offer_to_modeless(MSG* msg);
