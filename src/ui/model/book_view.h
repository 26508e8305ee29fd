// The listing view's rules over the book's rows: filters and search, the seller filter's
// entries, the count and empty-state texts, the details of the selection, the offer alert and
// the reserves a successful load lets go of. Texts that the window compares per UTF-16 unit
// (search, seller order) are compared here as UTF-16 too. Window thread; no lock taken.
#pragma once

#include "coins/reserve_ledger.h"
#include "tovani/book_rows.h"

#include <functional>
#include <string>
#include <vector>

// What the filter bar holds: the selected item of each combo (-1: none) and the texts.
struct UiBookFilters {
    int kind_item = 0;      // 0 all items, 1 tokens ("bsv21"), 2 pictures ("picture")
    int status_item = 0;    // 0 or -1 active, 1 all, 2 expired, 3 cancelled
    int seller_item = 0;    // 0 all sellers
    std::u16string seller;  // the seller item's whole text
    std::u16string search;  // the search box's text as typed
};

// The box's text that the search uses: its first 255 UTF-16 units, trimmed.
constexpr size_t ui_search_max_units = 255;
std::u16string ui_search_needle(const std::u16string& box_text);

// UTF-8 as UTF-16; each malformed byte becomes U+FFFD.
std::u16string ui_utf8_to_u16(const std::string& text);
std::string ui_u16_to_utf8(const std::u16string& text);
// True when needle (an empty one always) occurs in text, both lower-cased per UTF-16 unit.
bool ui_contains_nocase(const std::u16string& text, const std::u16string& needle);

// One row's searchable text: name, sym, note, handle, paymail and origin joined by blanks.
std::u16string ui_row_search_text(const TovaniListingRow& row);
// The filters over one row; needle is ui_search_needle of the box (empty: no search).
bool ui_listing_passes_filters(const TovaniListingRow& row, const UiBookFilters& f, const std::u16string& needle);
// Each row's search text, lower-cased: made once per book load so that a keystroke only
// searches (the rows must stay as they were when it was made).
struct UiBookIndex {
    std::vector<std::u16string> lowered;
};
UiBookIndex ui_book_index(const std::vector<TovaniListingRow>& rows);
// Indices of the rows that pass, in book order; with an index of these rows the search
// reads it instead of lowering every row again.
std::vector<int> ui_filtered_rows(const std::vector<TovaniListingRow>& rows, const UiBookFilters& f,
                                  const UiBookIndex* index = nullptr);

// The seller filter's entries after "All sellers": handle, else paymail, distinct, in UTF-16
// code-unit order.
std::vector<std::u16string> ui_seller_entries(const std::vector<TovaniListingRow>& rows);
// The combo index to select after a refill: the remembered text's entry + 1, else 0.
int ui_seller_selection(const std::vector<std::u16string>& entries, const std::u16string& remembered);

int ui_live_count(const std::vector<TovaniListingRow>& rows);
// "0 listings", "1 listing", "2 listings".
std::string ui_count_text(int count);
struct UiEmptyState {
    std::string heading;
    std::string hint;
};
// What an empty list says: the book is empty, or the filters hide every row.
UiEmptyState ui_empty_state(const std::vector<TovaniListingRow>& rows);
// The details of the selected row (three lines), or "Select a listing.".
std::string ui_listing_details(const std::vector<TovaniListingRow>& rows, int selected);

// Whether an offer transaction spends the listed outpoint (the offer checks' answer).
using UiOfferSpendsListing = std::function<bool(const std::string& offer_hex, const std::string& utxo)>;
// A live listing of the user's key (compared lower-cased) with an offer that counts: a short
// offer text (under 80 characters), a listing without utxo, or one the spend test accepts.
bool ui_listing_has_offers_for_me(const TovaniListingRow& row, const std::string& user_key,
                                  const UiOfferSpendsListing& spends);
// The alert: connected, and some row has offers for the user.
bool ui_offer_alert(bool connected, const std::vector<TovaniListingRow>& rows, const std::string& user_key,
                    const UiOfferSpendsListing& spends);
// The listing txids whose reserves a successful load releases.
std::vector<std::string> ui_reserves_to_release(const std::vector<TovaniReserve>& reserves,
                                                const std::vector<TovaniListingRow>& rows,
                                                const std::string& user_key);
