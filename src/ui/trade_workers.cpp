// The trading actions' workers: each takes the job its window left before the start and hands
// its answer to the main window through the result queue.
#include "ui/trade_windows.h"

#include "ui/model/trade_buy.h"
#include "ui/model/trade_cancel.h"
#include "ui/model/trade_complete.h"
#include "ui/model/trade_list.h"
#include "ui/model/trade_live.h"
#include "ui/model/worker_queue.h"

#include "inventory/lots_load.h"
#include "ui/main_window.h"

#include <memory>

std::function<std::string(std::vector<OvKelvoOrdRow>& lots)> ui_lots_load_call =
    [](std::vector<OvKelvoOrdRow>& lots) { return ov_kelvo_list_ordinals(lots); };
std::unique_ptr<UiCancelJob> ui_pending_cancel_job;
std::unique_ptr<UiCompleteRow> ui_pending_fill_job;
// Built once at static initialisation; the complete-check worker copies it each time it starts.
UiOfferChecks ui_complete_checks = ui_complete_offer_checks_live();

std::unique_ptr<UiListDraft> ui_pending_list_job;
std::unique_ptr<UiBuyDraft> ui_pending_buy_job;

namespace {

void post_action_done(UiShellAction action, bool listing_post, std::string text)
{
    UiWorkerResult r;
    r.message = ui_msg_action_done;
    // flag is 1 only for the List post, and 0 for Buy, Cancel, offer cancel and fill.
    r.flag = listing_post ? 1 : 0;
    r.action = static_cast<int>(action);
    r.text = std::move(text);
    ui_queue_post(std::move(r));
}

void lots_load_worker(std::function<std::string(std::vector<OvKelvoOrdRow>&)> load)
{
    UiWorkerResult r;
    r.message = ui_msg_lots_loaded;
    // An empty loader does not throw; the worker posts an error text in its place.
    r.text = load ? load(r.lots) : std::string("error: this build has no lots loader.");
    ui_queue_post(std::move(r));
}

// The offers on the user's listings go through the explorer checks here, not on the window thread.
void complete_check_worker(const std::vector<TovaniListingRow>& book, const UiOfferChecks& checks)
{
    UiWorkerResult r;
    r.message = ui_msg_complete_checked;
    // Only the built rows are posted; the rest of the build's result is dropped.
    r.complete_rows = ui_build_complete_rows(book, ui_user_key_live(), checks).rows;
    ui_queue_post(std::move(r));
}

}  // namespace

bool ui_start_trade_worker(UiShellWorker worker)
{
    switch (worker) {
    // The loader is copied at start, so replacing ui_lots_load_call later does not reach a worker
    // that is already running.
    case UiShellWorker::lots_load: return ui_start_worker([load = ui_lots_load_call] { lots_load_worker(load); });
    case UiShellWorker::list_post: {
        if (!ui_pending_list_job) return false;
        // The draft is moved out and the pending slot cleared before the thread starts, so a start
        // that fails drops the job and a later start cannot run it a second time.
        UiListDraft draft = std::move(*ui_pending_list_job);
        ui_pending_list_job.reset();
        return ui_start_worker([draft = std::move(draft)] {
            post_action_done(UiShellAction::list_post, true, ui_list_worker_run(draft, ui_list_worker_live()));
        });
    }
    case UiShellWorker::buy_offer: {
        if (!ui_pending_buy_job) return false;
        UiBuyDraft draft = std::move(*ui_pending_buy_job);
        ui_pending_buy_job.reset();
        return ui_start_worker([draft = std::move(draft)] {
            post_action_done(UiShellAction::buy_offer, false,
                             ui_buy_worker_run(draft, ui_buy_worker_live(ui_build_offer_live)));
        });
    }
    case UiShellWorker::cancel:
    // Both cancel kinds share one pending job; a listing cancel uses post, listing and utxo, while
    // an offer cancel uses post and offer_hex.
    case UiShellWorker::offer_cancel: {
        if (!ui_pending_cancel_job) return false;
        UiCancelJob job = std::move(*ui_pending_cancel_job);
        ui_pending_cancel_job.reset();
        if (worker == UiShellWorker::cancel) {
            return ui_start_worker([job = std::move(job)] {
                post_action_done(UiShellAction::cancel, false,
                                 ui_cancel_worker_run(job.post, job.listing, job.utxo, ui_cancel_worker_live()));
            });
        }
        return ui_start_worker([job = std::move(job)] {
            post_action_done(UiShellAction::offer_cancel, false,
                             ui_offer_cancel_worker_run(job.post, job.offer_hex, ui_offer_cancel_live));
        });
    }
    case UiShellWorker::complete_check:
        // book_rows and the checks are copied into the closure, so the worker reads copies rather
        // than the live rows in ui_main.shell.
        return ui_start_worker([book = ui_main.shell.book_rows, checks = ui_complete_checks] {
            complete_check_worker(book, checks);
        });
    case UiShellWorker::fill: {
        if (!ui_pending_fill_job) return false;
        // The row was copied before its window could close, so the fill does not depend on the
        // Complete window still existing.
        UiCompleteRow row = std::move(*ui_pending_fill_job);
        ui_pending_fill_job.reset();
        return ui_start_worker([row = std::move(row)] {
            post_action_done(UiShellAction::fill, false, ui_fill_worker_run(row, ui_fill_worker_live(ui_fill_live)));
        });
    }
    // Any other worker kind starts nothing and answers false.
    default: return false;
    }
}
