// Scrolling a window's column of cards (the Complete window, Listings & Offers): lines of
// 40 px, pages of one visible page, the thumb by the bar's 32-bit track position (the 16-bit
// one in WM_VSCROLL wraps past 65,535 px), every result clamped to 0 .. max(content - page, 0).
// Each window brings its own page, since their footers differ.
#pragma once

enum class UiScrollCode { line_up, line_down, page_up, page_down, thumb, other };

constexpr int ui_card_scroll_line = 40;

// The highest position: content height - page, at least 0.
int ui_card_scroll_max(int content_height, int page);
// The position held within 0 .. ui_card_scroll_max.
int ui_card_scroll_clamp(int position, int content_height, int page);
// The position after a scroll bar request; thumb is read only for UiScrollCode::thumb.
int ui_card_scroll(int position, UiScrollCode code, int thumb, int content_height, int page);
// A wheel turn: one line down for a delta of 0 or below, else one line up.
int ui_card_wheel(int position, int wheel_delta, int content_height, int page);
