// The Buy window's decisions: whether the Buy tile opens it, the live cost line, what "Post
// offer" may send for the listing the window was opened for, and the offer worker's part (lot
// and freeze tests, who buys, the half-signed offer, the post) with its outside calls injected.
// Payments are scaled on 128 bits; one that does not fit a signed 64-bit amount is refused.
#pragma once

#include "tovani/book_rows.h"
#include "ui/model/trade_numbers.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// True when the key is non-empty and the listing's pubkey equals it byte for byte (an empty key
// never owns anything).
bool ui_is_own_listing(const TovaniListingRow& listing, const std::string& user_key);
// The listing of this txid in the rows; null when it is not there.
const TovaniListingRow* ui_find_listing(const std::vector<TovaniListingRow>& rows, const std::string& txid);

// The Buy tile's refusal ("" opens the window); selected is null without a selection.
std::string ui_buy_open_refusal(bool connected, const std::string& handle, const std::string& paymail_domain,
                                const TovaniListingRow* selected, const std::string& user_key);

// What the Buy window keeps of the listing it opened for: the txid "Post offer" acts on, the
// qty and price its cards show, and the qty edit's first text.
struct UiBuyWindowData {
    std::string listing_txid;
    uint64_t listing_qty = 0;
    uint64_t price_sats = 0;
    std::string initial_qty;  // the listing's qty, "1" when it has none
};
UiBuyWindowData ui_buy_window_data(const TovaniListingRow& listing);

// The listing qty the window keeps: its digits as a number, 0 when empty or not one that fits.
uint64_t ui_buy_listing_qty(const std::string& qty);
// The typed qty: trimmed, 0 when empty, not all digits or too large.
uint64_t ui_buy_typed_qty(const std::string& text);

struct UiCostLine {
    std::string text;
    bool green = false;  // a qty from 1 to the listing's
};
// The "Your cost" card for the listing's qty d, its price p and the typed qty a.
UiCostLine ui_buy_cost_line(uint64_t d, uint64_t p, uint64_t a);

// The four cards for the listing's qty d and price p and the typed qty a; the last is the cost line.
std::vector<UiTextCard> ui_buy_cards(uint64_t d, uint64_t p, uint64_t a);
// The status line while the offer worker runs.
extern const char* const ui_buy_posting_status;

// The payment for qty (already trimmed) on the listing: "" with pay set, or the refusal.
std::string ui_buy_pay(const std::string& qty, const TovaniListingRow& listing, int64_t& pay);

// What "Post offer" reads: the listing txid the window was opened for and the qty as typed.
struct UiBuyForm {
    bool busy = false;
    std::string listing_txid;
    std::string qty;
};
// The offer as the window thread settles it.
struct UiBuyDraft {
    std::string listing;  // the listing txid
    std::string utxo;
    std::string origin;
    std::string kind;
    std::string qty;
    int64_t pay_sats = 0;
    std::string pay_addr;
    std::string ord_addr;
    std::string seller_pubkey;
};
struct UiBuyCheck {
    bool ok = false;
    std::string status;   // "Already working...": only the status line changes
    std::string refusal;  // a note titled "Buy"
    UiBuyDraft draft;
};
UiBuyCheck ui_buy_check(const UiBuyForm& form, const std::vector<TovaniListingRow>& rows);

// The "tv_buy" body without its "offer".
nlohmann::json ui_buy_post_body(const UiBuyDraft& draft, const std::string& handle, const std::string& buyer_ord);

// The outside calls of the offer worker, in the order it makes them.
struct UiBuyWorkerCalls {
    std::function<bool(const std::string& utxo, std::string& why)> utxo_unspent;
    std::function<bool(std::string& note)> own_identity_frozen;
    std::function<bool(const std::string& pubkey, std::string& note)> identity_frozen;
    std::function<std::string()> handle;
    std::function<std::string()> ordinals_address;
    // The half-signed offer's hex, or an "error..." text.
    std::function<std::string(const UiBuyDraft& draft)> build_offer;
    std::function<std::string(nlohmann::json& post, bool house_fee)> post_send;
};
// The offer worker: a lot gone, a frozen side or an offer that cannot be built ends in an
// "error" text with nothing posted; else the post's answer.
std::string ui_buy_worker_run(const UiBuyDraft& draft, const UiBuyWorkerCalls& calls);
