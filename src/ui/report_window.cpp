/*
 * Runs the Report window and the worker that sends its record. Pressing Send reads the held
 * wallet's snapshot and the typed text, and shows a note if a check fails. Otherwise it builds the
 * record, loads encryption keys, signs it, leaves its JSON text in pending_payload, closes the
 * window and dispatches the report action. ui_start_report_worker takes that text and posts it
 * from a worker thread; the answer comes back through the worker queue as an action result.
 */
#include "ui/report_window.h"

#include "base/held_view.h"
#include "base/hooks.h"
#include "base/settings.h"
#include "ui/buttons.h"
#include "ui/kit_paint.h"
#include "ui/main_window.h"
#include "ui/model/report_text.h"
#include "ui/model/theme.h"
#include "ui/model/worker_queue.h"
#include "ui/note.h"
#include "ui/start.h"
#include "ui/theme_win.h"
#include "ui/win_class.h"
#include "ui/win_text.h"
#include "tovani/post_send.h"
#include "wallet/record_sign.h"

#include <uxtheme.h>

#include <nlohmann/json.hpp>

#include <mutex>

HWND ui_report_hwnd = nullptr;

namespace {

// The window's index in ui_modeless; it is set on open and cleared on WM_DESTROY.
constexpr int modeless_slot = 5;
// The signed record between the window's last step and the worker that posts it.
std::mutex pending_mutex;
std::string pending_payload;

void note(const std::string& text)
{
    ui_note(ui_report_hwnd, L"Report", utf8_to_wide(text), {}, false);
}

// r holds left, top, width and height rather than two corners: right and bottom are passed to
// CreateWindowExW as the size.
HWND make_child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, DWORD ex, int id, RECT r,
                HFONT font)
{
    HWND w = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right, r.bottom, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (w && font) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return w;
}

void on_create(HWND hwnd)
{
    make_child(hwnd, L"STATIC", L"Report (encrypted to the architect, same inbox as Orvanet).", 0, 0, -1,
               RECT{16, 16, 520, 36}, ui_font_small);
    HWND edit = make_child(hwnd, L"EDIT", L"", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP,
                           WS_EX_CLIENTEDGE, ui_report_edit, RECT{16, 56, 520, 160}, ui_font_body);
    if (edit) SetWindowTheme(edit, L"", L"");
    ui_create_owner_button(hwnd, L"Send report", ui_report_send, 16, 230, 150, 34);
    ui_create_owner_button(hwnd, L"Close", ui_report_close, 176, 230, 120, 34);
    ui_apply_dark_title(hwnd);
}

std::u16string edit_text(HWND hwnd)
{
    HWND edit = GetDlgItem(hwnd, ui_report_edit);
    // The extra unit holds the terminator, so at most ui_report_read_units units are read and
    // longer text is cut.
    std::wstring buf(ui_report_read_units + 1, L'\0');
    const int n = edit ? GetWindowTextW(edit, &buf[0], static_cast<int>(buf.size())) : 0;
    // Each wchar_t unit is copied as one char16_t unit, and a failed read gives an empty text.
    return std::u16string(buf.begin(), buf.begin() + (n > 0 ? n : 0));
}

void send_report(HWND hwnd)
{
    // The snapshot answers at once, whoever holds the wallet's lock.
    const auto view = ov_kelvo_held_view();
    // A wallet that is being unbound counts as not connected.
    const bool connected = view->connected && !ui_main.unbinding;
    const std::u16string text = edit_text(hwnd);
    // An empty refusal lets sending go on. Any other text is shown as a note, and nothing is sent.
    const std::string refusal = ui_report_refusal(connected, view->handle, text);
    if (!refusal.empty()) return note(refusal);
    const std::string report = ui_report_text(text).utf8;
    // The record is built from our own texts; a parse that fails anyway is refused, not thrown.
    nlohmann::json record =
        nlohmann::json::parse(ui_report_record(view->handle, ov_settings()->architect_handle), nullptr, false);
    // With exceptions turned off, a failed parse yields a discarded value instead of throwing.
    if (record.is_discarded()) return note("Could not encrypt.");
    std::string err;
    if (!ov_kelvo_load_encryption_keys(report, err)) return note(err.empty() ? "Could not encrypt." : err);
    if (!ov_record_sign(record, err)) return note(err);
    // A busy shell refuses here, before anything is left for the worker.
    if (ui_main.shell.busy) return note("Already working...");
    {
        std::lock_guard<std::mutex> guard(pending_mutex);
        // The replace handler swaps invalid UTF-8 for replacement characters, so dump does not
        // throw.
        pending_payload = record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    // The window closes before the action is dispatched, so its text is gone once sending starts.
    DestroyWindow(hwnd);
    UiShellEvent ev;
    ev.kind = UiShellEventKind::start_action;
    ev.action = UiShellAction::report;
    ui_dispatch(std::move(ev));
}

void register_class()
{
    ui_register_window_class(ui_report_class, ui_report_wnd_proc, ui_brush_window);
}

}  // namespace

LRESULT CALLBACK ui_report_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: on_create(hwnd); return 0;
    case WM_DESTROY:
        if (ui_report_hwnd == hwnd) ui_report_hwnd = nullptr;
        // Clearing the slot keeps ui_modeless from holding a destroyed handle.
        if (ui_modeless[modeless_slot] == hwnd) ui_modeless[modeless_slot] = nullptr;
        return 0;
    case WM_ERASEBKGND: {
        RECT r{};
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, ui_brush_window);
        return 1;
    }
    case WM_DRAWITEM: ui_draw_owner_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return TRUE;
    case WM_COMMAND:
        // IDCANCEL closes the window as Close does.
        if (LOWORD(wp) == ui_report_close || LOWORD(wp) == IDCANCEL) DestroyWindow(hwnd);
        else if (LOWORD(wp) == ui_report_send) send_report(hwnd);
        return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_CTLCOLOREDIT: {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, ui_pal(ui_slot_text));
        SetBkColor(dc, ui_pal(ui_slot_panel));
        return reinterpret_cast<LRESULT>(ui_brush_panel);
    }
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, ui_pal(ui_slot_dim));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(ui_brush_window);
    }
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

void ui_open_report()
{
    // There is at most one Report window; opening it again raises the existing one.
    if (ui_report_hwnd && IsWindow(ui_report_hwnd)) {
        SetForegroundWindow(ui_report_hwnd);
        BringWindowToTop(ui_report_hwnd);
        return;
    }
    register_class();
    ui_report_hwnd = CreateWindowExW(0, ui_report_class, L"Report", WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                                     CW_USEDEFAULT, 570, 320, ui_main.hwnd, nullptr, GetModuleHandleW(nullptr),
                                     nullptr);
    if (!ui_report_hwnd) return;
    ui_modeless[modeless_slot] = ui_report_hwnd;
    ui_place_beside_main(ui_report_hwnd, ui_main.hwnd, 570, 320);
    ShowWindow(ui_report_hwnd, SW_SHOW);
}

bool ui_start_report_worker()
{
    std::string payload;
    {
        std::lock_guard<std::mutex> guard(pending_mutex);
        // The swap empties pending_payload, so each signed record starts at most one worker.
        payload.swap(pending_payload);
    }
    if (payload.empty()) return false;
    // payload is captured by value, so the thread keeps its own copy after this function returns.
    // Its answer is queued as an action_done result for the report action.
    return ui_start_worker([payload] {
        UiWorkerResult r;
        r.message = ui_msg_action_done;
        r.action = static_cast<int>(UiShellAction::report);
        r.text = ov_kelvo_post_report(payload);
        ui_queue_post(std::move(r));
    });
}
