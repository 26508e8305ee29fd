/*
 * Computes the next scroll position of a column of cards. Each request is worked out in 64 bits
 * from the current position and then clamped to 0 .. content minus page. The wrappers share that
 * one clamp, and the page a window passes sets both the page step and the range.
 */
#include "ui/model/card_scroll.h"

#include <algorithm>
#include <cstdint>

namespace {

int64_t max_wide(int content_height, int page)
{
    // A page taller than the content gives 0: content 300 with page 500 leaves no scroll room
    // rather than -200.
    return std::max<int64_t>(int64_t{content_height} - page, 0);
}

// 64 bits, so a page step from a position near the int limit cannot wrap before the clamp.
int clamp_wide(int64_t position, int content_height, int page)
{
    return static_cast<int>(std::clamp<int64_t>(position, 0, max_wide(content_height, page)));
}

}  // namespace

int ui_card_scroll_max(int content_height, int page)
{
    return static_cast<int>(max_wide(content_height, page));
}

int ui_card_scroll_clamp(int position, int content_height, int page)
{
    return clamp_wide(position, content_height, page);
}

int ui_card_scroll(int position, UiScrollCode code, int thumb, int content_height, int page)
{
    int64_t next = position;
    switch (code) {
    case UiScrollCode::line_up: next -= ui_card_scroll_line; break;
    case UiScrollCode::line_down: next += ui_card_scroll_line; break;
    case UiScrollCode::page_up: next -= page; break;
    case UiScrollCode::page_down: next += page; break;
    case UiScrollCode::thumb: next = thumb; break;
    // Other leaves the position unchanged but still clamps it, so a content height that has shrunk
    // pulls the position back into range.
    case UiScrollCode::other: break;
    }
    return clamp_wide(next, content_height, page);
}

int ui_card_wheel(int position, int wheel_delta, int content_height, int page)
{
    const UiScrollCode code = wheel_delta <= 0 ? UiScrollCode::line_down : UiScrollCode::line_up;
    return ui_card_scroll(position, code, 0, content_height, page);
}
