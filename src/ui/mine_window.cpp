#include "ui/mine_window.h"

#include "ui/buttons.h"
#include "ui/kit_paint.h"
#include "ui/main_window.h"
#include "ui/model/theme.h"
#include "ui/model/trade_geometry.h"
#include "ui/theme_win.h"
#include "ui/win_class.h"
#include "ui/win_text.h"

#include <algorithm>
#include <utility>

HWND ui_mine_hwnd = nullptr;

namespace {

// The state a window being created has not yet taken over; its creation's failure frees it.
UiMineState* unowned_state = nullptr;

constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_VSCROLL | WS_CLIPCHILDREN;
constexpr int kBand = 56;
constexpr int kFooter = 68;
constexpr int kSide = 24;
constexpr int kGap = 16;
constexpr int kHeading = 36;

UiMineState* state_of(HWND hwnd)
{
    return reinterpret_cast<UiMineState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void fill_rect(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
}

void draw_text(HDC dc, const std::string& text, RECT r, HFONT font, COLORREF color, UINT format)
{
    const std::wstring w = utf8_to_wide(text);
    HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
    SetTextColor(dc, color);
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &r, format | DT_NOPREFIX);
    SelectObject(dc, old);
}

RECT rect_of(const UiRect& r)
{
    return RECT{r.left, r.top, r.right, r.bottom};
}

// One labelled field of a card, as the Complete window's cards draw theirs.
void draw_field(HDC dc, const UiRect& box, const std::string& label, const std::string& value)
{
    const COLORREF accent = ui_pal(ui_slot_accent);
    ui_fill_gradient_round(dc, rect_of(box), blend_color(ui_pal(ui_slot_panel), ui_pal(ui_slot_window), 40),
                           blend_color(accent, ui_pal(ui_slot_border), 50), 10, false);
    const UiFieldLayout f = ui_complete_field_layout(box);
    const UINT line = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS;
    draw_text(dc, label, rect_of(f.label), ui_font_tiny, accent, line);
    draw_text(dc, value, rect_of(f.value), ui_font_text ? ui_font_text : ui_font_body, ui_pal(ui_slot_text), line);
}

void draw_heading(HDC dc, const char* text, int width, int top)
{
    draw_text(dc, text, RECT{kSide, top, width - kSide, top + kHeading}, ui_font_serif, ui_pal(ui_slot_accent),
              DT_SINGLELINE | DT_VCENTER);
}

// The cards of one group from top; the position after the last one's gap.
int draw_group(HDC dc, const std::vector<UiMineCard>& cards, int width, int top)
{
    for (const UiMineCard& card : cards) {
        const int h = card.placeholder ? ui_mine_placeholder_height : ui_mine_card_height;
        ui_draw_mine_card(dc, RECT{kSide, top, width - kSide, top + h}, card);
        top += h + kGap;
    }
    return top;
}

void paint_band(HDC dc, const RECT& client)
{
    FillRect(dc, &client, ui_brush_window);
    fill_rect(dc, RECT{0, 0, client.right, kBand}, ui_pal(ui_slot_caption));
    fill_rect(dc, RECT{0, kBand - 2, client.right, kBand}, ui_pal(ui_slot_accent));
    draw_text(dc, "Listings & Offers", RECT{20, 0, client.right - 20, kBand}, ui_font_serif,
              ui_pal(ui_slot_accent), DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
}

int page_of(HWND hwnd)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    return ui_mine_page(client.bottom);
}

void scroll_to(HWND hwnd, UiMineState& state, int position)
{
    if (position == state.scroll) return;
    state.scroll = position;
    ui_mine_update_scroll(hwnd, state);
    InvalidateRect(hwnd, nullptr, FALSE);
}

UiMineScrollCode scroll_code(int request)
{
    switch (request) {
    case SB_LINEUP: return UiMineScrollCode::line_up;
    case SB_LINEDOWN: return UiMineScrollCode::line_down;
    case SB_PAGEUP: return UiMineScrollCode::page_up;
    case SB_PAGEDOWN: return UiMineScrollCode::page_down;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: return UiMineScrollCode::thumb;
    default: return UiMineScrollCode::other;
    }
}

void on_vscroll(HWND hwnd, int request)
{
    UiMineState* state = state_of(hwnd);
    if (!state) return;
    // The message's 16-bit thumb position wraps past 65,535 px; the bar's own is 32-bit.
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_TRACKPOS;
    GetScrollInfo(hwnd, SB_VERT, &si);
    const int next = ui_mine_scroll(state->scroll, scroll_code(request), si.nTrackPos, state->cards.content_height,
                                    page_of(hwnd));
    scroll_to(hwnd, *state, next);
}

void on_wheel(HWND hwnd, int delta)
{
    UiMineState* state = state_of(hwnd);
    if (!state) return;
    scroll_to(hwnd, *state, ui_mine_wheel(state->scroll, delta, state->cards.content_height, page_of(hwnd)));
}

void on_create(HWND hwnd, const CREATESTRUCTW* cs)
{
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    unowned_state = nullptr;
    ui_create_owner_button(hwnd, L"Close", ui_mine_close_id, 0, 0, 120, 36);
    ui_apply_dark_title(hwnd);
    ui_mine_layout(hwnd);
}

void on_destroy(HWND hwnd)
{
    delete state_of(hwnd);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    if (ui_mine_hwnd == hwnd) ui_mine_hwnd = nullptr;
}

}  // namespace

void ui_draw_mine_card(HDC dc, const RECT& r, const UiMineCard& card)
{
    const COLORREF accent = ui_pal(ui_slot_accent);
    ui_fill_gradient_round(dc, r, ui_pal(ui_slot_panel), blend_color(accent, ui_pal(ui_slot_border), 70), 12, false);
    const RECT kind{r.left + 18, r.top + 10, r.right - 18, r.top + 36};
    draw_text(dc, card.kind, kind, ui_font_serif, accent, DT_SINGLELINE | DT_VCENTER);
    fill_rect(dc, RECT{kind.left, kind.bottom + 2, kind.right, kind.bottom + 3},
              blend_color(accent, ui_pal(ui_slot_border), 90));
    const int h = kind.bottom;
    if (card.placeholder) {
        draw_text(dc, card.values[0], RECT{kind.left, h + 12, kind.right, r.bottom - 14}, ui_font_text,
                  ui_pal(ui_slot_dim), DT_WORDBREAK);
        return;
    }
    const int mid = (r.left + r.right) / 2;
    const UiRect boxes[4] = {{kind.left, h + 14, mid - 7, h + 72},
                             {mid + 7, h + 14, kind.right, h + 72},
                             {kind.left, h + 84, mid - 7, h + 142},
                             {mid + 7, h + 84, kind.right, h + 142}};
    for (int i = 0; i < 4; ++i) draw_field(dc, boxes[i], card.labels[i], card.values[i]);
}

void ui_paint_mine_window(HWND hwnd, HDC dc)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    paint_band(dc, client);
    const UiMineState* state = state_of(hwnd);
    if (!state) return;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, 0, kBand, client.right, std::max<int>(client.bottom - kFooter, kBand));
    const int y = 70 - state->scroll;
    draw_heading(dc, "Your listings", client.right, y);
    const int b = draw_group(dc, state->cards.listings, client.right, y + kHeading);
    draw_heading(dc, "Your offers", client.right, b + 12);
    draw_group(dc, state->cards.offers, client.right, b + 12 + kHeading);
    RestoreDC(dc, saved);
    const RECT footer{0, client.bottom - kFooter, client.right, client.bottom};
    FillRect(dc, &footer, ui_brush_window);
}

void ui_mine_layout(HWND hwnd)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    if (HWND close = GetDlgItem(hwnd, ui_mine_close_id))
        MoveWindow(close, (client.right - 120) / 2, client.bottom - 52, 120, 36, TRUE);
    if (UiMineState* state = state_of(hwnd)) ui_mine_update_scroll(hwnd, *state);
}

void ui_mine_update_scroll(HWND hwnd, UiMineState& state)
{
    const int page = page_of(hwnd);
    state.scroll = ui_mine_scroll(state.scroll, UiMineScrollCode::other, 0, state.cards.content_height, page);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    // A bar that hid when everything fits would widen the client past the cards' 780 px.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = std::max(state.cards.content_height, 0);
    si.nPage = static_cast<UINT>(page);
    si.nPos = state.scroll;
    SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

LRESULT CALLBACK ui_mine_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: on_create(hwnd, reinterpret_cast<const CREATESTRUCTW*>(lp)); return 0;
    case WM_DESTROY: on_destroy(hwnd); return 0;
    case WM_SIZE:
        ui_mine_layout(hwnd);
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
    if (ui_mine_hwnd && IsWindow(ui_mine_hwnd)) DestroyWindow(ui_mine_hwnd);
    ui_mine_hwnd = nullptr;
    ui_register_window_class(ui_mine_class, ui_mine_wnd_proc, ui_brush_window);
    const int client_h = ui_mine_client_height(cards.content_height);
    // The bar takes its width from the client area; the cards keep their 780.
    RECT r{0, 0, ui_mine_client_width + GetSystemMetrics(SM_CXVSCROLL), client_h};
    AdjustWindowRectEx(&r, kStyle, FALSE, 0);
    auto* state = new UiMineState{std::move(cards), 0};
    unowned_state = state;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    ui_mine_hwnd = CreateWindowExW(0, ui_mine_class, L"Listings & Offers", kStyle, CW_USEDEFAULT, CW_USEDEFAULT, w,
                                   h, ui_main.hwnd, nullptr, GetModuleHandleW(nullptr), state);
    delete unowned_state;  // null once the window took it (its destruction frees it then)
    unowned_state = nullptr;
    if (!ui_mine_hwnd) return false;
    ui_place_beside_main(ui_mine_hwnd, ui_main.hwnd, w, h);
    ShowWindow(ui_mine_hwnd, SW_SHOW);
    return true;
}
