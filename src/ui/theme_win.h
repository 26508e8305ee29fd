// The live theme on Win32 objects: the four theme brushes, the dark title bar and a list
// view's colours. Window thread only.
#pragma once

#include <windows.h>

// The theme brushes: window (slot 0), panel (slot 1), caption (slot 11) and the banner band
// (#040812 in every theme). Null until ui_make_theme_brushes.
extern HBRUSH ui_brush_window;
extern HBRUSH ui_brush_panel;
extern HBRUSH ui_brush_caption;
extern HBRUSH ui_brush_band;

// Deletes the brushes that exist and makes them anew from the live palette.
void ui_make_theme_brushes();
// Deletes the brushes (the main window's destruction).
void ui_delete_theme_brushes();
// Dark mode, caption (slot 11), border (slot 2) and title text (slot 3); systems without
// these attributes keep their title bar.
void ui_apply_dark_title(HWND window);
// Unthemed drawing and the palette's colours on a list view and its header; nothing for null.
void ui_apply_list_colors(HWND list);
