#include "base/held_view.h"

#include <mutex>

#include "base/held.h"

namespace {

// Guards `current` only, for the length of a pointer copy or swap; taken while
// ov_kelvo_state_lock may be held, never the other way round.
std::mutex view_mutex;
std::shared_ptr<const OvKelvoHeldView> current = std::make_shared<OvKelvoHeldView>();

void replace_view(std::shared_ptr<const OvKelvoHeldView> next)
{
    std::lock_guard<std::mutex> guard(view_mutex);
    current.swap(next);
}

bool same_wallet(const OvKelvoHeldView& a, const OvKelvoHeldView& b)
{
    return a.generation == b.generation && a.wallet_id == b.wallet_id;
}

} // namespace

std::shared_ptr<const OvKelvoHeldView> ov_kelvo_held_view()
{
    std::lock_guard<std::mutex> guard(view_mutex);
    return current;
}

namespace {

// The held values as they are now, with what the previous snapshot knew of the same wallet.
std::shared_ptr<OvKelvoHeldView> view_of_held()
{
    const auto before = ov_kelvo_held_view();
    auto next = std::make_shared<OvKelvoHeldView>();
    next->generation = ov_kelvo_wallet_generation.load();
    next->wallet_id = ov_kelvo_wallet_id;
    const bool held = !ov_kelvo_main_priv.empty() && !ov_kelvo_main_address.empty();
    next->hd = held && ov_kelvo_hd;
    next->connected = next->hd;
    next->handle = held ? ov_kelvo_paymail_alias : std::string();
    if (held) next->pubkey = ov_kelvo_hd ? ov_kelvo_identity_pub : ov_kelvo_main_pub;
    next->main_address = held ? ov_kelvo_main_address : std::string();
    const bool same = same_wallet(*before, *next);
    if (held && ov_kelvo_cached_balance >= 0) {
        next->display_balance = ov_kelvo_cached_balance;
        next->display_settled = true;
    } else if (same && before->main_address == next->main_address) {
        // The face file is read once per wallet and address, not at every look.
        next->display_balance = before->display_balance;
        next->display_settled = before->display_settled;
    }
    if (same) {
        next->last_status = before->last_status;
        next->status_known = before->status_known;
    }
    return next;
}

} // namespace

void ov_kelvo_held_view_publish()
{
    replace_view(view_of_held());
}

void ov_kelvo_held_view_set_display(int64_t balance)
{
    auto next = view_of_held();
    next->display_balance = balance;
    next->display_settled = true;
    replace_view(std::move(next));
}

void ov_kelvo_held_view_set_status(const WalletStatus& status)
{
    auto next = view_of_held();
    next->last_status = status;
    next->status_known = true;
    replace_view(std::move(next));
}
