// The main window's workers: each runs on a thread of its own and hands its result to the
// window through the result queue; and the handlers that turn those results into events.
#include "ui/main_window.h"

#include "base/held_view.h"
#include "base/settings.h"
#include "coins/reserve_ledger.h"
#include "coins/wallet_status.h"
#include "tovani/book_history.h"
#include "tovani/book_load.h"
#include "ui/model/book_view.h"
#include "ui/model/texts.h"
#include "ui/model/update_fetch.h"
#include "ui/model/worker_queue.h"
#include "ui/mine_window.h"
#include "ui/report_window.h"
#include "ui/trade_windows.h"
#include "wallet/connect.h"

namespace {

// Runs the connect call off the window thread and queues its text as a result under
// ui_msg_connect_done; the window thread later takes it through take_and_dispatch.
void connect_worker()
{
    UiWorkerResult r;
    r.message = ui_msg_connect_done;
    r.text = ov_kelvo_connect();
    ui_queue_post(std::move(r));
}

void book_load_worker()
{
    UiWorkerResult r;
    r.message = ui_msg_book_loaded;
    // The generic failure text is used only when the load failed and left no text, so a loader's
    // own message is kept; on success the text is whatever the loader wrote.
    if (!tovani_book_load(r.book_rows, r.text) && r.text.empty()) r.text = "error: book load failed";
    ui_queue_post(std::move(r));
}

void history_load_worker(const std::string& user_key)
{
    UiWorkerResult r;
    r.message = ui_msg_history_loaded;
    // On failure the text is made to start with "error:": empty becomes the generic message,
    // "timeout" becomes "error: timeout", and "error: x" stays as it is (rfind at 0 is a prefix
    // test).
    if (!tovani_book_history(r.history_rows, r.text, user_key) && r.text.rfind("error:", 0) != 0)
        r.text = r.text.empty() ? "error: history load failed" : "error: " + r.text;
    ui_queue_post(std::move(r));
}

void wallet_status_worker()
{
    WalletStatus status;
    ov_kelvo_wallet_status(status, true);
    // No queued result: the refreshed flag (1 or 0) and the balance travel in the message's two
    // values.
    ui_queue_post_values(ui_msg_wallet_status, status.refreshed ? 1 : 0, static_cast<intptr_t>(status.balance));
}

void update_check_worker(const std::string& page)
{
    const int version = ui_update_fetch_version(page);
    // The version is shifted up by one so that 0 can mean a failed fetch: -1 posts 0 and version 3
    // posts 4. The handler passes wp on as the event's value unchanged.
    ui_queue_post_values(ui_msg_update_result, version < 0 ? 0 : static_cast<uintptr_t>(version) + 1, 0);
}

// Moves every payload out of the result, so r is left emptied. A flag of exactly 1 marks a listing
// post, and the stored action number is cast back to its enum.
UiShellEvent event_of(UiShellEventKind kind, UiWorkerResult& r)
{
    UiShellEvent ev;
    ev.kind = kind;
    ev.text = std::move(r.text);
    ev.book_rows = std::move(r.book_rows);
    ev.lots = std::move(r.lots);
    ev.history_rows = std::move(r.history_rows);
    ev.complete_rows = std::move(r.complete_rows);
    ev.listing_post = r.flag == 1;
    ev.action = static_cast<UiShellAction>(r.action);
    return ev;
}

// Takes the oldest result of the message; a message with none waiting (forged, or its result
// already taken) does nothing.
void take_and_dispatch(unsigned message, UiShellEventKind kind)
{
    UiWorkerResult r;
    if (ui_queue_take(message, r)) ui_dispatch(event_of(kind, r));
}

}  // namespace

// Returns ui_start_worker's answer, false when the thread did not start. Kinds not named here go
// to the trade workers.
bool ui_start_shell_worker(UiShellWorker worker)
{
    switch (worker) {
    case UiShellWorker::connect: return ui_start_worker(connect_worker);
    case UiShellWorker::book_load: return ui_start_worker(book_load_worker);
    case UiShellWorker::wallet_status: return ui_start_worker(wallet_status_worker);
    case UiShellWorker::update_check: {
        // Copied on the window thread and captured by value, so the worker does not read the
        // settings.
        const std::string page = ov_settings()->product_page;
        return ui_start_worker([page] { update_check_worker(page); });
    }
    case UiShellWorker::history_load: {
        // The key is read here, on the window thread, from the wallet's snapshot.
        const std::string key = ov_kelvo_held_view()->pubkey;
        return ui_start_worker([key] { history_load_worker(key); });
    }
    case UiShellWorker::report: return ui_start_report_worker();
    case UiShellWorker::mine_load: return ui_start_mine_worker();
    default: return ui_start_trade_worker(worker);
    }
}

void ui_start_reserve_release()
{
    // Without a connected wallet nothing is released.
    if (!ui_wallet_connected()) return;
    const std::string user_key = ov_kelvo_held_view()->pubkey;
    // The init-capture copies the book as it is now, so the worker does not read ui_main while the
    // window thread changes it. The worker then releases each listing that ui_reserves_to_release
    // picks from the loaded reserves.
    ui_start_worker([rows = ui_main.shell.book_rows, user_key] {
        std::vector<TovaniReserve> reserves;
        ov_kelvo_load_tovani_reserves(reserves);
        for (const std::string& listing : ui_reserves_to_release(reserves, rows, user_key))
            ov_kelvo_tovani_reserve_release(listing);
    });
}

bool ui_start_unbind()
{
    // Set before the thread starts. It is cleared here if the start fails, or when
    // ui_msg_unbind_done arrives.
    ui_main.unbinding = true;
    const bool started = ui_start_worker([] {
        ov_kelvo_disconnect();
        ui_queue_post_values(ui_msg_unbind_done, 0, 0);
    });
    if (!started) ui_main.unbinding = false;
    return started;
}

void ui_on_library_status(const std::string& text)
{
    // Blank or whitespace-only status lines are dropped. Others are queued like a worker's result
    // and shown when the window thread handles ui_msg_status_text.
    const std::string line = ui_trim(text);
    if (line.empty()) return;
    UiWorkerResult r;
    r.message = ui_msg_status_text;
    r.text = line;
    ui_queue_post(std::move(r));
}

// True for the worker messages handled here; false tells the caller the message is not one of
// them.
bool ui_on_worker_message(UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case ui_msg_connect_done: take_and_dispatch(msg, UiShellEventKind::connect_done); return true;
    case ui_msg_book_loaded: take_and_dispatch(msg, UiShellEventKind::book_loaded); return true;
    case ui_msg_action_done: take_and_dispatch(msg, UiShellEventKind::action_done); return true;
    case ui_msg_status_text: take_and_dispatch(msg, UiShellEventKind::status_text); return true;
    case ui_msg_lots_loaded: take_and_dispatch(msg, UiShellEventKind::lots_loaded); return true;
    case ui_msg_history_loaded: take_and_dispatch(msg, UiShellEventKind::history_loaded); return true;
    case ui_msg_complete_checked: take_and_dispatch(msg, UiShellEventKind::complete_checked); return true;
    // Posted by values, so there is no queued result to take.
    case ui_msg_wallet_status: ui_dispatch(UiShellEventKind::wallet_status); return true;
    // The mine cards wait in a slot of their own, not in the result queue.
    case ui_msg_mine_cards: ui_on_mine_cards(); return true;
    case ui_msg_update_result: {
        UiShellEvent ev;
        ev.kind = UiShellEventKind::update_result;
        ev.value = static_cast<int64_t>(wp);
        ui_dispatch(std::move(ev));
        return true;
    }
    case ui_msg_thumbs_ready: ui_on_thumbnails_ready(); return true;
    case ui_msg_unbind_done:
        // Cleared before the refresh event so that handlers of that event no longer see an unbind
        // in progress.
        ui_main.unbinding = false;
        ui_dispatch(UiShellEventKind::header_refresh_pressed);
        return true;
    default: (void)lp; return false;
    }
}
