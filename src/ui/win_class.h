// Registering the program's window classes: one arrow cursor, the program's icon, the given
// background brush.
#pragma once

#include <windows.h>

// Registers the class once per process with the class style given; true when it is registered
// (now or before).
bool ui_register_window_class(const wchar_t* name, WNDPROC proc, HBRUSH background, UINT style = 0);
