/*
 * Runs the main window as a reducer: ui_shell_reduce takes one event, updates the shared
 * UiShellState, and returns effects for the window to apply in order, such as starting workers,
 * arming timers, setting texts and opening windows. Actions go through start_action, which refuses
 * while busy, marks the action's button with an animated wait text and starts its worker; the
 * matching result ends that busy state through end_busy_of. A book load is either visible, busy
 * like any action, or silent, marked only by silent_reload and started by the reload and awaited
 * timers. After each book load the offer alert is recomputed and a just-posted listing is looked
 * for, with up to two delayed retries.
 */
#include "ui/model/shell.h"

#include "base/text.h"
#include "ui/model/amounts.h"
#include "ui/model/texts.h"
#include "ui/model/update_page.h"

#include <utility>

// Eleven main-window control ids; every button that ui_shell_action_button returns is among them.
const int ui_shell_busy_controls[11] = {1001, 1002, 1005, 1006, 1008, 1009, 1017, 1020, 1010, 1018, 1011};

const char* const ui_text_already_working = "Already working...";
const char* const ui_text_worker_failed = "error: could not start a worker.";
const char* const ui_text_reload_failed = "error: book reload failed.";

namespace {

using Effects = std::vector<UiShellEffect>;

constexpr int kBusyTickMs = 400;
constexpr int kStatusTickMs = 400;
constexpr int kAwaitedRetryMs = 2000;
constexpr int kAlertTickMs = 320;
// The reload timer fires every 30 seconds; on_timer turns a tick into a silent book load only
// while connected and idle.
constexpr int kReloadMs = 30000;
// With the 2-second delay, a posted listing missing from the book gets two more silent loads, each
// about 2 seconds after a miss, before it stops being awaited.
constexpr int kAwaitedRetries = 2;

bool begins_with(const std::string& text, const char* prefix)
{
    // rfind starting at 0 can match only at the start, so this is a prefix test that never scans
    // the rest of the text.
    return text.rfind(prefix, 0) == 0;
}

// "success" as a worker's whole answer or its prefix (7 bytes or more).
bool is_success(const std::string& text)
{
    return begins_with(text, "success");
}

UiShellEffect effect(UiShellEffectKind kind)
{
    UiShellEffect e;
    e.kind = kind;
    return e;
}

void push_worker(Effects& out, UiShellWorker worker)
{
    UiShellEffect e = effect(UiShellEffectKind::start_worker);
    e.worker = worker;
    out.push_back(std::move(e));
}

void push_timer(Effects& out, int id, int ms)
{
    UiShellEffect e = effect(UiShellEffectKind::set_timer);
    e.id = id;
    e.ms = ms;
    out.push_back(std::move(e));
}

void push_kill_timer(Effects& out, int id)
{
    UiShellEffect e = effect(UiShellEffectKind::kill_timer);
    e.id = id;
    out.push_back(std::move(e));
}

void push_button_text(Effects& out, int id, const std::string& text)
{
    UiShellEffect e = effect(UiShellEffectKind::set_button_text);
    e.id = id;
    e.text = text;
    out.push_back(std::move(e));
}

void push_text(Effects& out, UiShellEffectKind kind, const std::string& text)
{
    UiShellEffect e = effect(kind);
    e.text = text;
    out.push_back(std::move(e));
}

void push_status_label(const UiShellState& s, Effects& out)
{
    // The shown label is the stored text, plus the dot suffix for the current count while the line
    // is animated.
    push_text(out, UiShellEffectKind::set_status,
              s.status_text + (s.status_dots ? ui_status_suffix(s.dot_count) : std::string()));
}

void set_status(UiShellState& s, const std::string& text, Effects& out)
{
    // A new line restarts its dots at 0. The status timer is armed only for animated lines and
    // killed otherwise, so stale ticks stop.
    const UiStatusLine line = ui_status_line(text);
    s.status_text = line.text;
    s.status_dots = line.animated;
    s.dot_count = 0;
    if (line.animated) push_timer(out, ui_timer_status, kStatusTickMs);
    else push_kill_timer(out, ui_timer_status);
    push_status_label(s, out);
}

void push_header(const UiShellState& s, const UiShellEnv& env, Effects& out)
{
    const UiWalletHeader h = ui_wallet_header(env, s.balance_known);
    UiShellEffect e = effect(UiShellEffectKind::set_header);
    e.handle = h.handle;
    e.balance = h.balance;
    e.connect_label = h.connect_label;
    out.push_back(std::move(e));
}

// Busy on with the action's button marked, or off with the marked button given its label back.
void set_busy(UiShellState& s, bool on, UiShellAction action, const UiShellEnv& env, Effects& out)
{
    // Turning busy off releases the marked button: the busy timer is killed, a mark effect with on
    // false is sent, and the button's own label comes back from ui_shell_button_label.
    if (!on && s.busy_button != 0) {
        push_kill_timer(out, ui_timer_busy);
        UiShellEffect mark = effect(UiShellEffectKind::set_busy_mark);
        mark.id = s.busy_button;
        out.push_back(std::move(mark));
        push_button_text(out, s.busy_button, ui_shell_button_label(s.busy_button, env.connected));
        s.busy_button = 0;
        s.busy_counter = 0;
    }
    s.busy = on;
    s.busy_action = on ? action : UiShellAction::none;
    UiShellEffect enable = effect(UiShellEffectKind::enable_controls);
    // The enable effect carries !on: every control is disabled while busy and enabled again when
    // busy ends.
    enable.on = !on;
    out.push_back(std::move(enable));
    // Busy off, and actions without a button, mark nothing.
    const int button = on ? ui_shell_action_button(action) : 0;
    if (button != 0) {
        s.busy_button = button;
        s.busy_counter = 1;
        // The action's own button is enabled again after the blanket disable so it can carry the
        // wait mark and text; the counter starts at 1 with the first text already shown.
        UiShellEffect again = effect(UiShellEffectKind::enable_control);
        again.id = button;
        out.push_back(std::move(again));
        UiShellEffect mark = effect(UiShellEffectKind::set_busy_mark);
        mark.id = button;
        mark.on = true;
        out.push_back(std::move(mark));
        push_button_text(out, button, ui_busy_text(0));
        push_timer(out, ui_timer_busy, kBusyTickMs);
    }
    // Connect's label follows env.connected on every change of busy, except while Connect itself
    // carries the wait text.
    if (s.busy_button != 1001) push_button_text(out, 1001, ui_shell_button_label(1001, env.connected));
}

// Ends the busy state only when it belongs to this action.
void end_busy_of(UiShellState& s, UiShellAction action, const UiShellEnv& env, Effects& out)
{
    if (s.busy && s.busy_action == action) set_busy(s, false, UiShellAction::none, env, out);
}

UiShellWorker worker_of(UiShellAction action)
{
    // Actions without a worker of their own, book_load and none among them, fall to the book_load
    // worker.
    switch (action) {
    case UiShellAction::connect: return UiShellWorker::connect;
    case UiShellAction::lots_load: return UiShellWorker::lots_load;
    case UiShellAction::history_load: return UiShellWorker::history_load;
    case UiShellAction::list_post: return UiShellWorker::list_post;
    case UiShellAction::cancel: return UiShellWorker::cancel;
    case UiShellAction::offer_cancel: return UiShellWorker::offer_cancel;
    case UiShellAction::buy_offer: return UiShellWorker::buy_offer;
    case UiShellAction::fill: return UiShellWorker::fill;
    case UiShellAction::report: return UiShellWorker::report;
    case UiShellAction::complete_check: return UiShellWorker::complete_check;
    case UiShellAction::mine_load: return UiShellWorker::mine_load;
    default: return UiShellWorker::book_load;
    }
}

UiShellAction action_of(UiShellWorker worker)
{
    // Workers with no action, such as wallet_status and update_check, map to none, so a failed
    // start of one of them ends only a busy state whose action is none.
    switch (worker) {
    case UiShellWorker::connect: return UiShellAction::connect;
    case UiShellWorker::book_load: return UiShellAction::book_load;
    case UiShellWorker::lots_load: return UiShellAction::lots_load;
    case UiShellWorker::history_load: return UiShellAction::history_load;
    case UiShellWorker::list_post: return UiShellAction::list_post;
    case UiShellWorker::cancel: return UiShellAction::cancel;
    case UiShellWorker::offer_cancel: return UiShellAction::offer_cancel;
    case UiShellWorker::buy_offer: return UiShellAction::buy_offer;
    case UiShellWorker::fill: return UiShellAction::fill;
    case UiShellWorker::report: return UiShellAction::report;
    case UiShellWorker::complete_check: return UiShellAction::complete_check;
    case UiShellWorker::mine_load: return UiShellAction::mine_load;
    default: return UiShellAction::none;
    }
}

// Every action starter: refused while busy, else busy with its button, its status, its worker.
void start_action(UiShellState& s, UiShellAction action, const UiShellEnv& env, Effects& out)
{
    // A refused start changes only the status line; busy state, buttons and workers stay as they
    // are.
    if (s.busy) {
        set_status(s, ui_text_already_working, out);
        return;
    }
    set_busy(s, true, action, env, out);
    set_status(s, ui_shell_action_status(action), out);
    push_worker(out, worker_of(action));
}

// A book load. A visible one asked for by a result rather than by the user stays quiet when
// refused, so that the result's own text stays on the status line.
void start_book_load(UiShellState& s, bool silent, bool by_user, const UiShellEnv& env, Effects& out)
{
    if (s.busy) {
        if (!silent && by_user) set_status(s, ui_text_already_working, out);
        return;
    }
    // A silent reload that is already running blocks both kinds without a word; its own
    // book_loaded event clears the flag.
    if (s.silent_reload) return;
    if (!silent) {
        start_action(s, UiShellAction::book_load, env, out);
        return;
    }
    // A silent load sets no busy state and leaves every control enabled; only the flag marks it.
    s.silent_reload = true;
    push_worker(out, UiShellWorker::book_load);
}

void start_wallet_status(const UiShellEnv& env, Effects& out)
{
    // Without a connected wallet there is no status to ask for.
    if (env.connected) push_worker(out, UiShellWorker::wallet_status);
}

// The offer alert after the rows changed; true when it has just come on.
bool update_offer_alert(UiShellState& s, const UiShellEnv& env, Effects& out)
{
    const bool before = s.offer_alert;
    // Recomputed from the current rows, connection and key on every call, not carried over.
    s.offer_alert = ui_offer_alert(env.connected, s.book_rows, env.user_key, env.spends);
    // Flashing starts in the lit phase with the 320 ms alert timer and stops with both cleared, so
    // the timer runs only while the alert stands; the redraw goes out on every call.
    if (s.offer_alert && !s.alert_flashing) {
        s.alert_flashing = true;
        s.alert_phase = true;
        push_timer(out, ui_timer_alert, kAlertTickMs);
    } else if (!s.offer_alert && s.alert_flashing) {
        s.alert_flashing = false;
        s.alert_phase = false;
        push_kill_timer(out, ui_timer_alert);
    }
    out.push_back(effect(UiShellEffectKind::redraw_alert));
    // Only a rise returns true, so an alert that already stood does not repeat its status text.
    return s.offer_alert && !before;
}

void push_version_label(const UiShellState& s, const UiShellEnv& env, Effects& out)
{
    push_text(out, UiShellEffectKind::set_version_label, ui_version_label(s.update_available, env.product_page));
}

} // namespace

UiShellEnv ui_shell_env(const OvKelvoHeldView& view, const std::string& paymail_domain,
                        const std::string& product_page)
{
    UiShellEnv env;
    env.connected = view.connected;
    // An empty handle leaves paymail empty, which makes both the header and Copy fall back to the
    // address.
    if (!view.handle.empty()) env.paymail = view.handle + "@" + paymail_domain;
    env.address = view.main_address;
    env.balance = view.display_balance;
    env.user_key = view.pubkey;
    env.product_page = product_page;
    return env;
}

UiWalletHeader ui_wallet_header(const UiShellEnv& env, bool balance_known)
{
    // The disconnected header: placeholder handle and balance, and the Connect label.
    UiWalletHeader h{"not connected", "-", env.connected ? "Connected" : "Connect"};
    if (!env.connected) return h;
    // The handle falls back from paymail to address, and then to the word connected.
    h.handle = !env.paymail.empty() ? env.paymail : !env.address.empty() ? env.address : "connected";
    const int64_t b = env.balance;
    // A zero balance is shown only once a status refresh has confirmed it.
    if ((balance_known && b >= 0) || b > 0) h.balance = format_bsv(b) + " BSV";
    else h.balance = "...";
    return h;
}

std::string ui_shell_button_label(int id, bool connected)
{
    // Every id that ui_shell_action_button returns has a label here, so restoring a marked button
    // never blanks it.
    switch (id) {
    case 1001: return connected ? "Connected" : "Connect";
    case 1005: return "Refresh";
    case 1006: return "List";
    case 1008: return "Cancel";
    case 1009: return "Buy";
    case 1010: return "Report";
    case 1017: return "Complete";
    case 1018: return "Current";
    case 1020: return "History";
    default: return "";
    }
}

int ui_shell_action_button(UiShellAction action)
{
    // Paired actions share a button: lots_load and list_post mark List, cancel and offer_cancel
    // mark Cancel, complete_check and fill mark Complete.
    switch (action) {
    case UiShellAction::connect: return 1001;
    case UiShellAction::book_load: return 1005;
    case UiShellAction::lots_load:
    case UiShellAction::list_post: return 1006;
    case UiShellAction::cancel:
    case UiShellAction::offer_cancel: return 1008;
    case UiShellAction::buy_offer: return 1009;
    case UiShellAction::complete_check:
    case UiShellAction::fill: return 1017;
    case UiShellAction::history_load: return 1020;
    case UiShellAction::report: return 1010;
    case UiShellAction::mine_load: return 1018;
    default: return 0;
    }
}

std::string ui_shell_action_status(UiShellAction action)
{
    switch (action) {
    case UiShellAction::connect: return "Waiting for Kelvo to approve...";
    case UiShellAction::book_load: return "Loading the book (QX, then WhatsOnChain if needed)...";
    case UiShellAction::lots_load: return "Loading lots from this wallet...";
    case UiShellAction::history_load: return "Loading your Zelmar Tovani history...";
    case UiShellAction::list_post: return "Posting listing (0.01 BSV + 1 sat)...";
    case UiShellAction::cancel: return "Posting cancel overlay...";
    case UiShellAction::offer_cancel: return "Cancelling your offer...";
    case UiShellAction::buy_offer: return "Building half-signed offer...";
    case UiShellAction::fill: return "Signing seller input and broadcasting...";
    case UiShellAction::report: return "Sending report...";
    case UiShellAction::complete_check: return "Checking the offers on your listings...";
    case UiShellAction::mine_load: return "Checking your listings and offers...";
    default: return "";
    }
}

std::string ui_busy_text(int counter)
{
    static const char* const texts[4] = {"Wait", "Wait.", "Wait..", "Wait..."};
    // The double modulo keeps the index in 0..3 even for negative counters: -1 gives 3.
    return texts[((counter % 4) + 4) % 4];
}

std::string ui_update_prompt_text(int latest_version, const std::string& product_page)
{
    return "A newer Zelmar Tovani is available.\n\nThis build:  " + ui_version_text(ui_build_version) +
           "\nLatest:      " + ui_version_text(latest_version) + "\n\nOpen " + product_page + " to download it?";
}

int ui_shell_selected_index(const UiShellState& state)
{
    // -1 when nothing is selected, or when the selected txid is no longer among the rows.
    if (state.selected_txid.empty()) return -1;
    for (size_t i = 0; i < state.book_rows.size(); ++i) {
        if (state.book_rows[i].txid == state.selected_txid) return static_cast<int>(i);
    }
    return -1;
}

namespace {

void on_created(UiShellState& s, const UiShellEnv& env, Effects& out)
{
    // Startup order: the header first, then details, a wallet status, a visible book load that
    // marks Refresh busy, the 30-second reload timer, the version label, and an update check that
    // runs beside the busy load.
    push_header(s, env, out);
    out.push_back(effect(UiShellEffectKind::show_details));
    start_wallet_status(env, out);
    start_book_load(s, false, false, env, out);
    push_timer(out, ui_timer_reload, kReloadMs);
    push_version_label(s, env, out);
    push_worker(out, UiShellWorker::update_check);
}

void on_connect_pressed(UiShellState& s, const UiShellEnv& env, Effects& out)
{
    // Busy wins over the connection check; pressing while connected only explains how to switch
    // wallets.
    if (s.busy) set_status(s, ui_text_already_working, out);
    else if (!env.connected) start_action(s, UiShellAction::connect, env, out);
    else set_status(s, "Already connected. Unbind to pick another wallet.", out);
}

// A refused Refresh starts nothing at all, not even a wallet status.
void on_refresh_pressed(UiShellState& s, const UiShellEnv& env, Effects& out)
{
    if (s.busy) {
        set_status(s, ui_text_already_working, out);
        return;
    }
    push_header(s, env, out);
    start_wallet_status(env, out);
    start_book_load(s, false, true, env, out);
}

// The button is disabled while busy; a click that slips through must not pull the wallet
// from under a running action.
void on_unbind_pressed(UiShellState& s, UiShellEnv env, Effects& out)
{
    if (s.busy) {
        set_status(s, ui_text_already_working, out);
        return;
    }
    out.push_back(effect(UiShellEffectKind::disconnect_wallet));
    env.connected = false;  // what the wallet is once the effect above has run
    // The rows and selection go first, so the emptied list, the alert recomputed over it and the
    // header all show the unbound state. balance_known resets, so after the next connection no
    // zero balance shows until a status arrives.
    s.book_rows.clear();
    s.selected_txid.clear();
    s.balance_known = false;
    update_offer_alert(s, env, out);
    out.push_back(effect(UiShellEffectKind::refill_list));
    push_header(s, env, out);
    out.push_back(effect(UiShellEffectKind::show_details));
    set_status(s, "Unbound. Connect again to pick a wallet in Kelvo.", out);
}

void on_copy_pressed(UiShellState& s, const UiShellEnv& env, Effects& out)
{
    if (!env.connected) {
        set_status(s, "Connect Kelvo first.", out);
        return;
    }
    // The paymail is preferred; the address is copied when no handle made a paymail.
    const std::string text = !env.paymail.empty() ? env.paymail : env.address;
    if (text.empty()) {
        set_status(s, "Nothing to copy.", out);
        return;
    }
    push_text(out, UiShellEffectKind::copy_to_clipboard, text);
    set_status(s, "Copied.", out);
}

void on_worker_start_failed(UiShellState& s, UiShellWorker worker, const UiShellEnv& env, Effects& out)
{
    // A failed silent load only clears its flag; any other failure ends busy only if busy belongs
    // to that worker's action.
    if (worker == UiShellWorker::book_load && s.silent_reload) s.silent_reload = false;
    else end_busy_of(s, action_of(worker), env, out);
    set_status(s, ui_text_worker_failed, out);
}

void on_timer(UiShellState& s, int id, const UiShellEnv& env, Effects& out)
{
    switch (id) {
    case ui_timer_busy:
        // Ticks that arrive after busy has ended are ignored.
        if (s.busy_button == 0) return;
        // Each tick advances the counter and shows the next wait text on the marked button.
        s.busy_counter += 1;
        push_button_text(out, s.busy_button, ui_busy_text(s.busy_counter));
        return;
    case ui_timer_status:
        // Dots advance only while the current line is animated.
        if (!s.status_dots) return;
        s.dot_count += 1;
        push_status_label(s, out);
        return;
    case ui_timer_awaited:
        // The awaited timer acts as one-shot: it is killed on its first tick, and check_awaited
        // arms it again when another retry is due.
        push_kill_timer(out, ui_timer_awaited);
        // The retry is a silent load, skipped while busy or while another silent load runs.
        if (!s.busy && !s.silent_reload) start_book_load(s, true, false, env, out);
        return;
    case ui_timer_alert:
        // Each tick flips the phase and redraws the alerted tiles.
        s.alert_phase = !s.alert_phase;
        out.push_back(effect(UiShellEffectKind::redraw_alert));
        return;
    case ui_timer_reload:
        // Periodic reloads run only while connected and idle, and the timer keeps running between
        // them.
        if (env.connected && !s.busy && !s.silent_reload) start_book_load(s, true, false, env, out);
        return;
    default: return;
    }
}

void on_connect_done(UiShellState& s, const UiShellEvent& ev, const UiShellEnv& env, Effects& out)
{
    end_busy_of(s, UiShellAction::connect, env, out);
    push_header(s, env, out);
    // Success needs a text of at least 7 bytes that starts with success; otherwise the worker's
    // text is shown, or a fixed failure line when there is none.
    if (ev.has_text && ev.text.size() >= 7 && is_success(ev.text)) {
        set_status(s, "Connected. Loading the book...", out);
        start_wallet_status(env, out);
        start_book_load(s, false, false, env, out);
        return;
    }
    set_status(s, ev.has_text ? ev.text : std::string("Connect failed."), out);
}

// The awaited listing after a load: found live, retried twice, then dropped. Nothing is armed
// while no listing is awaited.
void check_awaited(UiShellState& s, Effects& out)
{
    // Example: after a successful post, retries is 0. A load that misses the txid makes it 1 and
    // arms 2 seconds, a second miss makes it 2, and a third miss drops the txid.
    if (s.pending_listing_txid.empty()) return;
    for (const auto& row : s.book_rows) {
        // Only a live row ends the wait; a row with any other status counts as a miss.
        if (row.txid == s.pending_listing_txid && row.status == "live") {
            s.pending_listing_txid.clear();
            return;
        }
    }
    if (s.pending_retries < kAwaitedRetries) {
        s.pending_retries += 1;
        push_timer(out, ui_timer_awaited, kAwaitedRetryMs);
        return;
    }
    s.pending_listing_txid.clear();
}

std::string book_status(const UiShellState& s)
{
    const int live = ui_live_count(s.book_rows);
    // One live listing reads in the singular, and any other count in the plural.
    return "Book: " + std::to_string(live) + (live == 1 ? " listing. " : " listings. ") +
           "Double-click a row for the list tx.";
}

void on_book_loaded(UiShellState& s, UiShellEvent& ev, const UiShellEnv& env, Effects& out)
{
    const bool silent = s.silent_reload;
    // A non-empty text marks a failed load; a failed visible load still replaces the rows with
    // whatever came.
    const bool failed = !ev.text.empty();
    // Read before any status change: true when the reload-failed line is what shows now.
    const bool was_error_shown = s.status_text == ui_status_line(ui_text_reload_failed).text;
    s.silent_reload = false;
    // A visible load's busy state ends here; a silent load never had one.
    if (!silent) end_busy_of(s, UiShellAction::book_load, env, out);
    // A failed silent reload keeps what is shown: the rows, the selection and every reserve.
    if (!(silent && failed)) {
        s.book_rows = std::move(ev.book_rows);
        // A selection whose txid has left the book is cleared.
        if (ui_shell_selected_index(s) < 0) s.selected_txid.clear();
        out.push_back(effect(UiShellEffectKind::refill_list));
        // Reserves are released only after a successful load.
        if (!failed) out.push_back(effect(UiShellEffectKind::release_reserves));
    }
    check_awaited(s, out);
    const bool alert_rose = update_offer_alert(s, env, out);
    // Status priority: a failed silent reload reports itself; a visible error text starting with
    // error: is shown as it is; then a newly risen alert; then the book count. A silent success
    // writes the count only to replace a shown reload error, and otherwise leaves the line alone.
    if (silent && failed) set_status(s, ui_text_reload_failed, out);
    else if (!silent && failed && ev.text.size() >= 6 && begins_with(ev.text, "error:")) set_status(s, ev.text, out);
    else if (alert_rose) set_status(s, "Someone offered on your listing.", out);
    else if (!silent || was_error_shown) set_status(s, book_status(s), out);
}

void on_action_done(UiShellState& s, const UiShellEvent& ev, const UiShellEnv& env, Effects& out)
{
    // If busy belongs to another action it stays, and the visible book load at the end is then
    // refused without a word.
    end_busy_of(s, ev.action, env, out);
    push_header(s, env, out);
    start_wallet_status(env, out);
    set_status(s, ev.has_text ? ev.text : std::string("Done."), out);
    if (ev.has_text) {
        // The first run of 64 hex digits in the result serves as its txid, both for the awaited
        // check and for the note's txid button.
        const std::string txid = first_hex64_run(ev.text);
        // Only a successful listing post that carries a txid starts the awaited check, with
        // retries reset.
        if (ev.listing_post && ev.text.size() >= 7 && is_success(ev.text) && !txid.empty()) {
            s.pending_listing_txid = lower_string(txid);
            s.pending_retries = 0;
        }
        UiShellEffect note = effect(UiShellEffectKind::show_note);
        note.title = "Zelmar Tovani";
        note.text = ev.text;
        if (!txid.empty()) note.txids.push_back(txid);
        out.push_back(std::move(note));
    }
    start_book_load(s, false, false, env, out);
}

void on_lots_loaded(UiShellState& s, UiShellEvent& ev, const UiShellEnv& env, Effects& out)
{
    end_busy_of(s, UiShellAction::lots_load, env, out);
    // Lots are stored even when the load failed, replacing the old ones.
    s.lots = std::move(ev.lots);
    // An error: text is shown on the status line instead of opening the window.
    if (begins_with(ev.text, "error:")) {
        set_status(s, ev.text, out);
        return;
    }
    if (s.lots.empty()) {
        set_status(s, "No lots on this wallet yet. Mint or receive in Kelvo first.", out);
        return;
    }
    set_status(s, "Pick a lot and post a listing.", out);
    out.push_back(effect(UiShellEffectKind::open_list_window));
}

// The offers were checked on the worker: the window opens over its cards.
void on_complete_checked(UiShellState& s, UiShellEvent& ev, const UiShellEnv& env, Effects& out)
{
    end_busy_of(s, UiShellAction::complete_check, env, out);
    s.complete_rows = std::move(ev.complete_rows);
    if (begins_with(ev.text, "error:")) {
        set_status(s, ev.text, out);
        return;
    }
    set_status(s, "Pick an offer and press Complete.", out);
    out.push_back(effect(UiShellEffectKind::open_complete_window));
}

void on_history_loaded(UiShellState& s, UiShellEvent& ev, const UiShellEnv& env, Effects& out)
{
    end_busy_of(s, UiShellAction::history_load, env, out);
    s.history_rows = std::move(ev.history_rows);
    // A failed history load answers with a note titled History and leaves the status line as it
    // was.
    if (begins_with(ev.text, "error:")) {
        UiShellEffect note = effect(UiShellEffectKind::show_note);
        note.title = "History";
        note.text = ev.text;
        out.push_back(std::move(note));
        return;
    }
    out.push_back(effect(UiShellEffectKind::open_history_window));
    set_status(s, "History loaded.", out);
}

void on_update_result(UiShellState& s, int64_t value, const UiShellEnv& env, Effects& out)
{
    // Anything but a version the check could have read counts as a failed check.
    s.latest_version = value >= 1 && value <= 1000001 ? static_cast<int>(value - 1) : -1;
    // An update is offered only when it is strictly newer than this build.
    s.update_available = s.latest_version > ui_build_version;
    push_version_label(s, env, out);
    if (!s.update_available) return;
    UiShellEffect ask = effect(UiShellEffectKind::ask_update);
    ask.title = "Zelmar Tovani update";
    ask.text = ui_update_prompt_text(s.latest_version, env.product_page);
    out.push_back(std::move(ask));
}

} // namespace

// ev is taken by value so that handlers can move its rows and lots into the state; the effects
// come back in the order they were pushed.
std::vector<UiShellEffect> ui_shell_reduce(UiShellState& s, UiShellEvent ev, const UiShellEnv& env)
{
    Effects out;
    switch (ev.kind) {
    case UiShellEventKind::created: on_created(s, env, out); break;
    case UiShellEventKind::connect_pressed: on_connect_pressed(s, env, out); break;
    case UiShellEventKind::unbind_pressed: on_unbind_pressed(s, env, out); break;
    case UiShellEventKind::refresh_pressed: on_refresh_pressed(s, env, out); break;
    case UiShellEventKind::header_refresh_pressed:
        // Header refresh works even while busy, since it starts only a wallet status.
        push_header(s, env, out);
        start_wallet_status(env, out);
        break;
    case UiShellEventKind::copy_pressed: on_copy_pressed(s, env, out); break;
    case UiShellEventKind::version_clicked:
        // The version label opens the product page only when it shows an update.
        if (s.update_available) push_text(out, UiShellEffectKind::open_url, env.product_page);
        break;
    case UiShellEventKind::start_action: start_action(s, ev.action, env, out); break;
    case UiShellEventKind::worker_start_failed: on_worker_start_failed(s, ev.worker, env, out); break;
    case UiShellEventKind::timer: on_timer(s, ev.timer_id, env, out); break;
    case UiShellEventKind::connect_done: on_connect_done(s, ev, env, out); break;
    case UiShellEventKind::book_loaded: on_book_loaded(s, ev, env, out); break;
    case UiShellEventKind::action_done: on_action_done(s, ev, env, out); break;
    case UiShellEventKind::status_text:
        if (ev.has_text) set_status(s, ev.text, out);
        break;
    case UiShellEventKind::lots_loaded: on_lots_loaded(s, ev, env, out); break;
    case UiShellEventKind::history_loaded: on_history_loaded(s, ev, env, out); break;
    case UiShellEventKind::wallet_status:
        // Any wallet status answer confirms the balance, so a zero balance can now show.
        s.balance_known = true;
        push_header(s, env, out);
        break;
    case UiShellEventKind::update_result: on_update_result(s, ev.value, env, out); break;
    case UiShellEventKind::update_answered:
        if (ev.yes) push_text(out, UiShellEffectKind::open_url, env.product_page);
        break;
    case UiShellEventKind::selection_changed:
        // The event's text is taken as the selected row's txid; a text that matches no row counts
        // as no selection later.
        s.selected_txid = ev.text;
        out.push_back(effect(UiShellEffectKind::show_details));
        break;
    case UiShellEventKind::row_double_clicked:
        // A double click opens the transaction only while the selection is still in the book.
        if (ui_shell_selected_index(s) >= 0) push_text(out, UiShellEffectKind::open_tx, s.selected_txid);
        break;
    case UiShellEventKind::filters_changed: out.push_back(effect(UiShellEffectKind::refill_list)); break;
    case UiShellEventKind::complete_checked: on_complete_checked(s, ev, env, out); break;
    case UiShellEventKind::mine_loaded:
        // The window that opens next is the answer; the status line goes back to the book.
        if (!s.busy || s.busy_action != UiShellAction::mine_load) break;
        end_busy_of(s, UiShellAction::mine_load, env, out);
        set_status(s, book_status(s), out);
        break;
    }
    return out;
}
