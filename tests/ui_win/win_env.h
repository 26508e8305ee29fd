// What the Win32 tests of the interface share: COM and GDI+ started once per test program.
#pragma once

#include <windows.h>

#include <string>
#include <vector>
#include <cstdint>

// Starts COM (apartment-threaded) and GDI+ for the program; stopped at exit.
void ui_win_test_start();
// A 32-bit top-down DIB section of w x h with a memory DC selected into it.
struct UiTestCanvas {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* px = nullptr;
    int w = 0, h = 0;
    UiTestCanvas(int width, int height);
    ~UiTestCanvas();
    UiTestCanvas(const UiTestCanvas&) = delete;
    UiTestCanvas& operator=(const UiTestCanvas&) = delete;
    // The pixel as a COLORREF (alpha dropped).
    COLORREF at(int x, int y) const;
};
// Writes a 32-bit top-down bitmap's pixels as a PNG through WIC; false on failure.
bool ui_test_save_png(const std::wstring& path, const uint32_t* px, int w, int h);
// The bytes of a fixture under tests/data/images.
std::vector<uint8_t> ui_test_image(const std::string& name);
// Where screenshots go (build/screenshots of the worktree), created on demand.
std::wstring ui_test_screenshot_path(const std::wstring& name);
