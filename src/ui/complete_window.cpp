// The Complete window: the offers standing on the user's own live listings as cards, checked on
// the tile's worker before the window opens. The Complete button confirms the selected card,
// looks its listing up again in the current book and leaves the fill to the fill worker.
#include "ui/trade_windows.h"

#include "base/held_view.h"
#include "base/text.h"
#include "ui/buttons.h"
#include "ui/kit_paint.h"
#include "ui/main_window.h"
#include "ui/model/theme.h"
#include "ui/note.h"
#include "ui/theme_win.h"
#include "ui/win_class.h"
#include "ui/win_text.h"

#include <memory>

HWND ui_complete_hwnd = nullptr;

namespace {

constexpr int complete_button_width = 148;
constexpr int close_button_width = 120;
constexpr int button_height = 36;
constexpr int card_side = 24;

UiCompleteState* state_of(HWND w)
{
    return reinterpret_cast<UiCompleteState*>(GetWindowLongPtrW(w, GWLP_USERDATA));
}

void set_status(const std::string& text)
{
    UiShellEvent ev;
    ev.kind = UiShellEventKind::status_text;
    ev.text = text;
    ui_dispatch(std::move(ev));
}

void complete_note(HWND owner, const std::string& text)
{
    ui_note(owner, L"Complete", utf8_to_wide(text), {}, false);
}

void fill_rect(HDC dc, const RECT& r, COLORREF color)
{
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Book texts are drawn as they are: no prefix processing.
void draw_text(HDC dc, const std::wstring& text, RECT r, HFONT font, COLORREF color, UINT flags)
{
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, color);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags | DT_NOPREFIX);
    if (old) SelectObject(dc, old);
}

HFONT value_font()
{
    return ui_font_text ? ui_font_text : ui_font_body;
}

void draw_field(HDC dc, const RECT& r, const wchar_t* label, const std::string& value)
{
    ui_fill_gradient_round(dc, r, blend_color(ui_pal(ui_slot_panel), ui_pal(ui_slot_window), 40),
                           blend_color(ui_pal(ui_slot_accent), ui_pal(ui_slot_border), 50), 10, false);
    const UINT line = DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_LEFT;
    draw_text(dc, label, {r.left + 12, r.top + 8, r.right - 12, r.top + 26}, ui_font_tiny, ui_pal(ui_slot_accent),
              line);
    draw_text(dc, utf8_to_wide(value), {r.left + 12, r.top + 28, r.right - 12, r.bottom - 8}, value_font(),
              ui_pal(ui_slot_text), line);
}

void draw_card(HDC dc, const RECT& r, const UiCompleteRow& row, bool selected)
{
    const COLORREF accent = ui_pal(ui_slot_accent);
    const COLORREF border = ui_pal(ui_slot_border);
    const COLORREF panel = ui_pal(ui_slot_panel);
    if (selected) ui_fill_gradient_round(dc, r, blend_color(panel, accent, 36), accent, 12, false);
    else ui_fill_gradient_round(dc, r, panel, blend_color(accent, border, 70), 12, false);
    const RECT heading{r.left + 18, r.top + 10, r.right - 18, r.top + 36};
    draw_text(dc, utf8_to_wide(ui_complete_heading(row)), heading, ui_font_serif, accent,
              DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_LEFT);
    const COLORREF rule = blend_color(accent, border, 90);
    fill_rect(dc, {heading.left, heading.bottom + 2, heading.right, heading.bottom + 3}, rule);
    if (row.placeholder) {
        draw_text(dc, L"Nobody has offered on your listings yet.",
                  {heading.left, heading.bottom + 12, heading.right, r.bottom - 14}, value_font(),
                  ui_pal(ui_slot_dim), DT_WORDBREAK | DT_LEFT);
        return;
    }
    const int mid = (r.left + r.right) / 2;
    const int h = heading.bottom;
    draw_field(dc, {r.left + 18, h + 14, mid - 7, h + 72}, L"Item", row.title);
    draw_field(dc, {mid + 7, h + 14, r.right - 18, h + 72}, L"Qty", row.qty_text);
    draw_field(dc, {r.left + 18, h + 84, mid - 7, h + 142}, L"They pay", row.pay_text);
    draw_field(dc, {mid + 7, h + 84, r.right - 18, h + 142}, L"Buyer", row.buyer_text);
}

void paint_complete(HWND w, HDC dc)
{
    RECT rc{};
    GetClientRect(w, &rc);
    FillRect(dc, &rc, ui_brush_window);
    SetBkMode(dc, TRANSPARENT);
    fill_rect(dc, {0, 0, rc.right, ui_complete_header}, ui_pal(ui_slot_caption));
    fill_rect(dc, {0, ui_complete_header - 2, rc.right, ui_complete_header}, ui_pal(ui_slot_accent));
    draw_text(dc, L"Offers on your listings", {20, 0, rc.right - 20, ui_complete_header}, ui_font_serif,
              ui_pal(ui_slot_accent), DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_LEFT);
    const UiCompleteState* state = state_of(w);
    const int footer_top = rc.bottom - ui_complete_footer;
    if (state) {
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, 0, ui_complete_header, rc.right, footer_top);
        int top = ui_complete_first_top - state->scroll;
        for (size_t i = 0; i < state->rows.size(); ++i) {
            const UiCompleteRow& row = state->rows[i];
            const int height = row.placeholder ? ui_complete_placeholder_height : ui_complete_card_height;
            if (top < footer_top && top + height > ui_complete_header)
                draw_card(dc, {card_side, top, rc.right - card_side, top + height}, row,
                          static_cast<int>(i) == state->selected);
            top += height + ui_complete_card_gap;
        }
        RestoreDC(dc, saved);
    }
    RECT footer{0, footer_top, rc.right, rc.bottom};
    FillRect(dc, &footer, ui_brush_window);
}

void update_scroll(HWND w, UiCompleteState& state)
{
    RECT rc{};
    GetClientRect(w, &rc);
    state.scroll = ui_complete_clamp_scroll(state.scroll, state.content_height, rc.bottom);
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    // The bar stays (disabled) when everything fits, so the client keeps its width.
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = state.content_height > 0 ? state.content_height : 0;
    si.nPage = static_cast<UINT>(ui_complete_page(rc.bottom));
    si.nPos = state.scroll;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
}

void layout(HWND w)
{
    RECT rc{};
    GetClientRect(w, &rc);
    const int x = (rc.right - 280) / 2;
    const int y = rc.bottom - 54;
    if (HWND b = GetDlgItem(w, ui_complete_button)) MoveWindow(b, x, y, complete_button_width, button_height, TRUE);
    if (HWND b = GetDlgItem(w, ui_complete_close)) MoveWindow(b, x + 160, y, close_button_width, button_height, TRUE);
    if (UiCompleteState* state = state_of(w)) update_scroll(w, *state);
}

void scroll_to(HWND w, UiCompleteState& state, int position)
{
    if (position == state.scroll) return;
    state.scroll = position;
    update_scroll(w, state);
    InvalidateRect(w, nullptr, FALSE);
}

UiScrollCode scroll_code(int request)
{
    switch (request) {
    case SB_LINEUP: return UiScrollCode::line_up;
    case SB_LINEDOWN: return UiScrollCode::line_down;
    case SB_PAGEUP: return UiScrollCode::page_up;
    case SB_PAGEDOWN: return UiScrollCode::page_down;
    case SB_THUMBPOSITION: return UiScrollCode::thumb_position;
    case SB_THUMBTRACK: return UiScrollCode::thumb_track;
    default: return UiScrollCode::other;
    }
}

void on_vscroll(HWND w, int request)
{
    UiCompleteState* state = state_of(w);
    if (!state) return;
    // The thumb's place comes from the bar itself: the message carries only its low 16 bits.
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_TRACKPOS;
    GetScrollInfo(w, SB_VERT, &si);
    RECT rc{};
    GetClientRect(w, &rc);
    scroll_to(w, *state,
              ui_complete_scroll(state->scroll, scroll_code(request), si.nTrackPos, state->content_height, rc.bottom));
}

void on_wheel(HWND w, int delta)
{
    UiCompleteState* state = state_of(w);
    if (!state) return;
    RECT rc{};
    GetClientRect(w, &rc);
    scroll_to(w, *state, ui_complete_wheel(state->scroll, delta, state->content_height, rc.bottom));
}

// A click selects the card under it; a double click also completes it.
void on_click(HWND w, LPARAM lp, bool complete)
{
    UiCompleteState* state = state_of(w);
    if (!state) return;
    RECT rc{};
    GetClientRect(w, &rc);
    const int x = static_cast<short>(LOWORD(lp));
    const int y = static_cast<short>(HIWORD(lp));
    if (ui_complete_click(*state, rc.right, rc.bottom, x, y)) InvalidateRect(w, nullptr, FALSE);
    if (complete && ui_complete_hit_test(*state, rc.right, rc.bottom, x, y) >= 0) ui_complete_selected(w);
}

LRESULT CALLBACK complete_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        SetWindowLongPtrW(w, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lp)->lpCreateParams));
        ui_create_owner_button(w, L"Complete", ui_complete_button, 0, 0, complete_button_width, button_height);
        ui_create_owner_button(w, L"Close", ui_complete_close, 0, 0, close_button_width, button_height);
        ui_apply_dark_title(w);
        layout(w);
        return 0;
    case WM_DESTROY:
        delete state_of(w);
        SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        if (ui_complete_hwnd == w) ui_complete_hwnd = nullptr;
        return 0;
    case WM_SIZE:
        layout(w);
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        ui_paint_double_buffered(w, dc, paint_complete);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_DRAWITEM: ui_draw_owner_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case ui_complete_button: ui_complete_selected(w); return 0;
        case ui_complete_close:
        case IDCANCEL: DestroyWindow(w); return 0;
        default: break;
        }
        break;
    case WM_CLOSE: DestroyWindow(w); return 0;
    case WM_VSCROLL: on_vscroll(w, LOWORD(wp)); return 0;
    case WM_MOUSEWHEEL: on_wheel(w, GET_WHEEL_DELTA_WPARAM(wp)); return 0;
    case WM_LBUTTONDOWN: on_click(w, lp, false); return 0;
    case WM_LBUTTONDBLCLK: on_click(w, lp, true); return 0;
    default: break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

// Hands the copied card to the fill worker through the main window's start.
void start_fill(const UiCompleteRow& row)
{
    ui_pending_fill_job = std::make_unique<UiCompleteRow>(row);
    UiShellEvent ev;
    ev.kind = UiShellEventKind::start_action;
    ev.action = UiShellAction::fill;
    ui_dispatch(std::move(ev));
    ui_pending_fill_job.reset();  // a start that never came drops the job
}

}  // namespace

void ui_open_complete()
{
    const UiCompleteOpen open = ui_complete_open(ui_current_env().connected, ui_main.shell.busy);
    if (!open.note.empty()) return complete_note(ui_main.hwnd, open.note);
    if (!open.status.empty()) return set_status(open.status);
    if (ui_complete_hwnd) DestroyWindow(ui_complete_hwnd);
    UiShellEvent ev;
    ev.kind = UiShellEventKind::start_action;
    ev.action = UiShellAction::complete_check;
    ui_dispatch(std::move(ev));
}

void ui_open_complete_window()
{
    auto state = std::make_unique<UiCompleteState>(ui_complete_state_of(std::move(ui_main.shell.complete_rows)));
    ui_main.shell.complete_rows.clear();
    if (ui_complete_hwnd) DestroyWindow(ui_complete_hwnd);
    if (!ui_register_window_class(ui_complete_class, complete_wnd_proc, ui_brush_window, CS_DBLCLKS)) return;
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_VSCROLL | WS_CLIPCHILDREN;
    RECT r{0, 0, ui_complete_client_width, ui_complete_client_height(state->content_height)};
    AdjustWindowRectEx(&r, style & ~WS_VSCROLL, FALSE, 0);
    const int width = r.right - r.left + GetSystemMetrics(SM_CXVSCROLL);
    const int height = r.bottom - r.top;
    HWND w = CreateWindowExW(0, ui_complete_class, L"Complete", style, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                             ui_main.hwnd, nullptr, GetModuleHandleW(nullptr), state.get());
    if (!w) return;
    state.release();  // the window owns it now and frees it at WM_DESTROY
    ui_complete_hwnd = w;
    ui_place_beside_main(w, ui_main.hwnd, width, height);
    ShowWindow(w, SW_SHOW);
}

void ui_complete_selected(HWND w)
{
    const UiCompleteState* state = state_of(w);
    const std::string refusal = state ? ui_complete_refusal(*state) : std::string("Pick an offer.");
    if (!refusal.empty()) return complete_note(w, refusal);
    // The card is copied now: the window may be gone once the confirm note has closed.
    const UiCompleteRow row = state->rows[static_cast<size_t>(state->selected)];
    if (!ui_note(ui_main.hwnd, L"Complete", utf8_to_wide(ui_complete_confirm_text), {}, true,
                 utf8_to_wide(ui_complete_confirm_label).c_str()))
        return;
    const std::string user_key = lower_string(ov_kelvo_held_view()->pubkey);
    const UiCompleteRecheck recheck = ui_complete_recheck(ui_main.shell.busy, ui_main.shell.book_rows, row, user_key);
    if (!recheck.status.empty()) return set_status(recheck.status);
    if (!recheck.refusal.empty()) return complete_note(ui_main.hwnd, recheck.refusal);
    if (ui_complete_hwnd == w && IsWindow(w)) DestroyWindow(w);
    start_fill(row);
}
