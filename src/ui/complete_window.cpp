// The Complete window: the offers standing on the user's own live listings as cards, checked on
// the tile's worker before the window opens. The Complete button confirms the selected card,
// looks its listing up again in the current book and leaves the fill to the fill worker.
#include "ui/trade_windows.h"

#include "base/held_view.h"
#include "base/text.h"
#include "ui/buttons.h"
#include "ui/kit_cards.h"
#include "ui/kit_paint.h"
#include "ui/kit_scroll.h"
#include "ui/main_window.h"
#include "ui/model/theme.h"
#include "ui/note.h"
#include "ui/theme_win.h"
#include "ui/win_class.h"
#include "ui/win_text.h"

#include <memory>

// Null when no Complete window is open; WM_DESTROY clears it only while it still names the window
// going away.
HWND ui_complete_hwnd = nullptr;

namespace {

// The footer pair is laid out as one 280-px group: 148 for Complete, a 12-px gap, then 120 for
// Close.
constexpr int complete_button_width = 148;
constexpr int close_button_width = 120;
constexpr int button_height = 36;
// The horizontal margin left on each side of every card.
constexpr int card_side = 24;

// The state pointer stored at WM_CREATE; null before that and after WM_DESTROY, which is why every
// caller checks it.
UiCompleteState* state_of(HWND w)
{
    return reinterpret_cast<UiCompleteState*>(GetWindowLongPtrW(w, GWLP_USERDATA));
}

void complete_note(HWND owner, const std::string& text)
{
    ui_note(owner, L"Complete", utf8_to_wide(text), {}, false);
}

void draw_card(HDC dc, const RECT& r, const UiCompleteRow& row, bool selected)
{
    const std::string heading = ui_complete_heading(row);
    // A placeholder row gets no field grid and is never drawn as selected.
    if (row.placeholder) return ui_draw_placeholder_card(dc, r, heading, "Nobody has offered on your listings yet.");
    const std::string labels[4] = {"Item", "Qty", "They pay", "Buyer"};
    const std::string values[4] = {row.title, row.qty_text, row.pay_text, row.buyer_text};
    ui_draw_field_card(dc, r, heading, labels, values, selected);
}

void paint_complete(HWND w, HDC dc)
{
    RECT rc{};
    GetClientRect(w, &rc);
    ui_paint_title_band(dc, rc, "Offers on your listings");
    const UiCompleteState* state = state_of(w);
    const int footer_top = rc.bottom - ui_complete_footer;
    if (state) {
        // The clip keeps cards that are scrolled partly past the title band or into the footer
        // from drawing over them; RestoreDC drops the clip before the footer fill.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, 0, ui_complete_header, rc.right, footer_top);
        // Cards stack from the first card's top shifted up by the scroll offset; a placeholder
        // uses its own height, so positions are summed rather than computed as index times height.
        int top = ui_complete_first_top - state->scroll;
        for (size_t i = 0; i < state->rows.size(); ++i) {
            const UiCompleteRow& row = state->rows[i];
            const int height = row.placeholder ? ui_complete_placeholder_height : ui_complete_card_height;
            // Only cards overlapping the visible band are drawn, but every card still advances top
            // so later cards keep their place.
            if (top < footer_top && top + height > ui_complete_header)
                draw_card(dc, {card_side, top, rc.right - card_side, top + height}, row,
                          static_cast<int>(i) == state->selected);
            top += height + ui_complete_card_gap;
        }
        RestoreDC(dc, saved);
    }
    // The footer strip under the buttons is filled last, after the clip is gone.
    RECT footer{0, footer_top, rc.right, rc.bottom};
    FillRect(dc, &footer, ui_brush_window);
}

// The scroll page is the visible card area derived from the client height.
int page_of(HWND w)
{
    RECT rc{};
    GetClientRect(w, &rc);
    return ui_complete_page(rc.bottom);
}

void layout(HWND w)
{
    RECT rc{};
    GetClientRect(w, &rc);
    // Centres the 280-px group: with a 600-px client, x is 160, Complete spans 160 to 308 and
    // Close starts at 320; y leaves 18 px under the 36-px buttons.
    const int x = (rc.right - 280) / 2;
    const int y = rc.bottom - 54;
    if (HWND b = GetDlgItem(w, ui_complete_button)) MoveWindow(b, x, y, complete_button_width, button_height, TRUE);
    if (HWND b = GetDlgItem(w, ui_complete_close)) MoveWindow(b, x + 160, y, close_button_width, button_height, TRUE);
    // The scroll bar is resynced on every layout, since a resize changes the page size.
    if (UiCompleteState* state = state_of(w)) ui_card_scroll_bar(w, state->scroll, state->content_height, page_of(w));
}

void on_vscroll(HWND w, int request)
{
    if (UiCompleteState* state = state_of(w))
        ui_card_scroll_on_vscroll(w, state->scroll, request, state->content_height, page_of(w));
}

void on_wheel(HWND w, int delta)
{
    if (UiCompleteState* state = state_of(w))
        ui_card_scroll_on_wheel(w, state->scroll, delta, state->content_height, page_of(w));
}

// A click selects the card under it; a double click also completes it.
void on_click(HWND w, LPARAM lp, bool complete)
{
    UiCompleteState* state = state_of(w);
    if (!state) return;
    RECT rc{};
    GetClientRect(w, &rc);
    // The short casts keep coordinates left of or above the client negative instead of turning
    // them into large positive values.
    const int x = static_cast<short>(LOWORD(lp));
    const int y = static_cast<short>(HIWORD(lp));
    // Repaints only when the click changed the selection.
    if (ui_complete_click(*state, rc.right, rc.bottom, x, y)) InvalidateRect(w, nullptr, FALSE);
    // A double click completes only when it lands on a card; its first click has already selected
    // that card.
    if (complete && ui_complete_hit_test(*state, rc.right, rc.bottom, x, y) >= 0) ui_complete_selected(w);
}

LRESULT CALLBACK complete_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        // lpCreateParams is the state passed to CreateWindowExW; it is stored before layout, which
        // reads it for the scroll bar.
        SetWindowLongPtrW(w, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lp)->lpCreateParams));
        ui_create_owner_button(w, L"Complete", ui_complete_button, 0, 0, complete_button_width, button_height);
        ui_create_owner_button(w, L"Close", ui_complete_close, 0, 0, close_button_width, button_height);
        ui_apply_dark_title(w);
        layout(w);
        return 0;
    case WM_DESTROY:
        // The window owns the state: it is freed here and the slot zeroed so any later message
        // sees null.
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
    // Erasing is skipped because the double-buffered paint covers the whole client.
    case WM_ERASEBKGND: return 1;
    case WM_DRAWITEM: ui_draw_owner_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case ui_complete_button: ui_complete_selected(w); return 0;
        case ui_complete_close:
        // Esc reaches here as IDCANCEL and closes like the Close button.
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
    // The job is a copy, so it outlives the Complete window, which is already destroyed when this
    // runs.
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
    // A note is shown as a dialog and a status goes to the trade status line; either one stops the
    // open before any old window is touched.
    const UiCompleteOpen open = ui_complete_open(ui_current_env().connected, ui_main.shell.busy);
    if (!open.note.empty()) return complete_note(ui_main.hwnd, open.note);
    if (!open.status.empty()) return ui_trade_status(open.status);
    // Any open window is closed before the new check starts, so its stale cards cannot be
    // completed meanwhile.
    if (ui_complete_hwnd) DestroyWindow(ui_complete_hwnd);
    UiShellEvent ev;
    ev.kind = UiShellEventKind::start_action;
    ev.action = UiShellAction::complete_check;
    ui_dispatch(std::move(ev));
}

void ui_open_complete_window()
{
    // The shell's rows move into the new state; the clear that follows leaves the moved-from
    // vector definitely empty.
    auto state = std::make_unique<UiCompleteState>(ui_complete_state_of(std::move(ui_main.shell.complete_rows)));
    ui_main.shell.complete_rows.clear();
    if (ui_complete_hwnd) DestroyWindow(ui_complete_hwnd);
    // CS_DBLCLKS is what makes WM_LBUTTONDBLCLK arrive at all.
    if (!ui_register_window_class(ui_complete_class, complete_wnd_proc, ui_brush_window, CS_DBLCLKS)) return;
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_VSCROLL | WS_CLIPCHILDREN;
    RECT r{0, 0, ui_complete_client_width, ui_complete_client_height(state->content_height)};
    // The frame is computed without the scroll bar and its width added back, so the client keeps
    // ui_complete_client_width with the bar showing.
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
    // With no state the user is simply asked to pick an offer; any other refusal comes from the
    // state, such as no usable selection.
    const std::string refusal = state ? ui_complete_refusal(*state) : std::string("Pick an offer.");
    if (!refusal.empty()) return complete_note(w, refusal);
    // The card is copied now: the window may be gone once the confirm note has closed.
    const UiCompleteRow row = state->rows[static_cast<size_t>(state->selected)];
    // The confirm note is owned by the main window and returns false when the user declines.
    if (!ui_note(ui_main.hwnd, L"Complete", utf8_to_wide(ui_complete_confirm_text), {}, true,
                 utf8_to_wide(ui_complete_confirm_label).c_str()))
        return;
    // The user's key is lowercased for the recheck's comparison against the book.
    const std::string user_key = lower_string(ov_kelvo_held_view()->pubkey);
    // The listing is checked again against the current book, which may have changed while the
    // confirm note was open; results go to the main window because this window may be gone.
    const UiCompleteRecheck recheck = ui_complete_recheck(ui_main.shell.busy, ui_main.shell.book_rows, row, user_key);
    if (!recheck.status.empty()) return ui_trade_status(recheck.status);
    if (!recheck.refusal.empty()) return complete_note(ui_main.hwnd, recheck.refusal);
    // Destroyed only if it is still the open Complete window and still exists, since the user may
    // have closed it during the confirm.
    if (ui_complete_hwnd == w && IsWindow(w)) DestroyWindow(w);
    start_fill(row);
}
