// What the tests that run the main window in their own process share: the process set up
// with every service at a closed loopback port (each load fails fast, nothing leaves the
// machine), the result queue posting to the main window, and a message pump.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

// Once per suite: COM and GDI+, common controls, LOCALAPPDATA at a temporary folder of the
// name given, the closed-port settings, and the result queue posting to the main window;
// false when the settings were refused.
bool ui_test_main_suite_start(const wchar_t* data_folder);
// Undoes the suite's queue poster and settings.
void ui_test_main_suite_end();
// Holds a stand-in wallet as the worker calls see it, with this identity key and paymail alias
// (only they matter to these tests); an empty identity lets go of it.
void ui_test_hold_identity(const std::string& identity, const std::string& alias = "");
// Per test: an empty queue and a fresh main window, shown without activation.
HWND ui_test_open_main_window();
// Destroys the main window, waits for its workers and empties the queue.
void ui_test_close_main_window();
// The result queue's poster the suites install: a post to the main window.
bool ui_test_post_to_main(unsigned message, uintptr_t wparam, intptr_t lparam);
// Dispatches this thread's waiting messages as the program's loop does (the modeless windows
// see their keys first; a quit is dropped).
void ui_test_dispatch_waiting();
// Dispatches this thread's messages until done() holds; false after timeout_ms.
template <typename Pred>
bool ui_test_pump_until(Pred done, int timeout_ms)
{
    const DWORD end = GetTickCount() + static_cast<DWORD>(timeout_ms);
    while (!done()) {
        if (GetTickCount() > end) return false;
        ui_test_dispatch_waiting();
        Sleep(5);
    }
    return true;
}
// Dispatches this thread's messages for ms milliseconds.
void ui_test_pump_for(int ms);
