// The Help window "OrvanetTovaniHelp": a fixed page of six cards sized to its text, and
// "Close". It exists at most once; a second press of the help button only raises it. The
// message loop does not offer it keyboard messages, so Esc leaves it open. Window thread.
#pragma once

#include <windows.h>

constexpr const wchar_t* ui_help_class = L"OrvanetTovaniHelp";
// The open Help window; null when closed.
extern HWND ui_help_hwnd;

// The help button's command: raises the open window, else sizes, creates and shows one.
void ui_open_help();
LRESULT CALLBACK ui_help_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Paints the page straight onto dc.
void ui_paint_help(HWND hwnd, HDC dc);
// Places "Close" for the client size.
void ui_help_layout(HWND hwnd);
