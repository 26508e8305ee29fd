// The main window "OrvanetTovaniShell": its controls, layout, painting, commands, the workers
// it starts and the handlers of their results. Window thread only, except where a function
// says otherwise.
#pragma once

#include "ui/model/shell.h"

#include <windows.h>
#include <commctrl.h>

#include <string>
#include <vector>

constexpr const wchar_t* ui_main_class = L"OrvanetTovaniShell";
constexpr const wchar_t* ui_main_title = L"Zelmar Tovani";
constexpr int ui_main_width = 1360;
constexpr int ui_main_height = 900;
constexpr int ui_main_min_width = 1280;
constexpr int ui_main_min_height = 820;

// Control ids of the main window.
enum UiMainId {
    ui_ctl_connect = 1001, ui_ctl_unbind = 1002, ui_ctl_handle = 1003, ui_ctl_balance = 1004,
    ui_ctl_refresh = 1005, ui_ctl_list_tile = 1006, ui_ctl_listings = 1007, ui_ctl_cancel_tile = 1008,
    ui_ctl_buy_tile = 1009, ui_ctl_report_tile = 1010, ui_ctl_settings = 1011, ui_ctl_close = 1012,
    ui_ctl_status = 1013, ui_ctl_details = 1015, ui_ctl_complete_tile = 1017, ui_ctl_current_tile = 1018,
    ui_ctl_history_tile = 1020, ui_ctl_help = 1021, ui_ctl_copy = 1022, ui_ctl_search = 1023,
    ui_ctl_kind = 1024, ui_ctl_seller = 1025, ui_ctl_status_filter = 1026, ui_ctl_count = 1028,
    ui_ctl_header_refresh = 1029, ui_ctl_wallet_caption = 1030, ui_ctl_balance_caption = 1031,
    ui_ctl_version = 1032,
};

// What the window thread keeps of the main window: its handle and Win32 objects, and the
// state the decisions work on.
struct UiMainWindow {
    HWND hwnd = nullptr;
    HBITMAP banner = nullptr;      // the band's picture (a 32-bit DIB), null when none
    HIMAGELIST images = nullptr;   // the list's thumbnails, owned here (LVS_SHAREIMAGELISTS); image 0 blank
    UiShellState shell;
    bool unbinding = false;        // an unbind worker runs: no wallet counts as connected
    // Per row of shell.book_rows: an own live listing with an offer that counts. Made once per
    // book load, so that painting a row never parses an offer.
    std::vector<char> offer_rows;
    // The book rows the list shows, item by item (the list is owner data).
    std::vector<int> list_rows;
};
extern UiMainWindow ui_main;

LRESULT CALLBACK ui_main_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
// Registers the class (icons large and small) and creates the window; null on failure.
HWND ui_create_main_window(HINSTANCE instance, HICON large_icon, HICON small_icon);
// The control of the main window, null when missing.
HWND ui_main_control(int id);
// Positions every control for the current client size.
void ui_layout_main();
// The kind, seller and status filter combos.
HWND ui_create_filter_combo(int id, int x, const wchar_t* const* strings, int count);

// What the decisions may know of the wallet now, read without waiting on the wallet's lock;
// fresh: the connection test may load the bound wallet when the lock is free, else the last
// snapshot answers.
UiShellEnv ui_current_env(bool fresh = true);
// Whether a wallet is connected, without waiting on the wallet's lock.
bool ui_wallet_connected();
// Applies one event to the state and carries out what it asks for, in order.
void ui_dispatch(UiShellEvent event);
void ui_dispatch(UiShellEventKind kind);

// Starts a worker; false when its thread could not be started.
bool ui_start_shell_worker(UiShellWorker worker);
// Lets go of the reserves of listings the book shows gone or closed, on a worker.
void ui_start_reserve_release();
// Drops the binding and the held wallet on a worker; WM_APP+9 follows when it is done.
bool ui_start_unbind();
// The library's status hook: queues the line for the window. Any thread.
void ui_on_library_status(const std::string& text);
// Handles WM_APP+1 .. WM_APP+9; false for any other message.
bool ui_on_worker_message(UINT msg, WPARAM wp, LPARAM lp);

// The book view's plain fill: the list, the seller combo, the count label, the details.
void ui_fill_listings();
void ui_fill_seller_combo();
void ui_show_listing_details();
void ui_update_count_label();
// The selected row's txid ("" when none), read from the list.
std::string ui_list_selected_txid();
// The book row the list's item shows, -1 when none.
int ui_list_row(int item);
// The list's LVN_GETDISPINFOW: one cell's text, the item's image and its book row as lParam.
void ui_list_item_info(NMLVDISPINFOW* info);
// Marks the rows with offers for the user (offer_rows) after the rows changed.
void ui_mark_offer_rows(const UiShellEnv& env);
// Repaints the shown rows that flash while the offer alert is on (and stop when it ends).
void ui_redraw_offer_rows();
// The list's NM_CUSTOMDRAW: row colours, the alert rows and the empty state.
LRESULT ui_list_custom_draw(NMLVCUSTOMDRAW* draw);

// Thumbnails. A worker reads each content (cache, then network) and decodes it, posting
// ui_msg_thumbs_ready; the window thread only adds finished images. Decoded keys are kept for
// the run and keys that failed are never asked for again.
// The image list with its blank image 0, made once; null when it could not be made.
HIMAGELIST ui_make_thumbnail_list();
// The row's image index: 0 until its content is decoded, and for good when it cannot be.
int ui_listing_thumbnail(const TovaniListingRow& row);
// Starts the worker for the keys not looked at yet, unless one runs already.
void ui_start_thumbnail_fetch();
// ui_msg_thumbs_ready: adds a bounded batch of the worker's images (posting itself again when
// more wait) and repaints the list.
void ui_on_thumbnails_ready();

// Painting: background, band, banner and panels; control colours.
void ui_paint_main_background(HDC dc);
LRESULT ui_main_ctl_color(UINT msg, HDC dc, HWND control);
