// The vertical scroll bar of a window that scrolls a column of cards by the shared rule
// (ui/model/card_scroll.h). The window keeps the position in its own record and hands it in;
// these keep the bar in step with it and repaint what moved. Window thread only.
#pragma once

#include "ui/model/card_scroll.h"

#include <windows.h>

// Clamps the position to the content and page, then sets the bar's range, page and position
// together. The bar stays, disabled, when everything fits, so the client keeps its width.
void ui_card_scroll_bar(HWND window, int& position, int content_height, int page);
// WM_VSCROLL with its request (the low word of wParam): the new position, and when it moved,
// the bar updated and the window repainted.
void ui_card_scroll_on_vscroll(HWND window, int& position, int request, int content_height, int page);
// WM_MOUSEWHEEL with its delta: one line, as ui_card_wheel says.
void ui_card_scroll_on_wheel(HWND window, int& position, int wheel_delta, int content_height, int page);
