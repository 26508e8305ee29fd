// The trading workers' outside calls bound to the wallet library, for the windows to hand to
// the worker functions. Workers only: these calls take ov_kelvo_state_lock and make requests.
#pragma once

#include "ui/model/trade_buy.h"
#include "ui/model/trade_cancel.h"
#include "ui/model/trade_complete.h"
#include "ui/model/trade_list.h"

UiListWorkerCalls ui_list_worker_live();
UiCancelWorkerCalls ui_cancel_worker_live();
// The offer builder and the fill come from the engine; the rest is bound here.
UiBuyWorkerCalls ui_buy_worker_live(std::function<std::string(const UiBuyDraft&)> build_offer);
UiFillWorkerCalls ui_fill_worker_live(std::function<std::string(const UiCompleteRow&, std::string&)> fill);
// The Complete tile's offer checks (explorer requests: a worker's).
UiOfferChecks ui_complete_offer_checks_live();
// The engine's calls the windows hand to the workers: the half-signed offer for a draft, the fill
// of a Complete card (its listing's new lot outpoint set on success) and the offer cancel
// (post, one buyer coin paid back, the rest unlocked). Workers only.
std::string ui_build_offer_live(const UiBuyDraft& draft);
std::string ui_fill_live(const UiCompleteRow& row, std::string& new_utxo);
std::string ui_offer_cancel_live(nlohmann::json& post, const std::string& offer_hex);
// Whether the home server has frozen the user's own identity, with its note; false without a
// wallet. A request: the List and Buy workers ask it before they post.
bool ui_identity_frozen(std::string& note);
// The user's key as the trade decisions compare it: the held wallet's, lower-cased.
std::string ui_user_key_live();
