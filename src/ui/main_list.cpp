// The listings list's plain fill from the book's rows through the filter bar, the seller
// filter's entries, the count label and the selection.
#include "ui/main_window.h"

#include "ui/model/amounts.h"
#include "ui/model/book_view.h"
#include "ui/model/texts.h"
#include "ui/win_text.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

std::u16string as_u16(const std::wstring& w)
{
    return std::u16string(w.begin(), w.end());
}

std::wstring as_wide(const std::u16string& s)
{
    return std::wstring(s.begin(), s.end());
}

std::wstring window_text(HWND w)
{
    if (!w) return L"";
    const int n = GetWindowTextLengthW(w);
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(w, &text[0], n + 1)));
    return text;
}

int combo_selection(int id)
{
    HWND c = ui_main_control(id);
    return c ? static_cast<int>(SendMessageW(c, CB_GETCURSEL, 0, 0)) : 0;
}

std::wstring combo_item_text(HWND combo, int item)
{
    if (!combo || item < 0) return L"";
    const auto n = SendMessageW(combo, CB_GETLBTEXTLEN, item, 0);
    if (n <= 0) return L"";
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, item, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(static_cast<size_t>(n));
    return text;
}

std::wstring selected_seller()
{
    HWND combo = ui_main_control(ui_ctl_seller);
    int item = combo_selection(ui_ctl_seller);
    return combo_item_text(combo, item < 0 ? 0 : item);
}

UiBookFilters read_filters()
{
    UiBookFilters f;
    f.kind_item = combo_selection(ui_ctl_kind);
    f.status_item = combo_selection(ui_ctl_status_filter);
    f.seller_item = combo_selection(ui_ctl_seller);
    f.seller = as_u16(selected_seller());
    f.search = as_u16(window_text(ui_main_control(ui_ctl_search)));
    return f;
}

std::string cell_text(const TovaniListingRow& row, int sub)
{
    switch (sub) {
    case 1: return row.name;
    case 2: return row.sym;
    case 3: return row.note;
    case 4: return row.handle;
    case 5: return row.qty;
    case 6: return format_bsv_price(row.price_sats);
    case 7: return ui_date_text(row.exp);
    case 8: return row.status;
    default: return "";
    }
}

// The selection is the listing's txid; the item that shows it, -1 when none.
int remembered_item(const std::vector<int>& shown)
{
    const std::string& txid = ui_main.shell.selected_txid;
    for (size_t i = 0; i < shown.size() && !txid.empty(); ++i)
        if (ui_main.shell.book_rows[static_cast<size_t>(shown[i])].txid == txid) return static_cast<int>(i);
    return -1;
}

void set_item_state(HWND list, int item, UINT state)
{
    LVITEMW it{};
    it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    it.state = state;
    SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
}

void copy_text(LVITEMW& item, const std::string& text)
{
    if (!item.pszText || item.cchTextMax <= 0) return;
    const std::wstring wide = utf8_to_wide(text);
    const size_t n = std::min(wide.size(), static_cast<size_t>(item.cchTextMax) - 1);
    wide.copy(item.pszText, n);
    item.pszText[n] = L'\0';
}

std::vector<std::u16string> filled_sellers;  // the entries the seller combo holds after "All sellers"
std::wstring details_shown;                   // the details box's text as last set
bool filling = false;  // LVN_ITEMCHANGED during a refill does not change the selection

}  // namespace

// The list holds no items of its own (owner data): a refill only swaps the rows it shows and
// sets their count, so a keystroke costs the filter and one repaint, whatever the book's size.
void ui_fill_listings()
{
    HWND list = ui_main_control(ui_ctl_listings);
    if (!list) return;
    filling = true;
    ui_main.list_rows = ui_filtered_rows(ui_main.shell.book_rows, read_filters());
    for (int row : ui_main.list_rows) ui_listing_thumbnail(ui_main.shell.book_rows[static_cast<size_t>(row)]);
    set_item_state(list, -1, 0);
    // Setting the count redraws the scroll bars even when it stays the same.
    const auto count = static_cast<LRESULT>(ui_main.list_rows.size());
    if (SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) != count)
        SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(count), LVSICF_NOSCROLL);
    const int keep = remembered_item(ui_main.list_rows);
    if (keep >= 0) set_item_state(list, keep, LVIS_SELECTED | LVIS_FOCUSED);
    InvalidateRect(list, nullptr, TRUE);
    filling = false;
    ui_show_listing_details();
    ui_update_count_label();
    ui_start_thumbnail_fetch();
}

int ui_list_row(int item)
{
    if (item < 0 || static_cast<size_t>(item) >= ui_main.list_rows.size()) return -1;
    const int row = ui_main.list_rows[static_cast<size_t>(item)];
    return static_cast<size_t>(row) < ui_main.shell.book_rows.size() ? row : -1;
}

void ui_list_item_info(NMLVDISPINFOW* info)
{
    LVITEMW& item = info->item;
    const int row = ui_list_row(item.iItem);
    if (item.mask & LVIF_PARAM) item.lParam = row;
    if (row < 0) {
        if ((item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0) item.pszText[0] = L'\0';
        if (item.mask & LVIF_IMAGE) item.iImage = 0;
        return;
    }
    const TovaniListingRow& r = ui_main.shell.book_rows[static_cast<size_t>(row)];
    if (item.mask & LVIF_TEXT) copy_text(item, cell_text(r, item.iSubItem));
    if ((item.mask & LVIF_IMAGE) && item.iSubItem == 0) item.iImage = ui_listing_thumbnail(r);
}

void ui_fill_seller_combo()
{
    HWND combo = ui_main_control(ui_ctl_seller);
    if (!combo) return;
    std::vector<std::u16string> entries = ui_seller_entries(ui_main.shell.book_rows);
    // A keystroke leaves the sellers as they were: the combo, its selection and its paint stay.
    const auto items = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    if (entries == filled_sellers && items == static_cast<LRESULT>(entries.size()) + 1) return;
    const std::u16string remembered = as_u16(selected_seller());
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"All sellers"));
    for (const std::u16string& e : entries)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(as_wide(e).c_str()));
    SendMessageW(combo, CB_SETCURSEL, ui_seller_selection(entries, remembered), 0);
    filled_sellers = std::move(entries);
}

void ui_show_listing_details()
{
    HWND details = ui_main_control(ui_ctl_details);
    if (!details) return;
    const int selected = ui_shell_selected_index(ui_main.shell);
    std::wstring text = utf8_to_wide(ui_listing_details(ui_main.shell.book_rows, selected));
    // An edit control breaks lines at CR LF only.
    std::wstring crlf;
    for (wchar_t c : text) {
        if (c == L'\n') crlf += L'\r';
        crlf += c;
    }
    // A keystroke mostly keeps the selection: an unchanged text is not set again, nor repainted.
    if (crlf == details_shown && GetWindowTextLengthW(details) == static_cast<int>(crlf.size())) return;
    SetWindowTextW(details, crlf.c_str());
    details_shown = std::move(crlf);
}

void ui_update_count_label()
{
    HWND list = ui_main_control(ui_ctl_listings);
    const int count = list ? static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
    if (HWND label = ui_main_control(ui_ctl_count)) SetWindowTextW(label, utf8_to_wide(ui_count_text(count)).c_str());
}

std::string ui_list_selected_txid()
{
    HWND list = ui_main_control(ui_ctl_listings);
    if (!list || filling) return ui_main.shell.selected_txid;
    const int item = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    const int row = ui_list_row(item);
    return row < 0 ? std::string() : ui_main.shell.book_rows[static_cast<size_t>(row)].txid;
}
