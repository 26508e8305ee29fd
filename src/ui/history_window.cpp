/*
 * Runs the History window: a report list of the main window's history rows under a hint line, with
 * four buttons. ui_open_history checks the wallet and starts a history load through the shell;
 * ui_show_history_window builds a fresh window, whose creation fills the list from
 * ui_main.shell.history_rows. The list holds no text itself: ui_fill_history_list caches every
 * cell in history_cells and answers LVN_GETDISPINFOW from it, and selected_row maps the list's
 * selection back to history_rows by index, so the cache, the items and history_rows must stay in
 * step. The header and the owner-drawn buttons are painted through an off-screen bitmap.
 */
#include "ui/history_window.h"

#include "ui/buttons.h"
#include "ui/chart_window.h"
#include "ui/kit_paint.h"
#include "ui/main_window.h"
#include "ui/model/history_view.h"
#include "ui/model/shell.h"
#include "ui/model/theme.h"
#include "ui/note.h"
#include "ui/start.h"
#include "ui/theme_win.h"
#include "ui/trade_windows.h"
#include "ui/win_class.h"
#include "ui/win_text.h"

#include <commctrl.h>

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

HWND ui_history_hwnd = nullptr;
// Called by cancel_selected with the finished request, and only when non-null.
void (*ui_history_start_offer_cancel)(UiOfferCancelRequest request) = ui_start_offer_cancel;

namespace {

// The ui_modeless entry this window takes at creation and gives back on destroy.
constexpr int modeless_slot = 6;

// The texts of the list's rows, column by column, as the list last took them.
using HistoryCells = std::array<std::wstring, 8>;
// File-wide cache shared by the single History window; emptied when that window is destroyed.
std::vector<HistoryCells> history_cells;

HistoryCells cells_of(const TovaniActivityRow& row)
{
    const UiHistoryRowTexts t = ui_history_row_texts(row, ui_local_time_text);
    return {utf8_to_wide(t.when), utf8_to_wide(t.side), utf8_to_wide(t.action), utf8_to_wide(t.name),
            utf8_to_wide(t.qty),  utf8_to_wide(t.bsv),  utf8_to_wide(t.who),    utf8_to_wide(t.txid)};
}

// Answers the list's request for the text of one cell.
void give_cell_text(NMLVDISPINFOW* info)
{
    LVITEMW& it = info->item;
    // Requests without a text buffer or with no room get nothing.
    if (!(it.mask & LVIF_TEXT) || !it.pszText || it.cchTextMax <= 0) return;
    const size_t row = static_cast<size_t>(it.iItem), col = static_cast<size_t>(it.iSubItem);
    // A row or column outside the cache yields an empty cell instead of a read past its end.
    const std::wstring* text = it.iItem >= 0 && row < history_cells.size() && it.iSubItem >= 0 && col < 8
                                   ? &history_cells[row][col]
                                   : nullptr;
    // Text is cut to fit with room for the terminator: with cchTextMax 5 and an 8-character cell,
    // n is 4 and the buffer gets the first four characters.
    const size_t n = text ? std::min(text->size(), static_cast<size_t>(it.cchTextMax - 1)) : 0;
    if (n) text->copy(it.pszText, n);
    // std::wstring::copy writes no terminator, so it is added here, also for the empty case.
    it.pszText[n] = L'\0';
}

void note(const std::string& text)
{
    ui_note(ui_history_hwnd, L"History", utf8_to_wide(text), {}, false);
}

HWND make_child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, DWORD ex, int id, HFONT font)
{
    HWND w = CreateWindowExW(ex, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (w && font) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return w;
}

void add_columns(HWND list)
{
    const struct {
        const wchar_t* title;
        int width;
    } columns[] = {{L"When", 130}, {L"Side", 60}, {L"Action", 120}, {L"Name", 120},
                   {L"Qty", 60},   {L"BSV", 90},  {L"Who", 160},    {L"Txid", 160}};
    int i = 0;
    for (const auto& c : columns) {
        LVCOLUMNW col{};
        col.mask = LVCF_WIDTH | LVCF_TEXT;
        col.cx = c.width;
        col.pszText = const_cast<wchar_t*>(c.title);
        SendMessageW(list, LVM_INSERTCOLUMNW, i++, reinterpret_cast<LPARAM>(&col));
    }
}

// Draws into a bitmap the size of area and copies it to dc once: under Wine every drawing call
// on a window's own context costs far more than the same call on a bitmap.
template <typename Draw>
void draw_buffered(HDC dc, const RECT& area, Draw draw)
{
    const int w = area.right - area.left, h = area.bottom - area.top;
    if (w <= 0 || h <= 0) return;
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, w, h);
    HGDIOBJ old = SelectObject(mem, bmp);
    // Shifting the bitmap's origin lets draw use dc's coordinates: an area at (100, 40) draws at
    // (100, 40) and lands at the bitmap's (0, 0).
    SetWindowOrgEx(mem, area.left, area.top, nullptr);
    draw(mem);
    // The origin is reset so BitBlt reads the bitmap from its real corner.
    SetWindowOrgEx(mem, 0, 0, nullptr);
    BitBlt(dc, area.left, area.top, w, h, mem, 0, 0, SRCCOPY);
    // The old bitmap goes back first, because a bitmap still selected into a context cannot be
    // deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
}

// The header's own procedure, kept by take_over_header for everything header_proc does not paint.
WNDPROC header_base_proc = nullptr;

// The list's column header, each item drawn as its custom draw would, off screen.
void paint_header(HWND header)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(header, &ps);
    RECT client{};
    GetClientRect(header, &client);
    draw_buffered(dc, client, [&](HDC mem) {
        // The whole header is filled first, so the strip right of the last column gets the caption
        // colour too.
        FillRect(mem, &client, ui_brush_caption ? ui_brush_caption : GetSysColorBrush(COLOR_BTNFACE));
        const int n = static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            NMCUSTOMDRAW cd{};
            cd.hdr.hwndFrom = header;
            cd.hdr.code = NM_CUSTOMDRAW;
            cd.dwDrawStage = CDDS_ITEMPREPAINT;
            cd.hdc = mem;
            // Each item gets a made-up item-prepaint notice and goes through
            // ui_header_custom_draw, the same routine on_notify uses for the header's real custom
            // draw.
            cd.dwItemSpec = static_cast<DWORD_PTR>(i);
            if (SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&cd.rc)))
                ui_header_custom_draw(&cd);
        }
    });
    EndPaint(header, &ps);
}

LRESULT CALLBACK header_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_ERASEBKGND) return 1;
    // A WM_PAINT carrying a context in wp is left to the original procedure; only ordinary paints
    // are redrawn here.
    if (msg == WM_PAINT && !wp) {
        paint_header(hwnd);
        return 0;
    }
    return CallWindowProcW(header_base_proc, hwnd, msg, wp, lp);
}

void take_over_header(HWND list)
{
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    if (!header) return;
    const auto base = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(header, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(header_proc)));
    // Guards against subclassing twice: saving header_proc as the base would make CallWindowProcW
    // call itself forever.
    if (base != header_proc) header_base_proc = base;
}

// An owner-drawn button, drawn off screen (it fills its own background).
void draw_item_buffered(const DRAWITEMSTRUCT* item)
{
    if (!item) return;
    draw_buffered(item->hDC, item->rcItem, [item](HDC mem) {
        // The copy keeps rcItem unchanged; the bitmap's shifted origin maps those coordinates onto
        // it.
        DRAWITEMSTRUCT copy = *item;
        copy.hDC = mem;
        ui_draw_owner_item(&copy);
    });
}

void on_create(HWND hwnd)
{
    make_child(hwnd, L"STATIC",
               L"Your Zelmar Tovani buys and sells. Open offers can be cancelled. Double-click a row for the tx.", 0,
               0, ui_history_hint, ui_font_small);
    HWND list = make_child(hwnd, WC_LISTVIEWW, L"", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS,
                           WS_EX_CLIENTEDGE, ui_history_list, ui_font_body);
    if (list) {
        const DWORD ex = LVS_EX_DOUBLEBUFFER | LVS_EX_FULLROWSELECT;
        SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
        ui_apply_list_colors(list);
        add_columns(list);
        take_over_header(list);
        // Filled only after the columns exist, since each cell is looked up by column.
        ui_fill_history_list(list);
    }
    ui_create_owner_button(hwnd, L"Cancel offer", ui_history_cancel_offer, 0, 0, 140, 34);
    ui_create_owner_button(hwnd, L"Open on chain", ui_history_open_chain, 0, 0, 140, 34);
    ui_create_owner_button(hwnd, L"Chart", ui_history_chart, 0, 0, 120, 34);
    ui_create_owner_button(hwnd, L"Close", ui_history_close, 0, 0, 120, 34);
    ui_apply_dark_title(hwnd);
    ui_history_layout(hwnd);
}

// The selected row of history_rows; null when none (or the list and the rows disagree).
const TovaniActivityRow* selected_row(HWND hwnd)
{
    HWND list = GetDlgItem(hwnd, ui_history_list);
    const int i = list ? static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED))
                       : -1;
    const auto& rows = ui_main.shell.history_rows;
    // The index is meaningful only while the list was filled from these same rows; an index past
    // the end gives null.
    return i >= 0 && static_cast<size_t>(i) < rows.size() ? &rows[static_cast<size_t>(i)] : nullptr;
}

void open_selected(HWND hwnd)
{
    const TovaniActivityRow* row = selected_row(hwnd);
    if (!row) return note("Pick a row.");
    ui_open_tx(row->txid);
}

void cancel_selected(HWND hwnd)
{
    const TovaniActivityRow* row = selected_row(hwnd);
    // The refusal check also covers a null row, which is why row is used below without a test.
    const std::string refusal = ui_history_cancel_refusal(row);
    if (!refusal.empty()) return note(refusal);
    // The cancel would be refused once the window is gone; say so while it is still there.
    if (ui_main.shell.busy) return note(ui_text_already_working);
    UiOfferCancelRequest req;
    req.listing = row->listing;
    req.offer = row->txid;
    // The offer's hex comes from the current book rows, matched by listing and offer txid.
    req.offer_hex = ui_history_offer_hex(ui_main.shell.book_rows, row->listing, row->txid);
    // The origin stands in for the item name when the row has none.
    req.item = row->name.empty() ? row->origin : row->name;
    req.qty = row->qty;
    req.pay_sats = row->sats;
    req.seller = row->counterparty;
    // The request is complete before the window goes, so the cancel starts with History already
    // closed.
    DestroyWindow(hwnd);
    if (ui_history_start_offer_cancel) ui_history_start_offer_cancel(std::move(req));
}

LRESULT on_notify(HWND hwnd, NMHDR* hdr, WPARAM wp, LPARAM lp)
{
    // The list notifies for every inserted item and text while it fills: those go straight on,
    // without looking up a window for each.
    if (hdr && hdr->code == LVN_GETDISPINFOW && hdr->idFrom == ui_history_list) {
        give_cell_text(reinterpret_cast<NMLVDISPINFOW*>(hdr));
        return 0;
    }
    // Past this point only custom draw and double click are handled; everything else goes to the
    // default procedure.
    if (!hdr || (hdr->code != NM_CUSTOMDRAW && hdr->code != NM_DBLCLK)) return DefWindowProcW(hwnd, WM_NOTIFY, wp, lp);
    HWND list = GetDlgItem(hwnd, ui_history_list);
    if (!list) return DefWindowProcW(hwnd, WM_NOTIFY, wp, lp);
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    // The header's real custom draw uses the same routine as the off-screen header paint, so both
    // look alike.
    if (hdr->hwndFrom == header && hdr->code == NM_CUSTOMDRAW)
        return ui_header_custom_draw(reinterpret_cast<NMCUSTOMDRAW*>(hdr));
    if (hdr->hwndFrom == list && hdr->code == NM_CUSTOMDRAW) {
        auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
        // Asking for per-item notices is what lets the item stage below set each row's colours.
        if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
        if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
            cd->clrText = ui_pal(ui_slot_text);
            cd->clrTextBk = ui_pal(ui_slot_panel);
        }
        return CDRF_DODEFAULT;
    }
    if (hdr->hwndFrom == list && hdr->code == NM_DBLCLK) {
        // A double click with nothing selected does nothing, unlike Open on chain, which asks for
        // a row.
        if (const TovaniActivityRow* row = selected_row(hwnd)) ui_open_tx(row->txid);
        return 0;
    }
    return DefWindowProcW(hwnd, WM_NOTIFY, wp, lp);
}

void on_command(HWND hwnd, int id)
{
    switch (id) {
    case ui_history_close:
    case IDCANCEL: DestroyWindow(hwnd); break;
    case ui_history_chart: ui_open_chart(); break;
    case ui_history_open_chain: open_selected(hwnd); break;
    case ui_history_cancel_offer: cancel_selected(hwnd); break;
    default: break;
    }
}

void register_class()
{
    ui_register_window_class(ui_history_class, ui_history_wnd_proc, ui_brush_window);
}

}  // namespace

void ui_fill_history_list(HWND list)
{
    // Each row's eight texts are made once here; the list asks for the ones it shows
    // (LVN_GETDISPINFOW), so filling costs one insert per row rather than one call per cell.
    const auto& rows = ui_main.shell.history_rows;
    std::vector<HistoryCells> cells;
    cells.reserve(rows.size());
    for (const TovaniActivityRow& row : rows) cells.push_back(cells_of(row));
    // Redraw stays off while items are deleted and reinserted, so the list paints once at the end.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    // The cache is swapped in after the old items are gone and before any new one is inserted, so
    // each new item's text request finds its row.
    history_cells = std::move(cells);
    // Sets the item count ahead so the inserts below need not grow the list one by one.
    SendMessageW(list, LVM_SETITEMCOUNT, static_cast<WPARAM>(history_cells.size()), 0);
    for (size_t i = 0; i < history_cells.size(); ++i) {
        LVITEMW it{};
        it.mask = LVIF_TEXT;
        it.iItem = static_cast<int>(i);
        // LPSTR_TEXTCALLBACKW makes the list ask for each cell through LVN_GETDISPINFOW instead of
        // storing text.
        it.pszText = LPSTR_TEXTCALLBACKW;
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
    }
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

void ui_history_layout(HWND hwnd)
{
    RECT client{};
    GetClientRect(hwnd, &client);
    // The list is moved with its drawing held: otherwise it redraws its scroll bars at each step
    // of the move, which under Wine costs more than the whole list's paint.
    HWND list = GetDlgItem(hwnd, ui_history_list);
    RECT before{};
    if (list) {
        GetWindowRect(list, &before);
        // Converts the list's screen rectangle into the parent's client coordinates; the RECT is
        // passed as its two corner points.
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&before), 2);
        SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    }
    for (const UiPlacedControl& c : ui_history_layout_rects(client.right, client.bottom))
        if (HWND w = GetDlgItem(hwnd, c.id))
            MoveWindow(w, c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top, TRUE);
    if (list) {
        SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(hwnd, &before, TRUE);  // what the list covered before the move
        // RDW_FRAME repaints the list's edge and scroll bars and RDW_ALLCHILDREN its header, none
        // of which repainted while drawing was held.
        RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

LRESULT CALLBACK ui_history_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: on_create(hwnd); return 0;
    case WM_SIZE: ui_history_layout(hwnd); return 0;
    case WM_DESTROY:
        // The cache is emptied only when this is the registered window, since the cache belongs to
        // that one.
        if (ui_history_hwnd == hwnd) {
            ui_history_hwnd = nullptr;
            history_cells.clear();
        }
        if (ui_modeless[modeless_slot] == hwnd) ui_modeless[modeless_slot] = nullptr;
        return 0;
    case WM_ERASEBKGND: {
        RECT r{};
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, ui_brush_window);
        return 1;
    }
    case WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
        // The window cannot be dragged smaller than 640 by 320.
        mm->ptMinTrackSize.x = 640;
        mm->ptMinTrackSize.y = 320;
        return 0;
    }
    case WM_DRAWITEM: draw_item_buffered(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return TRUE;
    case WM_NOTIFY: return on_notify(hwnd, reinterpret_cast<NMHDR*>(lp), wp, lp);
    case WM_COMMAND: on_command(hwnd, LOWORD(wp)); return 0;
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    // The hint is drawn in dim text with no box, over the window brush.
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wp);
        SetTextColor(dc, ui_pal(ui_slot_dim));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<LRESULT>(ui_brush_window);
    }
    default: return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

void ui_open_history()
{
    // Without a wallet no load starts and no window is made.
    if (!ui_wallet_connected()) {
        ui_note(ui_main.hwnd, L"History", L"Connect a Kelvo wallet first.", {}, false);
        return;
    }
    // An open window is raised as it is, with no reload.
    if (ui_history_hwnd && IsWindow(ui_history_hwnd)) {
        SetForegroundWindow(ui_history_hwnd);
        BringWindowToTop(ui_history_hwnd);
        return;
    }
    UiShellEvent ev;
    ev.kind = UiShellEventKind::start_action;
    ev.action = UiShellAction::history_load;
    // No window is made here; the history load is started through the shell.
    ui_dispatch(std::move(ev));
}

void ui_show_history_window()
{
    // Any open window is destroyed first, so the new one fills from the current rows.
    if (ui_history_hwnd && IsWindow(ui_history_hwnd)) DestroyWindow(ui_history_hwnd);
    register_class();
    // 810 by 430 is the first size, and the same size is passed on for placement beside the main
    // window.
    ui_history_hwnd = CreateWindowExW(0, ui_history_class, L"History", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                      CW_USEDEFAULT, 810, 430, ui_main.hwnd, nullptr, GetModuleHandleW(nullptr),
                                      nullptr);
    if (!ui_history_hwnd) return;
    ui_modeless[modeless_slot] = ui_history_hwnd;
    ui_place_beside_main(ui_history_hwnd, ui_main.hwnd, 810, 430);
    ShowWindow(ui_history_hwnd, SW_SHOW);
}
