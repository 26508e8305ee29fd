// Owner-drawn buttons: the hover subclass, the factory, and placing a secondary window beside
// the main window. Window thread only.
#pragma once

#include <windows.h>

// The procedure on every owner-drawn button: hand cursor, "tv.hot" while the pointer is over it.
LRESULT CALLBACK ui_button_subclass_proc(HWND button, UINT msg, WPARAM wp, LPARAM lp);
// Subclasses a button with ui_button_subclass_proc, capturing the BUTTON class procedure once.
void ui_subclass_button(HWND button);
// A visible owner-drawn BUTTON child with the body font, subclassed; null when creation fails.
HWND ui_create_owner_button(HWND parent, const wchar_t* text, int id, int x, int y, int w, int h);
// Moves the window (outer size w x h) next to main within main's monitor work area; nothing
// when either window is missing.
void ui_place_beside_main(HWND window, HWND main, int w, int h);
