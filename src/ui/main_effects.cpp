// The window procedure's half that carries out the decisions: each event goes through the
// reducer, and each effect it returns becomes Win32 calls, a worker or another event.
#include "ui/main_window.h"

#include "base/held_view.h"
#include "base/settings.h"
#include "coins/balance.h"
#include "platform/platform.h"
#include "tovani/offer_checks.h"
#include "ui/kit_paint.h"
#include "ui/history_window.h"
#include "ui/note.h"
#include "ui/trade_windows.h"
#include "ui/win_text.h"
#include "wallet/wallet_load.h"

#include <commctrl.h>

namespace {

void set_text(int id, const std::string& text)
{
    // A missing control is ignored.
    if (HWND w = ui_main_control(id)) SetWindowTextW(w, utf8_to_wide(text).c_str());
}

void redraw(int id, bool erase)
{
    if (HWND w = ui_main_control(id)) InvalidateRect(w, nullptr, erase ? TRUE : FALSE);
}

void enable_busy_controls(bool on)
{
    // Only the controls listed in ui_shell_busy_controls are enabled or disabled together.
    for (int id : ui_shell_busy_controls)
        if (HWND w = ui_main_control(id)) EnableWindow(w, on ? TRUE : FALSE);
}

void set_busy_mark(int id, bool on)
{
    HWND b = ui_main_control(id);
    if (!b) return;
    // The mark is the presence of the "tv.busy" property on the button, with value 1. Turning it
    // off removes the property.
    if (on) SetPropW(b, L"tv.busy", reinterpret_cast<HANDLE>(1));
    else RemovePropW(b, L"tv.busy");
}

void set_header(const UiShellEffect& e)
{
    set_text(ui_ctl_handle, e.handle);
    set_text(ui_ctl_balance, e.balance);
    set_text(ui_ctl_connect, e.connect_label);
    // Only the connect button is repainted, with its background erased.
    redraw(ui_ctl_connect, true);
}

void redraw_alert()
{
    // Copied into ui_kit before the invalidations, because the painter reads ui_kit rather than
    // the shell.
    ui_kit.offer_alert = ui_main.shell.offer_alert;
    ui_kit.alert_phase = ui_main.shell.alert_phase;
    redraw(ui_ctl_complete_tile, false);
    redraw(ui_ctl_current_tile, false);
    ui_redraw_offer_rows();
}

void ask_update(const UiShellEffect& e)
{
    // The answer is fed back as an update_answered event. This dispatch runs nested inside the
    // carry_out loop of the dispatch that asked.
    const bool yes = ui_note(ui_main.hwnd, utf8_to_wide(e.title), utf8_to_wide(e.text), {}, true);
    UiShellEvent ev;
    ev.kind = UiShellEventKind::update_answered;
    ev.yes = yes;
    ui_dispatch(std::move(ev));
}

void start_worker(UiShellWorker worker)
{
    // On failure the reducer hears which worker did not start, through a nested dispatch.
    if (ui_start_shell_worker(worker)) return;
    UiShellEvent ev;
    ev.kind = UiShellEventKind::worker_start_failed;
    ev.worker = worker;
    ui_dispatch(std::move(ev));
}

void unbind()
{
    // An unbind that cannot start becomes a status_text event with the worker-failed text.
    if (ui_start_unbind()) return;
    UiShellEvent ev;
    ev.kind = UiShellEventKind::status_text;
    ev.text = ui_text_worker_failed;
    ui_dispatch(std::move(ev));
}

void carry_out(const UiShellEffect& e)
{
    // Effects are carried out one at a time, in the order the reducer returned them. Some of them
    // dispatch new events from inside.
    switch (e.kind) {
    case UiShellEffectKind::start_worker: start_worker(e.worker); break;
    case UiShellEffectKind::set_status:
        set_text(ui_ctl_status, e.text);
        redraw(ui_ctl_status, true);
        break;
    case UiShellEffectKind::set_timer:
        // SetTimer with an id already running replaces that timer, so a repeated set_timer
        // restarts it.
        SetTimer(ui_main.hwnd, static_cast<UINT_PTR>(e.id), static_cast<UINT>(e.ms), nullptr);
        break;
    case UiShellEffectKind::kill_timer: KillTimer(ui_main.hwnd, static_cast<UINT_PTR>(e.id)); break;
    case UiShellEffectKind::enable_controls: enable_busy_controls(e.on); break;
    case UiShellEffectKind::enable_control:
        // This effect only enables a control. Disabling goes through enable_controls.
        if (HWND w = ui_main_control(e.id)) EnableWindow(w, TRUE);
        break;
    case UiShellEffectKind::set_busy_mark: set_busy_mark(e.id, e.on); break;
    case UiShellEffectKind::set_button_text:
        set_text(e.id, e.text);
        redraw(e.id, true);
        break;
    case UiShellEffectKind::set_header: set_header(e); break;
    case UiShellEffectKind::refill_list:
        ui_fill_seller_combo();
        ui_fill_listings();
        break;
    case UiShellEffectKind::show_details: ui_show_listing_details(); break;
    case UiShellEffectKind::release_reserves: ui_start_reserve_release(); break;
    case UiShellEffectKind::redraw_alert: redraw_alert(); break;
    case UiShellEffectKind::show_note:
        ui_note(ui_main.hwnd, utf8_to_wide(e.title), utf8_to_wide(e.text), e.txids, false);
        break;
    case UiShellEffectKind::open_list_window: ui_open_list_window(); break;
    case UiShellEffectKind::open_complete_window: ui_open_complete_window(); break;
    case UiShellEffectKind::open_history_window: ui_show_history_window(); break;
    case UiShellEffectKind::set_version_label:
        set_text(ui_ctl_version, e.text);
        redraw(ui_ctl_version, true);
        break;
    case UiShellEffectKind::ask_update: ask_update(e); break;
    case UiShellEffectKind::open_url: ov_platform_open_url(e.text); break;
    case UiShellEffectKind::open_tx: ui_open_tx(e.text); break;
    case UiShellEffectKind::copy_to_clipboard: ui_copy_to_clipboard(ui_main.hwnd, utf8_to_wide(e.text)); break;
    case UiShellEffectKind::disconnect_wallet: unbind(); break;
    }
}

}  // namespace

bool ui_wallet_connected()
{
    // During an unbind the wallet reads as disconnected, whatever the library says.
    return !ui_main.unbinding && ov_kelvo_is_connected();
}

UiShellEnv ui_current_env(bool fresh)
{
    // A fresh call asks the live test. Otherwise the held view's snapshot is used, and it is still
    // false while unbinding.
    const bool connected = fresh ? ui_wallet_connected() : !ui_main.unbinding && ov_kelvo_held_view()->connected;
    const auto view = ov_kelvo_held_view();  // after the test above, which may have loaded the wallet
    const auto settings = ov_settings();
    UiShellEnv env = ui_shell_env(*view, settings->paymail_domain, settings->product_page);
    env.connected = connected;
    env.spends = ov_kelvo_offer_spends_listing;
    // The balance is replaced by the live display balance only on a fresh, connected call.
    // Otherwise it is whatever ui_shell_env set.
    if (connected && fresh) env.balance = ov_kelvo_display_balance();
    return env;
}

void ui_dispatch(UiShellEvent event)
{
    // The animation ticks come several times a second and decide nothing about the wallet:
    // the last snapshot is enough for them.
    const bool animation = event.kind == UiShellEventKind::timer &&
                           (event.timer_id == ui_timer_busy || event.timer_id == ui_timer_status ||
                            event.timer_id == ui_timer_alert);
    // The rows' offer marks are made where the rows change, not at every paint.
    const bool rows_change =
        event.kind == UiShellEventKind::book_loaded || event.kind == UiShellEventKind::unbind_pressed;
    // Animation ticks use the snapshot, so fresh is false. Every other event tests the wallet
    // live.
    UiShellEnv env = ui_current_env(!animation);
    const std::vector<UiShellEffect> effects = ui_shell_reduce(ui_main.shell, std::move(event), env);
    if (rows_change) {
        // When an unbind's first effect is disconnect_wallet, the rows are marked as if already
        // disconnected, although the unbind has not run yet.
        if (!effects.empty() && effects.front().kind == UiShellEffectKind::disconnect_wallet) env.connected = false;
        // The rows are marked before any effect is carried out, so a refill_list effect already
        // shows the new marks.
        ui_mark_offer_rows(env);
    }
    for (const UiShellEffect& e : effects) carry_out(e);
}

void ui_dispatch(UiShellEventKind kind)
{
    // A shorthand for events that carry nothing but their kind.
    UiShellEvent ev;
    ev.kind = kind;
    ui_dispatch(std::move(ev));
}
