/*
 * Binds the trading workers' injected calls to the wallet library and the engine, so the worker
 * functions make real requests. Each *_live builder fills a calls struct with library functions;
 * the offer builder and the fill are handed in by the caller, not fixed here. The remaining
 * functions each wrap a single engine call, mapping a draft or a Complete row onto that call's
 * argument list.
 */
#include "ui/model/trade_live.h"

#include "base/clock.h"
#include "base/text.h"
#include "coins/reserve_ledger.h"
#include "tovani/lot_checks.h"
#include "tovani/offer_build.h"
#include "tovani/offer_cancel.h"
#include "tovani/offer_fill.h"
#include "tovani/offer_checks.h"
#include "tovani/post_send.h"
#include "tovani/token_meta.h"
#include "wallet/paymail.h"
#include "wallet/wallet_keys.h"

bool ui_identity_frozen(std::string& note)
{
    // Clearing first means a caller's earlier text never remains when the check writes no note.
    note.clear();
    return tovani_identity_frozen(ov_kelvo_wallet_pubkey(), note);
}

std::string ui_user_key_live()
{
    // Lower-cased to match the lower-case key that ui_build_complete_rows and the recheck expect.
    return lower_string(ov_kelvo_wallet_pubkey());
}

UiListWorkerCalls ui_list_worker_live()
{
    UiListWorkerCalls calls;
    calls.own_identity_frozen = ui_identity_frozen;
    calls.token_meta = tovani_token_meta;
    // The poster is read each time the worker calls it, not when the calls are built, so a handle
    // or address that changes in between is picked up.
    calls.poster = [] {
        return UiListPoster{ov_kelvo_handle(), ov_kelvo_wallet_address(), ov_kelvo_ordinals_address()};
    };
    calls.now = ov_kelvo_unix_now;
    calls.reserve_add = ov_kelvo_tovani_reserve_add;
    calls.post_send = tovani_post_send;
    calls.reserve_set_listing = ov_kelvo_tovani_reserve_set_listing;
    calls.reserve_release = ov_kelvo_tovani_reserve_release;
    return calls;
}

UiCancelWorkerCalls ui_cancel_worker_live()
{
    // Brace order follows UiCancelWorkerCalls's members: the post send, then the reserve release.
    return {tovani_post_send, ov_kelvo_tovani_reserve_release};
}

UiBuyWorkerCalls ui_buy_worker_live(std::function<std::string(const UiBuyDraft&)> build_offer)
{
    UiBuyWorkerCalls calls;
    calls.utxo_unspent = tovani_utxo_unspent;
    calls.own_identity_frozen = ui_identity_frozen;
    calls.identity_frozen = tovani_identity_frozen;
    calls.handle = ov_kelvo_handle;
    calls.ordinals_address = ov_kelvo_ordinals_address;
    calls.build_offer = std::move(build_offer);
    calls.post_send = tovani_post_send;
    return calls;
}

UiFillWorkerCalls ui_fill_worker_live(std::function<std::string(const UiCompleteRow&, std::string&)> fill)
{
    UiFillWorkerCalls calls;
    calls.offer_status = ov_kelvo_offer_status;
    calls.fill = std::move(fill);
    calls.handle = ov_kelvo_handle;
    calls.post_send = tovani_post_send;
    return calls;
}

UiOfferChecks ui_complete_offer_checks_live()
{
    // Brace order follows UiOfferChecks: spends_listing, then status.
    return {ov_kelvo_offer_spends_listing, ov_kelvo_offer_status};
}

std::string ui_build_offer_live(const UiBuyDraft& draft)
{
    return ov_kelvo_build_offer(draft.utxo, draft.origin, draft.kind, draft.qty, draft.pay_sats, draft.pay_addr,
                                draft.ord_addr);
}

std::string ui_fill_live(const UiCompleteRow& row, std::string& new_utxo)
{
    // The listing's new lot outpoint is written through &new_utxo; the last argument is passed as
    // null.
    return ov_kelvo_fill_offer(row.offer_hex, row.listing_txid, row.listing_utxo, row.pay_sats, row.offer_qty,
                               row.buyer_ord, &new_utxo, nullptr);
}

std::string ui_offer_cancel_live(nlohmann::json& post, const std::string& offer_hex)
{
    // The engine writes its own post from these fields (the handle is the wallet's).
    const std::string listing = post.value("listing", std::string());
    const std::string offer = post.value("offer", std::string());
    return tovani_offer_cancel(listing, offer, offer_hex);
}
