// The small Settings window: the colour theme (at once in every open window, remembered in
// ui.json) and the Terms of Use. Modeless, owned by the main window. Window thread only.
#pragma once

#include <windows.h>

// Brings the open Settings window to the front, or opens it beside the main window.
void ui_open_settings();
LRESULT CALLBACK ui_settings_wnd_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
// The open Settings window (null when none), for the message loop's keyboard handling.
HWND ui_settings_window();
// Makes theme index live everywhere, as choosing it in the combo does, and saves it.
void ui_switch_theme(int index);
