// The List window's decisions: the combo's labels, the checks of "Post listing" on the window
// thread, and the worker's part (freeze test, token names, reserve, post, and what the reserve
// becomes) with its outside calls injected so that the rules run without a wallet or a network.
#pragma once

#include "inventory/lot_row.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// A listing stays on the book for four weeks.
constexpr int64_t ui_list_lifetime_seconds = 2419200;
constexpr size_t ui_list_note_max_bytes = 140;

// A lot is a picture when it carries neither a token id nor an amount.
bool ui_lot_is_picture(const OvKelvoOrdRow& lot);
// The combo's label of a lot: name, else token id, else origin; two blanks; "<amt> lots" or "picture".
std::string ui_lot_label(const OvKelvoOrdRow& lot);
// "txid_vout" of the lot's own output, the txid lower-cased (the lot's origin when its txid is
// not known): the key of its reserve.
std::string ui_lot_utxo(const OvKelvoOrdRow& lot);
// What the listed output itself holds: for a merged token balance the amount of the member the
// lot's txid and vout name (listing the sum would promise tokens that output does not carry),
// else the lot's amt ("0" for a merged balance without its members' amounts); "" when the lot
// has no amount at all.
std::string ui_lot_listed_amount(const OvKelvoOrdRow& lot);

// The List tile: a note titled "List", the open window brought to the front, the status line
// alone (busy), or the lots load started with its status text.
enum class UiListOpenStep { note, to_front, status, load };
struct UiListOpen {
    UiListOpenStep step = UiListOpenStep::load;
    std::string text;
};
UiListOpen ui_list_open(bool connected, bool window_open, bool busy);
// The lots load's answer: the status line's text, and whether the List window opens.
struct UiLotsLoaded {
    bool open_window = false;
    std::string status;
};
UiLotsLoaded ui_list_lots_loaded(const std::string& result, size_t lot_count);
// The status line while the listing worker runs.
extern const char* const ui_list_posting_status;

// What "Post listing" reads. Texts are UTF-8 as typed; the checks trim them.
struct UiListForm {
    bool busy = false;
    bool connected = false;
    std::string handle;          // the wallet snapshot's handle
    std::string paymail_domain;  // the family's, for the "Publish a @..." refusal
    int item = -1;               // the combo selection's item data (the lot index), -1 for none
    std::string qty;
    std::string price;
    std::string note;
};

// The listing as the window thread settles it; the worker adds who posts it and when.
struct UiListDraft {
    std::string origin;  // token id for a token lot, else the inscription origin
    std::string kind;    // "picture" or "bsv21"
    std::string utxo;
    std::string qty;
    int64_t price_sats = 0;
    std::string note;
    std::string name;
    std::string sym;
    std::string icon;
};

// Exactly one of: status (only the status line changes), refusal (a note titled "List"), or
// ok with the draft.
struct UiListCheck {
    bool ok = false;
    std::string status;
    std::string refusal;
    UiListDraft draft;
};
UiListCheck ui_list_check(const UiListForm& form, const std::vector<OvKelvoOrdRow>& lots);

// The qty a lot may be listed with: "" when qty passes, else the refusal. A picture always
// lists "1" (qty is set to it).
std::string ui_list_qty_refusal(const OvKelvoOrdRow& lot, std::string& qty);

// Who posts the listing, read on the worker.
struct UiListPoster {
    std::string handle;
    std::string pay_addr;
    std::string ord_addr;
};
// The "tv_list" body; exp = now + four weeks. Names, symbol and icon only when non-empty.
nlohmann::json ui_list_post_body(const UiListDraft& draft, const UiListPoster& poster, int64_t now);

// What the worker does to the reserve once the post has answered.
enum class UiReserveStep { keep, bind_listing, release };
struct UiReserveAfterPost {
    UiReserveStep step = UiReserveStep::keep;
    std::string listing;  // the txid to bind, for bind_listing
};
// Bound to the listing's txid after a success that names one, kept unbound after a success
// without one, released after a failure.
UiReserveAfterPost ui_list_reserve_after_post(const std::string& post_result);

// The outside calls of the listing worker, in the order it makes them.
struct UiListWorkerCalls {
    std::function<bool(std::string& note)> own_identity_frozen;
    std::function<void(const std::string& origin, const std::string& kind, std::string& name, std::string& sym,
                       std::string& icon)>
        token_meta;
    std::function<UiListPoster()> poster;
    std::function<int64_t()> now;
    std::function<std::string(const std::string& utxo, const std::string& origin, int64_t exp)> reserve_add;
    std::function<std::string(nlohmann::json& post, bool house_fee)> post_send;
    std::function<std::string(const std::string& utxo, const std::string& listing)> reserve_set_listing;
    std::function<std::string(const std::string& utxo_or_listing)> reserve_release;
};
// The listing worker: "error: This identity is frozen. No list." or the reserve's error with
// nothing reserved or posted; else the post's answer, the reserve bound or released after it.
std::string ui_list_worker_run(UiListDraft draft, const UiListWorkerCalls& calls);
