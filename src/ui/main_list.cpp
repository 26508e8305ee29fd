// The listings list's plain fill from the book's rows through the filter bar, the seller
// filter's entries, the count label and the selection.
#include "ui/main_window.h"

#include "ui/model/amounts.h"
#include "ui/model/book_view.h"
#include "ui/model/texts.h"
#include "ui/win_text.h"

#include <commctrl.h>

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

void set_subitem(HWND list, int item, int sub, const std::string& text)
{
    std::wstring w = utf8_to_wide(text);
    LVITEMW it{};
    it.iSubItem = sub;
    it.pszText = &w[0];
    SendMessageW(list, LVM_SETITEMTEXTW, item, reinterpret_cast<LPARAM>(&it));
}

// The selection is the listing's txid; the item found for it, -1 when none.
int select_remembered(HWND list)
{
    const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count && !ui_main.shell.selected_txid.empty(); ++i) {
        LVITEMW it{};
        it.mask = LVIF_PARAM;
        it.iItem = i;
        SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
        const auto row = static_cast<size_t>(it.lParam);
        if (row < ui_main.shell.book_rows.size() && ui_main.shell.book_rows[row].txid == ui_main.shell.selected_txid) return i;
    }
    return -1;
}

bool filling = false;  // LVN_ITEMCHANGED during a refill does not change the selection

}  // namespace

void ui_fill_listings()
{
    HWND list = ui_main_control(ui_ctl_listings);
    if (!list) return;
    filling = true;
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    const std::vector<int> shown = ui_filtered_rows(ui_main.shell.book_rows, read_filters());
    int pos = 0;
    for (int i : shown) {
        const TovaniListingRow& row = ui_main.shell.book_rows[static_cast<size_t>(i)];
        LVITEMW it{};
        it.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        it.iItem = pos;
        it.pszText = const_cast<wchar_t*>(L"");
        it.iImage = ui_listing_thumbnail(row);
        it.lParam = i;
        const int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it)));
        if (at < 0) continue;
        const std::string values[] = {row.name, row.sym,  row.note, row.handle, row.qty, format_bsv_price(row.price_sats),
                                      ui_date_text(row.exp), row.status};
        for (int sub = 1; sub <= 8; ++sub) set_subitem(list, at, sub, values[sub - 1]);
        ++pos;
    }
    const int keep = select_remembered(list);
    if (keep >= 0) {
        LVITEMW it{};
        it.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        it.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, keep, reinterpret_cast<LPARAM>(&it));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
    filling = false;
    ui_show_listing_details();
    ui_update_count_label();
    ui_start_thumbnail_fetch();
}

void ui_fill_seller_combo()
{
    HWND combo = ui_main_control(ui_ctl_seller);
    if (!combo) return;
    const std::u16string remembered = as_u16(selected_seller());
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(L"All sellers"));
    const std::vector<std::u16string> entries = ui_seller_entries(ui_main.shell.book_rows);
    for (const std::u16string& e : entries)
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(as_wide(e).c_str()));
    SendMessageW(combo, CB_SETCURSEL, ui_seller_selection(entries, remembered), 0);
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
    SetWindowTextW(details, crlf.c_str());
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
    if (item < 0) return "";
    LVITEMW it{};
    it.mask = LVIF_PARAM;
    it.iItem = item;
    SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
    const auto row = static_cast<size_t>(it.lParam);
    return row < ui_main.shell.book_rows.size() ? ui_main.shell.book_rows[row].txid : std::string();
}
