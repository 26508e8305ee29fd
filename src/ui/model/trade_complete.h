// The Complete window's decisions: the cards (offers standing on the user's own live listings,
// each passed through the injected offer checks), the window's geometry, its page and hit
// test, what the Complete button may do, and the fill worker's part ("tv_fill" body with the
// remaining price worked out on 128 bits) with its outside calls injected.
#pragma once

#include "tovani/book_rows.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// An offer hex shorter than this carries no signed bytes and is shown without checks.
constexpr size_t ui_signed_offer_min_chars = 80;

struct UiCompleteRow {
    std::string offer_txid;
    std::string buyer_handle;
    std::string buyer_pubkey;
    std::string offer_qty;
    int64_t pay_sats = 0;
    std::string buyer_ord;
    std::string offer_hex;
    int64_t offer_ts = 0;
    std::string listing_txid;
    std::string listing_qty;
    uint64_t listing_price_sats = 0;
    std::string listing_utxo;
    std::string title;       // "Item"
    std::string buyer_text;  // "Buyer"
    std::string qty_text;    // "Qty"
    std::string pay_text;    // "They pay"
    bool has_signed_bytes = false;
    bool placeholder = false;
};

struct UiCompleteState {
    std::vector<UiCompleteRow> rows;
    int selected = -1;
    int scroll = 0;
    int content_height = 0;
};

// The offer checks, run on a worker: whether the offer spends the listed lot, and its status
// (0 unreadable, 1 live, 2 buyer coins spent, 3 seller lot spent).
struct UiOfferChecks {
    std::function<bool(const std::string& offer_hex, const std::string& listing_utxo)> spends_listing;
    std::function<unsigned(const std::string& offer_hex)> status;
};
// The Complete tile: a note titled "Complete", the status line alone while an action runs, or
// neither: the offer checks start on a worker and the window opens with their cards.
struct UiCompleteOpen {
    std::string note;
    std::string status;
};
UiCompleteOpen ui_complete_open(bool connected, bool busy);
// The cards for the user's key (lower-case; empty: none of the listings is the user's).
UiCompleteState ui_build_complete_rows(const std::vector<TovaniListingRow>& book, const std::string& user_key,
                                       const UiOfferChecks& checks);
// The state over cards already built: the placeholder when there are none, the first card
// with signed bytes selected, the content height; scrolled to the top.
UiCompleteState ui_complete_state_of(std::vector<UiCompleteRow> rows);
// "None yet", "Offer", or "Offer (needs a new post)".
std::string ui_complete_heading(const UiCompleteRow& row);

// Geometry, client pixels.
constexpr int ui_complete_client_width = 760;  // the window adds the scroll bar's width
constexpr int ui_complete_header = 56;
constexpr int ui_complete_footer = 72;
constexpr int ui_complete_first_top = 70;
constexpr int ui_complete_card_height = 208;
constexpr int ui_complete_placeholder_height = 92;
constexpr int ui_complete_card_gap = 16;
// The client height the window opens with for a content height.
int ui_complete_client_height(int content_height);
// The visible page, which the cards scroll by (ui/model/card_scroll.h): client height - 128, at least 40.
int ui_complete_page(int client_height);
// The card under a client point: its row index, -1 for none or the placeholder.
int ui_complete_hit_test(const UiCompleteState& state, int client_width, int client_height, int x, int y);
// A click selects a card (never the placeholder); answers whether the selection changed.
bool ui_complete_click(UiCompleteState& state, int client_width, int client_height, int x, int y);

// The Complete button on the selected card: "" goes on to the confirm note, else a note titled
// "Complete". The buyer's coins are tested on the worker, not here.
std::string ui_complete_refusal(const UiCompleteState& state);
extern const char* const ui_complete_confirm_text;
extern const char* const ui_complete_confirm_label;
// The status line while the fill worker runs.
extern const char* const ui_fill_status;
// After the confirm note: the row's listing (by txid) must still be the user's and live, and no
// action may run. Exactly one of status, refusal, or neither.
struct UiCompleteRecheck {
    std::string status;
    std::string refusal;
};
UiCompleteRecheck ui_complete_recheck(bool busy, const std::vector<TovaniListingRow>& book,
                                      const UiCompleteRow& row, const std::string& user_key);

// The listing's qty left after the sale and the price it then asks: R = L - S (0 when S >= L),
// price R x P / L rounded down on the full product; has_price false when L is 0.
struct UiFillRemainder {
    uint64_t qty = 0;
    uint64_t price_sats = 0;
    bool has_price = false;
};
UiFillRemainder ui_fill_remainder(const std::string& listing_qty, const std::string& sold, uint64_t price_sats);
// The "tv_fill" body after a fill; new_utxo is the listing's remaining lot ("" when sold out).
nlohmann::json ui_fill_post_body(const UiCompleteRow& row, const std::string& handle, const std::string& new_utxo);

// The outside calls of the fill worker, in the order it makes them.
struct UiFillWorkerCalls {
    std::function<unsigned(const std::string& offer_hex)> offer_status;
    // The fill: its "success..." or "error..." text, and the listing's new lot outpoint.
    std::function<std::string(const UiCompleteRow& row, std::string& new_utxo)> fill;
    std::function<std::string()> handle;
    std::function<std::string(nlohmann::json& post, bool house_fee)> post_send;
};
// Dead buyer coins end in an "error: " text before anything is signed; a failed fill is its
// own text with no post; a fill whose post fails reports both.
std::string ui_fill_worker_run(const UiCompleteRow& row, const UiFillWorkerCalls& calls);
