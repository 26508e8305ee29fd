/*
 * Shows the listings-and-offers cards in a read-only, vertically scrolling window.
 * ui_show_mine_window destroys any open window, sizes a new one from the cards' content height
 * plus the scroll bar's width, and hands a heap-allocated UiMineState to it as its creation
 * parameter. WM_CREATE stores that state as the window's user data and WM_DESTROY deletes it, so
 * the window owns the state from creation on. Painting draws the title band, then the two headed
 * card groups shifted up by the scroll offset and clipped between the band and the footer.
 * Scroll-bar and wheel messages go through the shared card-scroll helpers, using the content
 * height and the client height's page.
 */
#include "ui/mine_window.h"

#include "ui/buttons.h"
#include "ui/kit_cards.h"
#include "ui/kit_paint.h"
#include "ui/kit_scroll.h"
#include "ui/main_window.h"
#include "ui/model/theme.h"
#include "ui/theme_win.h"
#include "ui/win_class.h"
#include "ui/win_text.h"

#include <algorithm>
#include <utility>

// Cleared by on_destroy only while it still names the window being destroyed.
HWND ui_mine_hwnd = nullptr;

namespace {

// The state a window being created has not yet taken over; its creation's failure frees it.
UiMineState* unowned_state = nullptr;

// The same style is used to size the window and to create it, so the client area comes out as
// asked.
constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_VSCROLL | WS_CLIPCHILDREN;
constexpr int kBand = ui_title_band_height;
// Holds the Close button, which layout places 52 pixels above the bottom with a height of 36,
// inside these 68 pixels.
constexpr int kFooter = 68;
constexpr int kSide = 24;
constexpr int kGap = 16;
constexpr int kHeading = 36;

UiMineState* state_of(HWND hwnd)
{
    // Null before WM_CREATE has stored the state and after WM_DESTROY has cleared it; callers
    // check for that.
    return reinterpret_cast<UiMineState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void draw_heading(HDC dc, const char* text, int width, int top)
{
    const std::wstring wide = utf8_to_wide(text);
    RECT r{kSide, top, width - kSide, top + kHeading};
    // Falls back to the stock GUI font when no serif font exists; the previous font is selected
    // back afterwards.
    HGDIOBJ old = SelectObject(dc, ui_font_serif ? ui_font_serif : GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, ui_pal(ui_slot_accent));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, old);
}

// The cards of one group from top; the position after the last one's gap.
int draw_group(HDC dc, const std::vector<UiMineCard>& cards, int width, int top)
{
    for (const UiMineCard& card : cards) {
        // Placeholder cards are shorter, so each card's own height moves the next top.
        const int h = card.placeholder ? ui_mine_placeholder_height : ui_mine_card_height;
        ui_draw_mine_card(dc, RECT{kSide, top, width - kSide, top + h}, card);
        top += h + kGap;
    }
    return top;
}

// The page size comes from the client height alone.
int page_of(HWND hwnd)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    return ui_mine_page(client.bottom);
}

void on_vscroll(HWND hwnd, int request)
{
    // Messages that arrive while there is no state are ignored.
    if (UiMineState* state = state_of(hwnd))
        ui_card_scroll_on_vscroll(hwnd, state->scroll, request, state->cards.content_height, page_of(hwnd));
}

void on_wheel(HWND hwnd, int delta)
{
    if (UiMineState* state = state_of(hwnd))
        ui_card_scroll_on_wheel(hwnd, state->scroll, delta, state->cards.content_height, page_of(hwnd));
}

void on_create(HWND hwnd, const CREATESTRUCTW* cs)
{
    // lpCreateParams is the UiMineState that ui_show_mine_window passed to CreateWindowExW.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    // Clearing it tells ui_show_mine_window that the window now owns the state, so the delete
    // after CreateWindowExW frees nothing.
    unowned_state = nullptr;
    // Created at the origin; ui_mine_layout moves it to its place.
    ui_create_owner_button(hwnd, L"Close", ui_mine_close_id, 0, 0, 120, 36);
    ui_apply_dark_title(hwnd);
    ui_mine_layout(hwnd);
}

void on_destroy(HWND hwnd)
{
    delete state_of(hwnd);
    // Zeroed so that any later message sees no state instead of freed memory.
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (ui_mine_hwnd == hwnd) ui_mine_hwnd = nullptr;
}

}  // namespace

void ui_draw_mine_card(HDC dc, const RECT& r, const UiMineCard& card)
{
    // A placeholder shows only its kind and its first value.
    if (card.placeholder) return ui_draw_placeholder_card(dc, r, card.kind, card.values[0]);
    ui_draw_field_card(dc, r, card.kind, card.labels, card.values, false);
}

void ui_paint_mine_window(HWND hwnd, HDC dc)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    // The band is painted before the state check, so a window without state still shows its title.
    ui_paint_title_band(dc, client, "Listings & Offers");
    const UiMineState* state = state_of(hwnd);
    if (!state) return;
    const int saved = SaveDC(dc);
    // The max keeps the clip's bottom from rising above its top when the client is shorter than
    // band plus footer; the clip is then empty.
    IntersectClipRect(dc, 0, kBand, client.right, std::max<int>(client.bottom - kFooter, kBand));
    // Content starts 70 pixels down, less the scroll offset; a scroll of 120 puts the first
    // heading at -50, clipped away.
    const int y = 70 - state->scroll;
    draw_heading(dc, "Your listings", client.right, y);
    const int b = draw_group(dc, state->cards.listings, client.right, y + kHeading);
    // draw_group's result already includes the last card's gap; 12 more separates the offers
    // heading.
    draw_heading(dc, "Your offers", client.right, b + 12);
    draw_group(dc, state->cards.offers, client.right, b + 12 + kHeading);
    RestoreDC(dc, saved);
    const RECT footer{0, client.bottom - kFooter, client.right, client.bottom};
    // Painted after RestoreDC, so it is unclipped and covers any card edge reaching into the
    // footer.
    FillRect(dc, &footer, ui_brush_window);
}

void ui_mine_layout(HWND hwnd)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    if (HWND close = GetDlgItem(hwnd, ui_mine_close_id))
        MoveWindow(close, (client.right - 120) / 2, client.bottom - 52, 120, 36, TRUE);
    // The page depends on the client height, so each resize also refreshes the scroll bar.
    if (UiMineState* state = state_of(hwnd)) ui_mine_update_scroll(hwnd, *state);
}

void ui_mine_update_scroll(HWND hwnd, UiMineState& state)
{
    ui_card_scroll_bar(hwnd, state.scroll, state.cards.content_height, page_of(hwnd));
}

LRESULT CALLBACK ui_mine_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: on_create(hwnd, reinterpret_cast<const CREATESTRUCTW*>(lp)); return 0;
    case WM_DESTROY: on_destroy(hwnd); return 0;
    case WM_SIZE:
        ui_mine_layout(hwnd);
        // No erase: WM_ERASEBKGND returns 1 and painting is double buffered over the whole client.
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        ui_paint_double_buffered(hwnd, dc, ui_paint_mine_window);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_DRAWITEM: ui_draw_owner_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return TRUE;
    case WM_ERASEBKGND: return 1;
    case WM_COMMAND:
        // IDCANCEL (Esc) closes the window like the Close button.
        if (LOWORD(wp) == ui_mine_close_id || LOWORD(wp) == IDCANCEL) DestroyWindow(hwnd);
        return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_VSCROLL: on_vscroll(hwnd, LOWORD(wp)); return 0;
    case WM_MOUSEWHEEL: on_wheel(hwnd, GET_WHEEL_DELTA_WPARAM(wp)); return 0;
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

bool ui_show_mine_window(UiMineCards cards)
{
    // The old window's WM_DESTROY frees its own state and clears the global.
    if (ui_mine_hwnd && IsWindow(ui_mine_hwnd)) DestroyWindow(ui_mine_hwnd);
    ui_mine_hwnd = nullptr;
    ui_register_window_class(ui_mine_class, ui_mine_wnd_proc, ui_brush_window);
    const int client_h = ui_mine_client_height(cards.content_height);
    // The bar takes its width from the client area; the cards keep their 780.
    RECT r{0, 0, ui_mine_client_width + GetSystemMetrics(SM_CXVSCROLL), client_h};
    // Turns the wanted client rectangle into a window rectangle for kStyle with no menu.
    AdjustWindowRectEx(&r, kStyle, FALSE, 0);
    auto* state = new UiMineState{std::move(cards), 0};
    // Set before creation: if CreateWindowExW fails before WM_CREATE runs, it still holds the
    // state and the delete below frees it.
    unowned_state = state;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    ui_mine_hwnd = CreateWindowExW(0, ui_mine_class, L"Listings & Offers", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, w,
                                   h, ui_main.hwnd, nullptr, GetModuleHandleW(nullptr), state);
    delete unowned_state;  // null once the window took it (its destruction frees it then)
    unowned_state = nullptr;
    if (!ui_mine_hwnd) return false;
    // Placed and shown only after creation succeeded.
    ui_place_beside_main(ui_mine_hwnd, ui_main.hwnd, w, h);
    ShowWindow(ui_mine_hwnd, SW_SHOW);
    return true;
}
