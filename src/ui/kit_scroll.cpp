/*
 * Turns WM_VSCROLL requests and wheel deltas into a new card-scroll position by the shared
 * ui_card_scroll and ui_card_wheel rules, and keeps the window's vertical bar in step. The caller
 * owns the position and passes it by reference. Each change goes through move_to, which stores it,
 * resets the bar and invalidates the client without erasing. A request that leaves the position
 * where it was changes nothing.
 */
#include "ui/kit_scroll.h"

#include <algorithm>

namespace {

// Both the live drag and the drag's end count as thumb. Every other request, such as SB_TOP or
// SB_ENDSCROLL, becomes other.
UiScrollCode scroll_code(int request)
{
    switch (request) {
    case SB_LINEUP: return UiScrollCode::line_up;
    case SB_LINEDOWN: return UiScrollCode::line_down;
    case SB_PAGEUP: return UiScrollCode::page_up;
    case SB_PAGEDOWN: return UiScrollCode::page_down;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return UiScrollCode::thumb;
    default: return UiScrollCode::other;
    }
}

// The message carries only the thumb's low 16 bits; the bar's own track position is 32-bit.
int track_position(HWND window)
{
    // Read for every request, not only thumb ones. ui_card_scroll decides whether it uses it.
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_TRACKPOS;
    GetScrollInfo(window, SB_VERT, &si);
    return si.nTrackPos;
}

void move_to(HWND window, int& position, int next, int content_height, int page)
{
    // An unchanged position skips the bar update and the repaint.
    if (next == position) return;
    position = next;
    ui_card_scroll_bar(window, position, content_height, page);
    InvalidateRect(window, nullptr, FALSE);
}

}  // namespace

void ui_card_scroll_bar(HWND window, int& position, int content_height, int page)
{
    // Clamped before the bar is set, so the stored position and the bar's position always agree.
    position = ui_card_scroll_clamp(position, content_height, page);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    // A negative content height gives a range of 0 to 0.
    si.nMax = std::max(content_height, 0);
    si.nPage = static_cast<UINT>(page);
    si.nPos = position;
    SetScrollInfo(window, SB_VERT, &si, TRUE);
}

void ui_card_scroll_on_vscroll(HWND window, int& position, int request, int content_height, int page)
{
    const int next = ui_card_scroll(position, scroll_code(request), track_position(window), content_height, page);
    move_to(window, position, next, content_height, page);
}

void ui_card_scroll_on_wheel(HWND window, int& position, int wheel_delta, int content_height, int page)
{
    move_to(window, position, ui_card_wheel(position, wheel_delta, content_height, page), content_height, page);
}
