// Flicker-free painting for windows whose whole client is redrawn at once (the Complete
// window's cards as they scroll).
#include "ui/kit_paint.h"

#include <algorithm>

void ui_paint_double_buffered(HWND window, HDC dc, void (*painter)(HWND window, HDC dc))
{
    RECT rc{};
    GetClientRect(window, &rc);
    const int w = std::max<int>(rc.right - rc.left, 1);
    const int h = std::max<int>(rc.bottom - rc.top, 1);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = mem ? CreateCompatibleBitmap(dc, w, h) : nullptr;
    if (!bmp) {
        // Without the memory bitmap the painting still happens, straight on the screen.
        if (mem) DeleteDC(mem);
        painter(window, dc);
        return;
    }
    HGDIOBJ old = SelectObject(mem, bmp);
    painter(window, mem);
    BitBlt(dc, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}
