// The main window's decisions as a reducer: busy state and worker starts, the five timers,
// the worker results and the wallet header texts. The window procedure turns each message
// into a UiShellEvent, calls ui_shell_reduce, and carries out the returned effects in order;
// nothing here touches a window, a thread or the wallet. Window thread only.
#pragma once

#include "base/held_view.h"
#include "inventory/lot_row.h"
#include "tovani/book_rows.h"
#include "ui/model/book_view.h"
#include "ui/model/trade_complete.h"

#include <cstdint>
#include <string>
#include <vector>

// What made the interface busy; only the result of that action ends it.
enum class UiShellAction {
    none,
    connect,       // connect_thread, WM_APP+1
    book_load,     // a visible book load, WM_APP+2
    lots_load,     // the List tile, WM_APP+5
    history_load,  // the History tile, WM_APP+6
    list_post,     // the List window's post, WM_APP+3 with wParam 1
    cancel,        // WM_APP+3
    offer_cancel,  // WM_APP+3
    buy_offer,     // WM_APP+3
    fill,          // WM_APP+3
    report,        // WM_APP+3
    complete_check,  // the Complete tile's offer checks, WM_APP+11
    mine_load,     // the Current tile's cards, WM_APP+12
};

// The threads the window starts. The action ones take the job record their window built.
enum class UiShellWorker {
    connect,
    book_load,      // visible or silent: the state's silent_reload tells which
    wallet_status,
    update_check,
    lots_load,
    history_load,
    list_post,
    cancel,
    offer_cancel,
    buy_offer,
    fill,
    report,
    complete_check,
    mine_load,
};

// Timer ids of the main window.
enum UiShellTimer {
    ui_timer_busy = 81,        // the busy button's "Wait" cycle, 400 ms
    ui_timer_status = 82,      // the status line's dots, 400 ms
    ui_timer_awaited = 83,     // one retry for an awaited listing, 2000 ms, one shot
    ui_timer_alert = 84,       // the offer alert's flashing, 320 ms
    ui_timer_reload = 85,      // the silent book reload, 30000 ms
};

// The controls disabled while busy (eleven).
extern const int ui_shell_busy_controls[11];

// The main window's state. It holds the book, so the reducer updates it in place rather than
// copying it at every tick.
struct UiShellState {
    std::vector<TovaniListingRow> book_rows;
    std::vector<OvKelvoOrdRow> lots;
    std::vector<TovaniActivityRow> history_rows;
    std::vector<UiCompleteRow> complete_rows;  // the checked cards, until the Complete window takes them
    std::string selected_txid;      // the selected listing's txid; "" when none
    bool busy = false;
    UiShellAction busy_action = UiShellAction::none;
    int busy_button = 0;            // control id carrying the "Wait" cycle; 0 when none
    int busy_counter = 0;           // the cycle's counter ("tv.busy")
    bool silent_reload = false;     // a silent book load runs
    std::string status_text;        // without its trailing points
    bool status_dots = false;
    int dot_count = 0;
    bool offer_alert = false;
    bool alert_flashing = false;
    bool alert_phase = false;
    bool balance_known = false;
    int latest_version = -1;        // thousandths; -1 until an update check answered
    bool update_available = false;
    std::string pending_listing_txid;  // lower case; "" when no posted listing is awaited
    int pending_retries = 0;
};

// What the reducer may know of the world at the moment of an event: the held wallet's
// snapshot as the header shows it, the user's key for the offer alert, and the product page.
struct UiShellEnv {
    bool connected = false;
    std::string paymail;           // full paymail, "" when none
    std::string address;           // main address, "" when none
    int64_t balance = -1;          // the display balance, -1 unknown
    std::string user_key;          // identity key (HD) or main key; "" when none
    UiOfferSpendsListing spends;   // the offer check of the alert; empty: long offers never count
    std::string product_page;      // where a newer version is downloaded
};
// The environment from a held-wallet snapshot, the paymail domain and the product page.
UiShellEnv ui_shell_env(const OvKelvoHeldView& view, const std::string& paymail_domain,
                        const std::string& product_page);

enum class UiShellEventKind {
    created,            // WM_CREATE has made the controls
    connect_pressed,    // 1001
    unbind_pressed,     // 1002
    refresh_pressed,    // 1005
    header_refresh_pressed,  // 1029
    copy_pressed,       // 1022
    version_clicked,    // 1032, STN_CLICKED
    start_action,       // an action starter (its own checks passed): action
    worker_start_failed,  // worker: the thread could not be created
    timer,              // timer_id
    connect_done,       // WM_APP+1: has_text, text
    book_loaded,        // WM_APP+2: book_rows, text (empty after a successful load)
    action_done,        // WM_APP+3: action, listing_post, has_text, text
    status_text,        // WM_APP+4: text (UTF-8)
    lots_loaded,        // WM_APP+5: lots, text
    history_loaded,     // WM_APP+6: history_rows, text
    wallet_status,      // WM_APP+7
    update_result,      // WM_APP+8: value (latest version in thousandths plus 1; 0 failed)
    update_answered,    // the update prompt's answer: yes
    selection_changed,  // LVN_ITEMCHANGED: text, the selected row's txid ("" for none)
    row_double_clicked, // NM_DBLCLK
    filters_changed,    // search text or a filter combo changed
    complete_checked,   // WM_APP+11: complete_rows, text
    mine_loaded,        // WM_APP+12: the Listings & Offers cards are built
};

struct UiShellEvent {
    UiShellEventKind kind = UiShellEventKind::created;
    UiShellAction action = UiShellAction::none;  // start_action, action_done
    UiShellWorker worker = UiShellWorker::connect;  // worker_start_failed
    int timer_id = 0;
    bool has_text = true;    // false: the message came without its text (null lParam)
    std::string text;
    bool listing_post = false;  // action_done after a listing post (wParam 1)
    bool yes = false;           // update_answered
    int64_t value = 0;          // update_result's wParam
    std::vector<TovaniListingRow> book_rows;
    std::vector<OvKelvoOrdRow> lots;
    std::vector<TovaniActivityRow> history_rows;
    std::vector<UiCompleteRow> complete_rows;
};

enum class UiShellEffectKind {
    start_worker,       // worker
    set_status,         // text: control 1013's whole text (with the dots); redraw with erase
    set_timer,          // id, ms
    kill_timer,         // id
    enable_controls,    // on: EnableWindow on each of ui_shell_busy_controls
    enable_control,     // id
    set_busy_mark,      // id, on: the "tv.busy" property of the busy button
    set_button_text,    // id, text; redraw with erase
    set_header,         // handle, balance, connect_label for 1003, 1004, 1001
    refill_list,        // refill the seller combo and the list from book_rows, select selected_txid
    show_details,       // the details box of the selection
    release_reserves,   // release the stale reserves against book_rows
    redraw_alert,       // redraw tiles 1017, 1018 and the list without erase
    show_note,          // title, text, txids; plain and modeless
    open_list_window,
    open_history_window,  // an open History window is destroyed first
    set_version_label,  // text; redraw with erase
    ask_update,         // title, text: the yes/no prompt; the answer comes back as update_answered
    open_url,           // text
    open_tx,            // text: a txid
    copy_to_clipboard,  // text
    disconnect_wallet,  // unbind the wallet; carried out before the effects after it
    open_complete_window,  // over complete_rows; an open one is destroyed first
};

struct UiShellEffect {
    UiShellEffectKind kind = UiShellEffectKind::set_status;
    UiShellWorker worker = UiShellWorker::connect;
    int id = 0;
    int ms = 0;
    bool on = false;
    std::string text;
    std::string title;
    std::vector<std::string> txids;
    std::string handle, balance, connect_label;
};

// Applies one event to the state and returns what the window must do, in order.
std::vector<UiShellEffect> ui_shell_reduce(UiShellState& state, UiShellEvent event, const UiShellEnv& env);

// The index in book_rows of the selected listing; -1 when none.
int ui_shell_selected_index(const UiShellState& state);

// The wallet panel's texts.
struct UiWalletHeader {
    std::string handle;         // paymail, else address, else "connected"; "not connected"
    std::string balance;        // "<bsv> BSV", "..." or "-"
    std::string connect_label;  // "Connected" or "Connect"
};
UiWalletHeader ui_wallet_header(const UiShellEnv& env, bool balance_known);

// The label a busy button gets back when busy ends; "" for an id without one.
std::string ui_shell_button_label(int id, bool connected);
// The control and status line an action starts with.
int ui_shell_action_button(UiShellAction action);
std::string ui_shell_action_status(UiShellAction action);
// The busy button's text for a counter: "Wait", "Wait.", "Wait..", "Wait..." by counter mod 4.
std::string ui_busy_text(int counter);
// The update prompt's text for a newer latest version.
std::string ui_update_prompt_text(int latest_version, const std::string& product_page);

extern const char* const ui_text_already_working;   // "Already working..."
extern const char* const ui_text_worker_failed;     // "error: could not start a worker."
extern const char* const ui_text_reload_failed;     // "error: book reload failed."
