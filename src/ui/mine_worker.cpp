// The Current tile's worker: the user's key and handle are read under the wallet's lock and the
// offer checks ask the explorer, so none of it may run on the window thread. The cards wait in
// a slot of their own until the window thread takes them.
#include "ui/mine_window.h"

#include "base/held.h"
#include "base/text.h"
#include "tovani/offer_checks.h"
#include "ui/main_window.h"
#include "ui/model/texts.h"
#include "ui/model/worker_queue.h"
#include "ui/note.h"
#include "wallet/paymail.h"
#include "wallet/wallet_keys.h"
#include "wallet/wallet_load.h"

#include <memory>
#include <mutex>
#include <utility>

std::function<UiMineInputs()> ui_mine_inputs_call = ui_mine_inputs_live;

namespace {

std::mutex slot_lock;
std::unique_ptr<UiMineCards> slot;  // the last worker's cards, until the window thread takes them

void mine_worker(const std::vector<TovaniListingRow>& book, const std::function<UiMineInputs()>& read_inputs)
{
    UiMineInputs in = read_inputs ? read_inputs() : UiMineInputs{};
    if (!in.date_text) in.date_text = ui_date_text;
    auto cards = std::make_unique<UiMineCards>(ui_build_mine_cards(book, in));
    {
        std::lock_guard<std::mutex> hold(slot_lock);
        slot = std::move(cards);
    }
    ui_queue_post_values(ui_msg_mine_cards, 0, 0);
}

}  // namespace

UiMineInputs ui_mine_inputs_live()
{
    UiMineInputs in;
    {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        if (ov_kelvo_wallet_load()) in.user_key = lower_string(ov_kelvo_wallet_pubkey());
    }
    {
        // A separate hold: the paymail may ask its registry, and the key is already copied.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        if (ov_kelvo_wallet_load()) {
            ov_kelvo_ensure_paymail(false);
            in.user_handle = ov_kelvo_paymail_alias;
        }
    }
    in.spends = ov_kelvo_offer_spends_listing;
    in.status = [](const std::string& hex) { return static_cast<int>(ov_kelvo_offer_status(hex)); };
    in.date_text = ui_date_text;
    return in;
}

void ui_open_mine()
{
    if (!ui_wallet_connected()) {
        ui_note(ui_main.hwnd, L"Listings & Offers", L"Connect a Kelvo wallet first.", {}, false);
        return;
    }
    UiShellEvent ev;
    ev.kind = UiShellEventKind::start_action;
    ev.action = UiShellAction::mine_load;
    ui_dispatch(std::move(ev));
}

bool ui_start_mine_worker()
{
    return ui_start_worker([book = ui_main.shell.book_rows, read = ui_mine_inputs_call] { mine_worker(book, read); });
}

void ui_on_mine_cards()
{
    std::unique_ptr<UiMineCards> cards;
    {
        std::lock_guard<std::mutex> hold(slot_lock);
        cards = std::move(slot);
    }
    if (!cards) return;  // forged, or already taken
    ui_dispatch(UiShellEventKind::mine_loaded);
    ui_show_mine_window(std::move(*cards));
}
