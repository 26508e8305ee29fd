/*
 * Supplies the listing view's rules over the book's rows. A strict UTF-8 decoder feeds UTF-16
 * conversion, which replaces each malformed byte with U+FFFD; the reverse conversion turns lone
 * surrogates into U+FFFD. Filtering runs the cheap kind, status and seller tests first, then a
 * search against the row's joined text, lowered per UTF-16 unit. An optional index of lowered
 * texts spares the lowering on each keystroke. The rest builds seller combo entries, counts,
 * empty-state and details texts, and decides the offer alert from the user's key and an optional
 * spend test.
 */
#include "ui/model/book_view.h"

#include "base/text.h"
#include "tovani/reserve_release.h"
#include "ui/model/amounts.h"
#include "ui/model/texts.h"

#include <algorithm>
#include <cwctype>

namespace {

bool cont(unsigned char c)
{
    // Continuation bytes have the form 10xxxxxx.
    return (c & 0xc0) == 0x80;
}

// Decodes one well-formed sequence at i; false leaves i alone.
bool decode_one(const std::string& s, size_t& i, char32_t& cp)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    int n = 0;
    if (b0 < 0x80) {
        n = 1;
    } else if (b0 >= 0xc2 && b0 < 0xe0) {
        n = 2;
    } else if (b0 >= 0xe0 && b0 < 0xf0) {
        n = 3;
    } else if (b0 >= 0xf0 && b0 < 0xf5) {
        n = 4;
    }
    // An invalid lead byte or a sequence cut off by the string's end fails.
    if (n == 0 || i + n > s.size()) return false;
    // Keeps the lead byte's payload bits: 0x1f for two bytes, 0x0f for three, 0x07 for four.
    char32_t v = n == 1 ? b0 : (b0 & (0xff >> (n + 1)));
    for (int k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (!cont(b)) return false;
        v = (v << 6) | (b & 0x3f);
    }
    const char32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
    // Rejects overlong forms (E0 80 80 decodes to 0, under 0x800), values past U+10FFFF, and
    // surrogates.
    if (v < min[n] || v > 0x10ffff || (v >= 0xd800 && v <= 0xdfff)) return false;
    cp = v;
    i += n;
    return true;
}

// Expects a valid code point; ui_u16_to_utf8 only passes values up to U+10FFFF with lone
// surrogates already replaced.
void put_utf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    } else {
        out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
    }
}

// towlower per UTF-16 unit; ASCII is lowered inline, since a refill lowers every row's text
// on each keystroke and the C library's call is slow on Windows.
char16_t lower_unit(char16_t c)
{
    if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
    return static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
}

std::u16string lower16(const std::u16string& s)
{
    std::u16string out(s);
    for (auto& c : out) c = lower_unit(c);
    return out;
}

bool contains_lowered(const std::u16string& text, const std::u16string& lowered_needle)
{
    // An empty needle matches every text.
    return lowered_needle.empty() || lower16(text).find(lowered_needle) != std::u16string::npos;
}

bool kind_passes(const TovaniListingRow& row, int item)
{
    // Any other item, 0 or -1, lets every kind through.
    if (item == 1) return row.kind == "bsv21";
    if (item == 2) return row.kind == "picture";
    return true;
}

bool status_passes(const TovaniListingRow& row, int item)
{
    switch (item) {
    case 1: return true;
    case 2: return row.status == "expired";
    case 3: return row.status == "cancelled" || row.status == "force_cancelled";
    // Item 0, -1 or any unknown value shows live rows only.
    default: return row.status == "live";
    }
}

bool seller_passes(const TovaniListingRow& row, const UiBookFilters& f)
{
    // Without a chosen seller the test passes. Otherwise the text must equal the row's handle or
    // paymail exactly; case matters.
    if (f.seller_item <= 0 || f.seller.empty()) return true;
    return f.seller == ui_utf8_to_u16(row.handle) || f.seller == ui_utf8_to_u16(row.paymail);
}

}  // namespace

std::u16string ui_row_search_text(const TovaniListingRow& r)
{
    // The fields are joined with blanks, so a needle such as "abc x" can match across two fields.
    return ui_utf8_to_u16(r.name + " " + r.sym + " " + r.note + " " + r.handle + " " + r.paymail + " " + r.origin);
}

namespace {

bool passes(const TovaniListingRow& row, const UiBookFilters& f, const std::u16string& lowered_needle)
{
    // The cheap tests run first, so only rows that pass them pay for conversion and lowering.
    if (!kind_passes(row, f.kind_item) || !status_passes(row, f.status_item) || !seller_passes(row, f)) return false;
    return contains_lowered(ui_row_search_text(row), lowered_needle);
}

std::string plural(int n)
{
    return n == 1 ? "" : "s";
}

std::string details_title(const TovaniListingRow& r)
{
    std::string line = r.name;
    // Separators are added only after something is already there; with name, sym and note all
    // empty the origin is the title.
    if (!r.sym.empty()) line += (line.empty() ? "" : "  ") + r.sym;
    if (!r.note.empty()) line += (line.empty() ? "" : "  -  ") + r.note;
    return line.empty() ? r.origin : line;
}

}  // namespace

std::u16string ui_utf8_to_u16(const std::string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        if (!decode_one(text, i, cp)) {
            // One replacement per bad byte: in "\xC3(" the C3 becomes U+FFFD and '(' is then
            // decoded normally.
            out.push_back(u'\ufffd');
            ++i;
            continue;
        }
        // Code points above the BMP become a surrogate pair: U+1F600 minus 0x10000 is 0xF600,
        // giving D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xd800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xdc00 + (cp & 0x3ff)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string ui_u16_to_utf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate followed by a low one is combined; a surrogate in any other position
        // becomes U+FFFD.
        if (c >= 0xd800 && c < 0xdc00 && i + 1 < text.size() && text[i + 1] >= 0xdc00 && text[i + 1] < 0xe000) {
            c = 0x10000 + ((c - 0xd800) << 10) + (text[++i] - 0xdc00);
        } else if (c >= 0xd800 && c < 0xe000) {
            c = 0xfffd;
        }
        put_utf8(out, c);
    }
    return out;
}

std::u16string ui_search_needle(const std::u16string& box_text)
{
    // The box text is cut to 255 units first and then trimmed.
    return ui_trim16(box_text.substr(0, ui_search_max_units));
}

bool ui_contains_nocase(const std::u16string& text, const std::u16string& needle)
{
    return contains_lowered(text, lower16(needle));
}

bool ui_listing_passes_filters(const TovaniListingRow& row, const UiBookFilters& f, const std::u16string& needle)
{
    return passes(row, f, lower16(needle));
}

UiBookIndex ui_book_index(const std::vector<TovaniListingRow>& rows)
{
    UiBookIndex index;
    index.lowered.reserve(rows.size());
    for (const auto& r : rows) index.lowered.push_back(lower16(ui_row_search_text(r)));
    return index;
}

std::vector<int> ui_filtered_rows(const std::vector<TovaniListingRow>& rows, const UiBookFilters& f,
                                  const UiBookIndex* index)
{
    // The needle is lowered once per refill, not once per row.
    const std::u16string needle = lower16(ui_search_needle(f.search));
    // The index is used only when its size matches the rows; otherwise each row is lowered as it
    // is tested.
    const bool indexed = index && index->lowered.size() == rows.size();
    std::vector<int> out;
    for (size_t i = 0; i < rows.size(); ++i) {
        const TovaniListingRow& row = rows[i];
        if (!indexed) {
            if (passes(row, f, needle)) out.push_back(static_cast<int>(i));
            continue;
        }
        if (!kind_passes(row, f.kind_item) || !status_passes(row, f.status_item) || !seller_passes(row, f)) continue;
        const bool found = needle.empty() || index->lowered[i].find(needle) != std::u16string::npos;
        if (found) out.push_back(static_cast<int>(i));
    }
    return out;
}

std::vector<std::u16string> ui_seller_entries(const std::vector<TovaniListingRow>& rows)
{
    std::vector<std::u16string> sellers;
    for (const auto& r : rows) {
        // The handle is preferred over the paymail; rows with neither add no entry.
        const std::string& seller = r.handle.empty() ? r.paymail : r.handle;
        if (!seller.empty()) sellers.push_back(ui_utf8_to_u16(seller));
    }
    std::sort(sellers.begin(), sellers.end());
    // unique removes only adjacent duplicates, so the sort before it is needed.
    sellers.erase(std::unique(sellers.begin(), sellers.end()), sellers.end());
    return sellers;
}

int ui_seller_selection(const std::vector<std::u16string>& entries, const std::u16string& remembered)
{
    // Entry i is combo item i + 1 because item 0 is "All sellers"; an empty or unknown text
    // selects item 0.
    if (remembered.empty() || remembered == u"All sellers") return 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == remembered) return static_cast<int>(i) + 1;
    }
    return 0;
}

int ui_live_count(const std::vector<TovaniListingRow>& rows)
{
    return static_cast<int>(std::count_if(rows.begin(), rows.end(), [](const TovaniListingRow& r) {
        return r.status == "live";
    }));
}

std::string ui_count_text(int count)
{
    return std::to_string(count) + " listing" + plural(count);
}

UiEmptyState ui_empty_state(const std::vector<TovaniListingRow>& rows)
{
    if (rows.empty()) return {"No listings found", "Try adjusting your search or filters, or create a listing."};
    // The hint counts live rows, so a single one reads "1 live listing.".
    const int live = ui_live_count(rows);
    return {"No listings match these filters", std::to_string(live) + " live listing" + plural(live) +
                                                   ". Set Status to All if a row is cancelled or expired."};
}

std::string ui_listing_details(const std::vector<TovaniListingRow>& rows, int selected)
{
    // Any index out of range, -1 included, gets the prompt.
    if (selected < 0 || static_cast<size_t>(selected) >= rows.size()) return "Select a listing.";
    const TovaniListingRow& r = rows[static_cast<size_t>(selected)];
    std::string second = r.handle + "  " + r.qty + " @ " + format_bsv_price(r.price_sats) + " BSV  " + r.status;
    if (!r.offers.empty()) second += "  offers: " + std::to_string(r.offers.size());
    return details_title(r) + "\n" + second + "\n" + r.txid;
}

bool ui_listing_has_offers_for_me(const TovaniListingRow& row, const std::string& user_key,
                                  const UiOfferSpendsListing& spends)
{
    if (row.status != "live" || row.offers.empty()) return false;
    const std::string key = lower_string(user_key);
    // Both keys are compared lower-cased; an empty user key never matches.
    if (key.empty() || key != lower_string(row.pubkey)) return false;
    for (const auto& o : row.offers) {
        // A short text cannot be checked as a transaction; it still counts as an offer.
        if (o.offer.size() < 80 || row.utxo.empty()) return true;
        // Without a spend test a long offer on a listing with a utxo does not count, and the loop
        // moves on to the next offer.
        if (spends && spends(o.offer, row.utxo)) return true;
    }
    return false;
}

bool ui_offer_alert(bool connected, const std::vector<TovaniListingRow>& rows, const std::string& user_key,
                    const UiOfferSpendsListing& spends)
{
    if (!connected) return false;
    for (const auto& r : rows) {
        if (ui_listing_has_offers_for_me(r, user_key, spends)) return true;
    }
    return false;
}

std::vector<std::string> ui_reserves_to_release(const std::vector<TovaniReserve>& reserves,
                                                const std::vector<TovaniListingRow>& rows,
                                                const std::string& user_key)
{
    // The fourth argument is passed empty.
    return tovani_reserves_to_release(reserves, rows, user_key, {});
}
