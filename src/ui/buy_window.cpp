// The Buy window: the listing it was opened for, the pro-rata rule and a live cost line for
// the typed qty; "Post offer" settles the offer for that listing and leaves the lot and freeze
// tests, the half-signed offer and the post to the offer worker.
#include "ui/trade_windows.h"

#include "base/held_view.h"
#include "base/settings.h"
#include "base/text.h"
#include "ui/buttons.h"
#include "ui/kit_paint.h"
#include "ui/main_window.h"
#include "ui/model/theme.h"
#include "ui/model/trade_buy.h"
#include "ui/model/trade_geometry.h"
#include "ui/note.h"
#include "ui/theme_win.h"
#include "ui/win_class.h"
#include "ui/win_text.h"

#include <memory>

// The open Buy window or null. At most one exists, because ui_open_buy_window raises this one
// instead of creating another, and WM_DESTROY clears it.
HWND ui_buy_hwnd = nullptr;

namespace {

constexpr int buy_client_width = 640;
constexpr int buy_client_height = 560;
// Colour of the cost card when ui_buy_cost_line marks it green.
constexpr COLORREF cost_green = ui_rgb_hex(0x38cc62);

// The window's UiBuyWindowData, stored at WM_CREATE and owned by the window until WM_DESTROY
// deletes it; null before creation and after destruction.
UiBuyWindowData* data_of(HWND w)
{
    return reinterpret_cast<UiBuyWindowData*>(GetWindowLongPtrW(w, GWLP_USERDATA));
}

void buy_note(HWND owner, const std::string& text)
{
    ui_note(owner, L"Buy", utf8_to_wide(text), {}, false);
}

// Reads at most 63 characters of the qty edit, trimmed. The painter and post_offer both read it
// this way, so the preview and the offer see the same text.
std::string typed_qty_text(HWND w)
{
    wchar_t buf[64] = {};
    GetDlgItemTextW(w, ui_buy_qty_edit, buf, 64);
    return wide_to_utf8(trim_wide(buf));
}

// Rebuilds every card from the listing and the typed qty on each paint, so the cost line follows
// typing. The last card is the cost line, tinted green when the cost says so; cards beyond the
// layout count are not drawn.
void paint_buy(HWND w, HDC dc)
{
    RECT rc;
    GetClientRect(w, &rc);
    // The whole client is filled here because WM_ERASEBKGND is swallowed.
    FillRect(dc, &rc, ui_brush_window);
    SetBkMode(dc, TRANSPARENT);
    const UiBuyWindowData* data = data_of(w);
    if (!data) return;
    const uint64_t typed = ui_buy_typed_qty(typed_qty_text(w));
    const std::vector<UiTextCard> cards = ui_buy_cards(data->listing_qty, data->price_sats, typed);
    const UiCostLine cost = ui_buy_cost_line(data->listing_qty, data->price_sats, typed);
    const std::vector<UiCardLayout> layouts = ui_buy_card_layouts(rc.right);
    for (size_t i = 0; i < cards.size() && i < layouts.size(); ++i) {
        const bool last = i + 1 == cards.size();
        ui_trade_paint_card(dc, cards[i], layouts[i], last, last && cost.green ? cost_green : ui_pal(3));
    }
}

void layout_buy(HWND w)
{
    RECT rc;
    GetClientRect(w, &rc);
    for (const UiPlacedControl& c : ui_buy_buttons(rc.right, rc.bottom)) {
        if (HWND b = GetDlgItem(w, c.id))
            MoveWindow(b, c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top, TRUE);
    }
}

// Checks the typed qty against the current book, then starts the buy action with the draft parked
// in ui_pending_buy_job for the dispatch to take. A status answer goes to the status line instead
// of a note; a refusal shows as a note owned by this window.
void post_offer(HWND w)
{
    const UiBuyWindowData* data = data_of(w);
    if (!data) return;
    UiBuyForm form;
    form.busy = ui_main.shell.busy;
    form.listing_txid = data->listing_txid;
    form.qty = typed_qty_text(w);
    UiBuyCheck check = ui_buy_check(form, ui_main.shell.book_rows);
    if (!check.status.empty()) {
        ui_trade_status(check.status);
        return;
    }
    if (!check.ok) {
        buy_note(w, check.refusal);
        return;
    }
    ui_pending_buy_job = std::make_unique<UiBuyDraft>(std::move(check.draft));
    UiShellEvent ev;
    ev.kind = UiShellEventKind::start_action;
    ev.action = UiShellAction::buy_offer;
    ui_dispatch(std::move(ev));
    ui_pending_buy_job.reset();  // a start that never came drops the job
    // The window closes only if the dispatch actually made the buy the busy action, so a refused
    // start leaves it open with the qty for another try.
    if (ui_main.shell.busy_action == UiShellAction::buy_offer) DestroyWindow(w);
}

LRESULT on_create(HWND w, const CREATESTRUCTW* cs)
{
    // lpCreateParams carries the heap data made in ui_open_buy_window; from here the window owns
    // it.
    auto* data = static_cast<UiBuyWindowData*>(cs->lpCreateParams);
    SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(data));
    ui_buy_hwnd = w;
    ui_trade_child(w, L"STATIC", L"Qty", 0, 0, ui_buy_qty_label, 24, 20, 200, 24, ui_font_label);
    // Without data the qty starts at 1.
    const std::wstring qty = utf8_to_wide(data ? data->initial_qty : std::string("1"));
    ui_trade_child(w, L"EDIT", qty.c_str(), ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, ui_buy_qty_edit, 24, 48,
                   200, 34, ui_font_value);
    // The buttons get fixed spots here and are moved by layout_buy just after.
    ui_create_owner_button(w, L"Post offer", ui_buy_post, 24, 500, 148, 36);
    ui_create_owner_button(w, L"Close", ui_buy_close, 184, 500, 120, 36);
    ui_apply_dark_title(w);
    layout_buy(w);
    return 0;
}

LRESULT CALLBACK buy_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: return on_create(w, reinterpret_cast<const CREATESTRUCTW*>(lp));
    case WM_SIZE:
        layout_buy(w);
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        paint_buy(w, dc);
        EndPaint(w, &ps);
        return 0;
    }
    // Erasing is skipped because paint_buy fills the background itself, which avoids flicker on
    // repaints.
    case WM_ERASEBKGND: return 1;
    case WM_DRAWITEM: ui_draw_owner_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return 1;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case ui_buy_qty_edit:
            // Each change to the qty repaints the cards so the cost line matches the text.
            if (HIWORD(wp) == EN_CHANGE) InvalidateRect(w, nullptr, FALSE);
            return 0;
        case ui_buy_post: post_offer(w); return 0;
        case ui_buy_close:
        case IDCANCEL: DestroyWindow(w); return 0;
        default: break;
        }
        break;
    case WM_CLOSE: DestroyWindow(w); return 0;
    case WM_DESTROY:
        if (ui_buy_hwnd == w) ui_buy_hwnd = nullptr;
        // Frees the data and clears the slot so no later message reads freed memory.
        delete data_of(w);
        SetWindowLongPtrW(w, GWLP_USERDATA, 0);
        return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: return ui_trade_ctl_color(msg, reinterpret_cast<HDC>(wp));
    default: break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

bool register_class()
{
    return ui_register_window_class(ui_buy_class, buy_wnd_proc, ui_brush_window);
}

}  // namespace

// Opens Buy for the selected book row once ui_buy_open_refusal finds nothing against it. The
// selection is dereferenced only when the refusal is empty, so this relies on that check refusing
// a missing selection.
void ui_open_buy()
{
    const UiShellEnv env = ui_current_env();
    const int index = ui_shell_selected_index(ui_main.shell);
    const TovaniListingRow* selected = index < 0 ? nullptr : &ui_main.shell.book_rows[static_cast<size_t>(index)];
    // The user key is lower-cased before the refusal check compares it.
    const std::string user_key = lower_string(env.user_key);
    const std::string refusal = ui_buy_open_refusal(env.connected, ov_kelvo_held_view()->handle,
                                                    ov_settings()->paymail_domain, selected, user_key);
    if (!refusal.empty()) {
        buy_note(ui_main.hwnd, refusal);
        return;
    }
    ui_open_buy_window(*selected);
}

void ui_open_buy_window(const TovaniListingRow& listing)
{
    // A second open brings the existing window forward, typed qty and all, rather than opening one
    // for the new listing.
    if (ui_buy_hwnd && IsWindow(ui_buy_hwnd)) {
        SetForegroundWindow(ui_buy_hwnd);
        return;
    }
    if (!register_class()) return;
    RECT r{0, 0, buy_client_width, buy_client_height};
    const DWORD style = WS_CAPTION | WS_SYSMENU;
    // Grows the 640 x 560 client to the outer size for this caption-and-close style.
    AdjustWindowRectEx(&r, style, FALSE, 0);
    auto* data = new UiBuyWindowData(ui_buy_window_data(listing));
    HWND w = CreateWindowExW(0, ui_buy_class, L"Buy", style, CW_USEDEFAULT, CW_USEDEFAULT, r.right - r.left,
                             r.bottom - r.top, ui_main.hwnd, nullptr, GetModuleHandleW(nullptr), data);
    if (!w) {
        // A failed creation leaves the data with this function, which frees it.
        delete data;
        return;
    }
    ui_place_beside_main(w, ui_main.hwnd, r.right - r.left, r.bottom - r.top);
    ShowWindow(w, SW_SHOW);
}
