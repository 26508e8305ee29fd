// The List window: one lot of the wallet, its qty, price and note; "Post listing" settles the
// listing here and leaves the freeze test, the token names, the reserve and the post to the
// listing worker.
#include "ui/trade_windows.h"

#include "base/held_view.h"
#include "base/settings.h"
#include "ui/buttons.h"
#include "ui/kit_paint.h"
#include "ui/main_window.h"
#include "ui/model/trade_list.h"
#include "ui/note.h"
#include "ui/theme_win.h"
#include "ui/win_class.h"
#include "ui/win_text.h"

#include <memory>

// The open List window, or null. It is set in WM_CREATE and cleared in WM_DESTROY. The openers
// test it with IsWindow and bring it forward instead of making a second window.
HWND ui_list_hwnd = nullptr;

namespace {

// The outer window size, given to both CreateWindowExW and ui_place_beside_main. The controls
// reach x 536 and y 294 inside it.
constexpr int list_width = 570;
constexpr int list_height = 350;

void list_note(const std::string& text)
{
    // Shown over the List window when it exists, otherwise over the main window.
    ui_note(ui_list_hwnd ? ui_list_hwnd : ui_main.hwnd, L"List", utf8_to_wide(text), {}, false);
}

// buffer counts the terminator, so qty and price keep at most 63 characters and the note 199.
// Longer text is cut, then the result is trimmed.
std::wstring edit_text(HWND window, int id, int buffer)
{
    std::wstring text(static_cast<size_t>(buffer), L'\0');
    const int n = GetDlgItemTextW(window, id, text.data(), buffer);
    text.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return trim_wide(text);
}

void fill_lot_combo(HWND combo)
{
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const auto& lots = ui_main.shell.lots;
    for (size_t i = 0; i < lots.size(); ++i) {
        const std::wstring label = utf8_to_wide(ui_lot_label(lots[i]));
        const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
        // Each item keeps its index into ui_main.shell.lots as item data, which read_form returns
        // as the lot. A failed add (negative result) gets no data.
        if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    // The first lot starts selected. With no lots nothing is selected, and read_form reports -1.
    if (!lots.empty()) SendMessageW(combo, CB_SETCURSEL, 0, 0);
}

void make_controls(HWND w)
{
    HFONT edit_font = ui_font_body;
    ui_trade_child(w, L"STATIC", L"Lot", SS_NOPREFIX, 0, ui_list_lot_label, 16, 16, 200, 20, ui_font_small);
    // For a drop-down list the height 240 includes the open list, not only the closed box.
    HWND combo = ui_trade_child(w, L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, ui_list_combo,
                                16, 36, 520, 240, ui_font_body);
    ui_trade_child(w, L"STATIC", L"Qty (pictures = 1)", 0, 0, ui_list_qty_label, 16, 80, 172, 20, ui_font_small);
    ui_trade_child(w, L"EDIT", L"1", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, ui_list_qty, 16, 100, 160, 28,
                   edit_font);
    ui_trade_child(w, L"STATIC", L"Price BSV, total", 0, 0, ui_list_price_label, 196, 80, 200, 20, ui_font_small);
    ui_trade_child(w, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, ui_list_price, 196, 100, 160, 28,
                   edit_font);
    ui_trade_child(w, L"STATIC", L"Note (required, short)", 0, 0, ui_list_note_label, 16, 140, 300, 20,
                   ui_font_small);
    ui_trade_child(w, L"EDIT", L"", ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE, ui_list_note, 16, 160, 520, 28,
                   edit_font);
    ui_trade_child(w, L"STATIC",
                   L"Expiry is 4 weeks. List pays 0.01 BSV to the tovani plus 1 sat on the book oracle. "
                   L"Kelvo reserves the UTXO.",
                   0, 0, ui_list_info, 16, 200, 520, 48, ui_font_small);
    ui_create_owner_button(w, L"Post listing", ui_list_post, 16, 260, 160, 34);
    ui_create_owner_button(w, L"Close", ui_list_close, 186, 260, 120, 34);
    // Filled only after every control exists. A combo that failed to be made is skipped.
    if (combo) fill_lot_combo(combo);
}

UiListForm read_form(HWND w)
{
    const UiShellEnv env = ui_current_env();
    UiListForm form;
    form.busy = ui_main.shell.busy;
    form.connected = env.connected;
    form.handle = ov_kelvo_held_view()->handle;
    form.paymail_domain = ov_settings()->paymail_domain;
    HWND combo = GetDlgItem(w, ui_list_combo);
    const LRESULT sel = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives a negative value when nothing is selected, which is kept as -1. Otherwise
    // the item data gives the lot's index.
    form.item = sel < 0 ? -1 : static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(sel), 0));
    form.qty = wide_to_utf8(edit_text(w, ui_list_qty, 64));
    form.price = wide_to_utf8(edit_text(w, ui_list_price, 64));
    form.note = wide_to_utf8(edit_text(w, ui_list_note, 200));
    return form;
}

void post_listing(HWND w)
{
    // There are three outcomes, tested in order: a status line for the trade status, a refusal
    // shown as a note, or a draft to post.
    UiListCheck check = ui_list_check(read_form(w), ui_main.shell.lots);
    if (!check.status.empty()) {
        ui_trade_status(check.status);
        return;
    }
    if (!check.ok) {
        list_note(check.refusal);
        return;
    }
    // The draft is handed over through the global for the length of the dispatch below, during
    // which the listing worker's start takes it.
    ui_pending_list_job = std::make_unique<UiListDraft>(std::move(check.draft));
    UiShellEvent ev;
    ev.kind = UiShellEventKind::start_action;
    ev.action = UiShellAction::list_post;
    ui_dispatch(std::move(ev));
    ui_pending_list_job.reset();  // a start that never came drops the job
    // The window closes only when the shell now shows list_post as its busy action. Otherwise it
    // stays open with the user's entries.
    if (ui_main.shell.busy_action == UiShellAction::list_post) DestroyWindow(w);
}

LRESULT CALLBACK list_wnd_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE:
        // Set before the controls are made, so list_note already targets this window during
        // creation.
        ui_list_hwnd = w;
        make_controls(w);
        ui_apply_dark_title(w);
        return 0;
    case WM_COMMAND:
        switch (LOWORD(wp)) {
        case ui_list_post: post_listing(w); return 0;
        case ui_list_close:
        // IDCANCEL (Esc) closes the window just like the Close button.
        case IDCANCEL: DestroyWindow(w); return 0;
        default: break;
        }
        break;
    case WM_CLOSE: DestroyWindow(w); return 0;
    case WM_DESTROY:
        // Cleared only while it still names this window.
        if (ui_list_hwnd == w) ui_list_hwnd = nullptr;
        return 0;
    case WM_ERASEBKGND: {
        RECT rc;
        GetClientRect(w, &rc);
        FillRect(reinterpret_cast<HDC>(wp), &rc, ui_brush_window);
        // Returning 1 tells Windows the background is erased.
        return 1;
    }
    case WM_DRAWITEM: ui_draw_owner_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return 1;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    // The colour messages go to ui_trade_ctl_color, whose result is the brush the control paints
    // with.
    case WM_CTLCOLORSTATIC: return ui_trade_ctl_color(msg, reinterpret_cast<HDC>(wp));
    default: break;
    }
    return DefWindowProcW(w, msg, wp, lp);
}

bool register_class()
{
    return ui_register_window_class(ui_list_class, list_wnd_proc, ui_brush_window);
}

}  // namespace

void ui_open_list()
{
    const bool open = ui_list_hwnd && IsWindow(ui_list_hwnd);
    // ui_list_open picks one step from the connection, whether the window is open, and whether the
    // shell is busy. It either shows a note, raises the window, sets a status, or starts
    // lots_load. The window itself opens later through the open_list_window effect.
    const UiListOpen step = ui_list_open(ui_current_env().connected, open, ui_main.shell.busy);
    switch (step.step) {
    case UiListOpenStep::note: list_note(step.text); return;
    case UiListOpenStep::to_front: SetForegroundWindow(ui_list_hwnd); return;
    case UiListOpenStep::status: ui_trade_status(step.text); return;
    case UiListOpenStep::load: {
        UiShellEvent ev;
        ev.kind = UiShellEventKind::start_action;
        ev.action = UiShellAction::lots_load;
        ui_dispatch(std::move(ev));
        return;
    }
    }
}

void ui_open_list_window()
{
    if (ui_list_hwnd && IsWindow(ui_list_hwnd)) {
        SetForegroundWindow(ui_list_hwnd);
        return;
    }
    if (!register_class()) return;
    // Passing the main window as the parent of a captioned top-level window makes it owned by the
    // main window. It is made at a default spot and moved beside the main window before it is
    // shown.
    HWND w = CreateWindowExW(0, ui_list_class, L"List", WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT,
                             list_width, list_height, ui_main.hwnd, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!w) return;
    ui_place_beside_main(w, ui_main.hwnd, list_width, list_height);
    ShowWindow(w, SW_SHOW);
}
