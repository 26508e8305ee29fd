// The installer's Win32 side: the process-wide state shared by the install steps, the window
// and the painting, and the functions each of those files offers the others.
#pragma once

#include "setup_rules.h"

#include <windows.h>
#include <shellapi.h>

#include <string>

// The one setup run; window thread only.
struct SetupState {
    bool remove_mode = false;
    bool start_menu = true;          // make the two start-menu shortcuts
    bool desktop = true;             // make the desktop shortcut
    bool open_when_finished = true;  // start the program after a windowed install
    std::wstring status;             // the last status or error line
    int progress = 0;                // 0..100, the progress bar
    bool done = false;               // an install or removal ran to its end
    bool busy = false;               // a step runs inside the main button's press
    bool window_gone = false;        // the window closed while a step dispatched messages
    HWND main = nullptr;
    HWND edit = nullptr;
    HWND status_label = nullptr;
};
extern SetupState g_setup;

// Install and removal (setup_install_win32.cpp).
void setup_set_status(const std::wstring& text);
std::wstring setup_default_folder();
// The folder of a valid existing install (see setup_verified_folder), else the default one.
std::wstring setup_start_folder();
std::wstring setup_start_menu_folder();
std::wstring setup_folder_from_edit();
// "InstallLocation" of the Uninstall entry when it is a REG_SZ, separators trimmed; else "".
std::wstring setup_installed_folder();
// The folder when it passes setup_check_folder and holds the program or the setup copy; else "".
std::wstring setup_verified_folder(const std::wstring& folder);
// The running program's full path, however long.
std::wstring setup_own_path();
bool setup_install(HWND window, const std::wstring& folder);
void setup_uninstall(HWND window);

// Late-loaded system libraries (setup_system_win32.cpp): looked up in System32 only.
HMODULE setup_system_library(const wchar_t* name);
bool setup_gdiplus_start();
void setup_gdiplus_stop();
void setup_set_dark_caption(HWND window);
void setup_theme_off(HWND control);
int setup_system_dpi();
int setup_window_dpi(HWND window);
int setup_dpi_for_monitor(HMONITOR monitor);
bool setup_adjust_rect(RECT& rect, DWORD style, int dpi);

// Geometry and drawing (setup_paint_win32.cpp).
extern int g_setup_dpi;
extern bool g_setup_dpi_changing;
extern HBRUSH g_setup_background;
extern HBRUSH g_setup_panel;
SetupLayout setup_layout(HWND window);
void setup_create_fonts();
void setup_delete_drawing();
HFONT setup_body_font();
void setup_paint(HWND window);
void setup_draw_button(const DRAWITEMSTRUCT* item, bool primary);
void setup_place_controls(HWND window, const SetupLayout& layout);
void setup_place_folder_edit();
void setup_round_corners(HWND control);
LRESULT CALLBACK setup_edit_proc(HWND window, UINT message, WPARAM wp, LPARAM lp);
LRESULT CALLBACK setup_button_proc(HWND window, UINT message, WPARAM wp, LPARAM lp);
// True when the client point lies on one of the two web addresses; which: 0 product, 1 wallet.
bool setup_link_at(int x, int y, int& which);

// Control ids.
constexpr int kSetupEditId = 301;
constexpr int kSetupBrowseId = 302;
constexpr int kSetupMainButtonId = 303;

// GDI+ flat functions, looked up in the late-loaded gdiplus.dll (null when it is absent).
void* setup_gdiplus_proc(const char* name);
bool setup_gdiplus_ready();
void setup_subclass_edit(HWND edit);
void setup_subclass_button(HWND button);
