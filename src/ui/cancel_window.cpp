// The Cancel tile: the user's own live listing is withdrawn after a confirm note; the user's
// open offer on someone else's listing after the modal offer-cancel window, whose cards show
// what is withdrawn. The posts run on workers.
#include "ui/trade_windows.h"

#include "base/held_view.h"
#include "base/text.h"
#include "ui/buttons.h"
#include "ui/kit_paint.h"
#include "ui/main_window.h"
#include "ui/model/theme.h"
#include "ui/model/trade_geometry.h"
#include "ui/note.h"
#include "ui/theme_win.h"
#include "ui/win_class.h"
#include "ui/win_text.h"

// The modal offer-cancel window while it is up, or null; run_modal keeps looping only while this
// still names its window.
HWND ui_offer_cancel_hwnd = nullptr;

namespace {

constexpr int client_width = 640;
constexpr int client_height = 560;

// What the window keeps: the request it shows and whether "Cancel offer" was pressed.
struct OfferCancelData {
    // Points at the caller's request. The struct itself also lives on ui_confirm_offer_cancel's
    // stack for the whole modal run, so WM_DESTROY frees nothing.
    const UiOfferCancelRequest* request = nullptr;
    bool confirmed = false;
};

OfferCancelData* data_of(HWND w)
{
    return reinterpret_cast<OfferCancelData*>(GetWindowLongPtrW(w, GWLP_USERDATA));
}

// Parks the job in ui_pending_cancel_job for the start_action dispatch of the given action to take
// over; the listing cancel and the offer cancel both come through here.
void start(UiShellAction action, UiCancelJob job)
{
    ui_pending_cancel_job = std::make_unique<UiCancelJob>(std::move(job));
    UiShellEvent ev;
    ev.kind = UiShellEventKind::start_action;
    ev.action = action;
    ui_dispatch(std::move(ev));
    ui_pending_cancel_job.reset();  // a start that never came drops the job
}

// Paints the request's cards with the last one marked; with no request attached only the
// background is drawn.
void paint(HWND w, HDC dc)
{
    RECT rc;
    GetClientRect(w, &rc);
    FillRect(dc, &rc, ui_brush_window);
    SetBkMode(dc, TRANSPARENT);
    const OfferCancelData* data = data_of(w);
    if (!data || !data->request) return;
    const std::vector<UiTextCard> cards = ui_offer_cancel_cards(*data->request);
    const std::vector<UiCardLayout> layouts = ui_offer_cancel_card_layouts(rc.right);
    for (size_t i = 0; i < cards.size() && i < layouts.size(); ++i)
        ui_trade_paint_card(dc, cards[i], layouts[i], i + 1 == cards.size(), ui_pal(3));
}

void layout(HWND w)
{
    RECT rc;
    GetClientRect(w, &rc);
    for (const UiPlacedControl& c : ui_offer_cancel_buttons(rc.right, rc.bottom)) {
        if (HWND b = GetDlgItem(w, c.id))
            MoveWindow(b, c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top, TRUE);
    }
}

// Stores the answer before destroying, because ui_confirm_offer_cancel reads confirmed after the
// loop ends. Cancel offer gives true; the back button, Escape and the close box give false.
void close_with(HWND w, bool confirmed)
{
    if (OfferCancelData* data = data_of(w)) data->confirmed = confirmed;
    DestroyWindow(w);
}

LRESULT CALLBACK offer_cancel_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        // lpCreateParams is the OfferCancelData on ui_confirm_offer_cancel's stack.
        SetWindowLongPtrW(w, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lp)->lpCreateParams));
        ui_create_owner_button(w, L"Cancel", ui_offer_cancel_back, 24, 500, 120, 36);
        ui_create_owner_button(w, L"Cancel offer", ui_offer_cancel_confirm, 156, 500, 148, 36);
        ui_apply_dark_title(w);
        layout(w);
        return 0;
    case WM_SIZE:
        layout(w);
        InvalidateRect(w, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(w, &ps);
        paint(w, dc);
        EndPaint(w, &ps);
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_DRAWITEM: ui_draw_owner_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return 1;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case ui_offer_cancel_confirm: close_with(w, true); return 0;
        case ui_offer_cancel_back:
        case IDCANCEL: close_with(w, false); return 0;
        default: break;
        }
        break;
    case WM_CLOSE: close_with(w, false); return 0;
    case WM_DESTROY:
        // Clearing the handle ends run_modal's loop at its next check.
        if (ui_offer_cancel_hwnd == w) ui_offer_cancel_hwnd = nullptr;
        return 0;
    default: break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

bool register_class()
{
    return ui_register_window_class(ui_offer_cancel_class, offer_cancel_wnd_proc, ui_brush_window);
}

// The nested loop of the modal window; a WM_QUIT it meets is posted again for the main loop.
void run_modal(HWND w)
{
    while (ui_offer_cancel_hwnd == w && IsWindow(w)) {
        MSG msg;
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        // GetMessage returning 0 means WM_QUIT was taken from the queue; posting it again with the
        // same exit code lets the outer loop end as well.
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        // -1 is a GetMessage failure, and the loop stops rather than spinning.
        if (got == -1) return;
        // Gives the window Tab moves between its buttons and turns Escape into IDCANCEL.
        if (IsDialogMessageW(w, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void cancel_own_listing(const UiCancelChoice& choice, const std::string& user_key)
{
    // A confirm note comes first; dismissing it ends here with nothing sent.
    if (!ui_note(ui_main.hwnd, L"Cancel", utf8_to_wide(ui_cancel_confirm_text), {}, true, L"Cancel listing")) return;
    // The book may have changed while the note waited: the listing is looked up again.
    const UiCancelRecheck recheck =
        ui_cancel_recheck(ui_main.shell.busy, ui_main.shell.book_rows, choice.listing_txid, user_key);
    // A status answer goes to the status line and a refusal to a note; only a passing recheck goes
    // on to build the post.
    if (!recheck.status.empty()) return ui_trade_status(recheck.status);
    if (!recheck.refusal.empty()) {
        ui_note(ui_main.hwnd, L"Cancel", utf8_to_wide(recheck.refusal), {}, false);
        return;
    }
    UiCancelJob job;
    // The post is built from the held handle and the listing txid; the job also carries the
    // listing and its utxo for the worker.
    job.post = ui_cancel_post_body(ov_kelvo_held_view()->handle, choice.listing_txid);
    job.listing = choice.listing_txid;
    job.utxo = choice.utxo;
    start(UiShellAction::cancel, std::move(job));
}

// The gate's answer carried out; true when the cancel may go on.
bool gate_passes(const UiOfferCancelRequest& request)
{
    // A status answer means the cancel cannot run now and is shown on the status line; a refusal
    // is a reason worth a note.
    const UiOfferCancelGate gate = ui_offer_cancel_gate(ui_main.shell.busy, request);
    if (!gate.status.empty()) {
        ui_trade_status(gate.status);
        return false;
    }
    if (!gate.refusal.empty()) {
        ui_note(ui_main.hwnd, L"Cancel offer", utf8_to_wide(gate.refusal), {}, false);
        return false;
    }
    return true;
}

}  // namespace

// Shows the modal window and returns whether Cancel offer was pressed. The main window is disabled
// while the nested loop runs, so only this window takes input. Once the window exists, every way
// out enables the main window again and brings it forward.
bool ui_confirm_offer_cancel(const UiOfferCancelRequest& request)
{
    // A leftover window is destroyed first; its WM_DESTROY also clears the handle, and the reset
    // here covers the rest.
    if (ui_offer_cancel_hwnd) {
        DestroyWindow(ui_offer_cancel_hwnd);
        ui_offer_cancel_hwnd = nullptr;
    }
    if (!register_class()) return false;
    RECT r{0, 0, client_width, client_height};
    const DWORD style = WS_CAPTION | WS_SYSMENU;
    AdjustWindowRectEx(&r, style, FALSE, 0);
    // The data and the request it points to stay valid for the whole run, because this call
    // returns only after the loop has ended and the window is gone.
    OfferCancelData data{&request, false};
    HWND w = CreateWindowExW(0, ui_offer_cancel_class, L"Cancel offer", style, CW_USEDEFAULT, CW_USEDEFAULT,
                             r.right - r.left, r.bottom - r.top, ui_main.hwnd, nullptr, GetModuleHandleW(nullptr),
                             &data);
    if (!w) return false;
    ui_offer_cancel_hwnd = w;
    ui_place_beside_main(w, ui_main.hwnd, r.right - r.left, r.bottom - r.top);
    ShowWindow(w, SW_SHOW);
    // Disabled only after the window is up, so a failed creation never leaves the main window
    // disabled.
    if (ui_main.hwnd) EnableWindow(ui_main.hwnd, FALSE);
    run_modal(w);
    if (IsWindow(w)) DestroyWindow(w);  // a loop ended by WM_QUIT leaves it behind
    if (ui_main.hwnd) {
        EnableWindow(ui_main.hwnd, TRUE);
        SetForegroundWindow(ui_main.hwnd);
    }
    return data.confirmed;
}

// Runs the gate before the window, so nobody is asked about a cancel that cannot run, and again
// after it. Only then is the post built from the held handle and the request, and the offer hex
// goes with the job.
void ui_start_offer_cancel(UiOfferCancelRequest request)
{
    if (!gate_passes(request)) return;
    if (!ui_confirm_offer_cancel(request)) return;
    // Another action may have started while the window was up.
    if (!gate_passes(request)) return;
    UiCancelJob job;
    job.post = ui_offer_cancel_post_body(ov_kelvo_held_view()->handle, request);
    job.offer_hex = request.offer_hex;
    start(UiShellAction::offer_cancel, std::move(job));
}

// Routes the Cancel tile by ui_cancel_choice on the selected row: a refusal note, the listing
// cancel for the user's own listing, or the offer-cancel window for the user's offer. A negative
// selection index passes null instead of indexing the book.
void ui_on_cancel()
{
    const UiShellEnv env = ui_current_env();
    const int index = ui_shell_selected_index(ui_main.shell);
    const TovaniListingRow* selected = index < 0 ? nullptr : &ui_main.shell.book_rows[static_cast<size_t>(index)];
    const std::string user_key = lower_string(env.user_key);
    UiCancelChoice choice = ui_cancel_choice(selected, env.connected, user_key, ov_kelvo_held_view()->handle);
    switch (choice.action) {
    case UiCancelAction::refuse: ui_note(ui_main.hwnd, L"Cancel", utf8_to_wide(choice.refusal), {}, false); return;
    case UiCancelAction::confirm_listing_cancel: cancel_own_listing(choice, user_key); return;
    case UiCancelAction::offer_cancel: ui_start_offer_cancel(std::move(choice.request)); return;
    }
}
