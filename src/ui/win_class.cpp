/*
 * Registers a window class for the executable's module with the arrow cursor, the module's icon
 * resource and the caller's background brush, and treats an existing class of the same name as
 * success.
 */
#include "ui/win_class.h"

bool ui_register_window_class(const wchar_t* name, WNDPROC proc, HBRUSH background, UINT style)
{
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hIcon = LoadIconW(wc.hInstance, MAKEINTRESOURCEW(101));
    wc.hbrBackground = background;
    wc.lpszClassName = name;
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}
