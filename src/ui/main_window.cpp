// The main window's creation, controls, layout, commands and destruction.
#include "ui/main_window.h"

#include "ui/buttons.h"
#include "ui/help_window.h"
#include "ui/history_window.h"
#include "ui/mine_window.h"
#include "ui/report_window.h"
#include "ui/kit_paint.h"
#include "ui/model/layout.h"
#include "ui/settings_window.h"
#include "ui/theme_win.h"
#include "ui/trade_windows.h"
#include "ui/win_text.h"

#include <commctrl.h>
#include <uxtheme.h>

// The single instance of the window thread's state; every handler in this window reads and writes
// it.
UiMainWindow ui_main;

namespace {

HWND make_child(const wchar_t* cls, const wchar_t* text, DWORD style, DWORD ex_style, int id, HFONT font)
{
    // Every child starts at the origin at 10 by 10 pixels with its id passed as the menu handle;
    // ui_layout_main later places it, and GetDlgItem finds it by that id.
    HWND w = CreateWindowExW(ex_style, cls, text, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0, 10, 10,
                             ui_main.hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             GetModuleHandleW(nullptr), nullptr);
    // The font is set only when one is given, with TRUE so the control redraws in it.
    if (w && font) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    return w;
}

void make_button(int id, const wchar_t* text)
{
    // Buttons are created at a placeholder size, just like make_child's controls; the layout moves
    // them.
    ui_create_owner_button(ui_main.hwnd, text, id, 0, 0, 10, 10);
}

void make_static(int id, const wchar_t* text, HFONT font, DWORD style = 0)
{
    make_child(L"STATIC", text, style, 0, id, font);
}

void make_search_box()
{
    HWND edit = make_child(L"EDIT", L"", ES_AUTOHSCROLL, 0, ui_ctl_search, ui_font_small);
    if (!edit) return;
    // Empty theme names draw the edit without visual styles, so the colours from ui_main_ctl_color
    // show.
    SetWindowTheme(edit, L"", L"");
    // The cue text shows while the box is empty; TRUE keeps it shown while the box has focus.
    SendMessageW(edit, EM_SETCUEBANNER, TRUE, reinterpret_cast<LPARAM>(L"Search items, ticker, note or seller"));
}

// The program owns the image list (made once, destroyed with the window), so the list view
// must not destroy it as well. The items are owner data: the list asks for what it shows. The
// list clips its header, so a refill or a flash repaints rows only, never the column titles.
void make_list()
{
    // Single selection gives ui_list_selected_txid one row to read; LVS_SHOWSELALWAYS keeps the
    // selection visible when the list loses focus.
    const DWORD style =
        WS_CLIPCHILDREN | LVS_REPORT | LVS_OWNERDATA | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_SHAREIMAGELISTS;
    HWND list = make_child(WC_LISTVIEWW, L"", style, WS_EX_CLIENTEDGE, ui_ctl_listings, ui_font_body);
    if (!list) return;
    // The image list is made only when none exists yet, and the same list serves the small and the
    // normal image sets.
    if (!ui_main.images) ui_main.images = ui_make_thumbnail_list();
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(ui_main.images));
    SendMessageW(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(ui_main.images));
    // Double buffering keeps the frequent flash and thumbnail repaints from flickering.
    const DWORD ex = LVS_EX_FULLROWSELECT | LVS_EX_DOUBLEBUFFER;
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, ex, ex);
    struct Column {
        const wchar_t* title;
        int width;
    };
    // Widths are in pixels; the untitled first column comes first, and the order here sets each
    // column's subitem index.
    const Column columns[] = {{L"", 64},      {L"Name", 200}, {L"Ticker", 90},       {L"Note", 240},   {L"Seller", 140},
                              {L"Qty", 70},   {L"Price (BSV)", 130}, {L"Expires", 120}, {L"Status", 100}};
    int i = 0;
    for (const Column& c : columns) {
        LVCOLUMNW col{};
        col.mask = LVCF_WIDTH | LVCF_TEXT;
        col.cx = c.width;
        col.pszText = const_cast<wchar_t*>(c.title);
        SendMessageW(list, LVM_INSERTCOLUMNW, i++, reinterpret_cast<LPARAM>(&col));
    }
}

void make_controls()
{
    make_button(ui_ctl_connect, L"Connect");
    make_button(ui_ctl_unbind, L"Unbind");
    make_button(ui_ctl_settings, L"");
    make_static(ui_ctl_wallet_caption, L"Wallet", ui_font_label);
    make_static(ui_ctl_handle, L"not connected", ui_font_value);
    make_static(ui_ctl_balance_caption, L"Balance", ui_font_label);
    make_static(ui_ctl_balance, L"-", ui_font_value);
    make_button(ui_ctl_copy, L"");
    make_button(ui_ctl_header_refresh, L"");
    make_button(ui_ctl_buy_tile, L"Buy");
    make_button(ui_ctl_list_tile, L"List");
    make_button(ui_ctl_complete_tile, L"Complete");
    make_button(ui_ctl_current_tile, L"Current");
    make_button(ui_ctl_history_tile, L"History");
    make_button(ui_ctl_cancel_tile, L"Cancel");
    make_button(ui_ctl_report_tile, L"Report");
    make_search_box();
    const wchar_t* kinds[] = {L"All items", L"Tokens", L"Pictures"};
    // Each combo starts with its first entry selected; the seller combo holds only "All sellers"
    // until it is filled from the book.
    ui_create_filter_combo(ui_ctl_kind, 0, kinds, 3);
    const wchar_t* sellers[] = {L"All sellers"};
    ui_create_filter_combo(ui_ctl_seller, 0, sellers, 1);
    const wchar_t* states[] = {L"Status: Active", L"Status: All", L"Status: Expired", L"Status: Cancelled"};
    ui_create_filter_combo(ui_ctl_status_filter, 0, states, 4);
    make_button(ui_ctl_refresh, L"Refresh");
    make_button(ui_ctl_help, L" Help & Guide");
    make_list();
    make_static(ui_ctl_count, L"0 listings", ui_font_tiny);
    // The details edit is created but hidden again by ui_layout_main each time it runs.
    HWND details = make_child(L"EDIT", L"Select a listing.", ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 0,
                              ui_ctl_details, ui_font_small);
    if (details) SetWindowTheme(details, L"", L"");
    make_static(ui_ctl_status, L"Connect Kelvo, Refresh the book, then List or Buy.", ui_font_label,
                SS_CENTER | SS_CENTERIMAGE);
    // SS_NOTIFY makes the label send STN_CLICKED, which on_command turns into version_clicked.
    make_static(ui_ctl_version, L"", ui_font_small, SS_RIGHT | SS_CENTERIMAGE | SS_NOTIFY);
    make_button(ui_ctl_close, L"Close");
}

LRESULT on_create(HWND hwnd)
{
    // The handle is stored first, because make_child uses ui_main.hwnd as the parent; brushes and
    // fonts come before the controls, which are handed ui_font_* when created.
    ui_main.hwnd = hwnd;
    ui_kit.main_window = hwnd;
    ui_kit.is_connected = ui_wallet_connected;
    ui_make_theme_brushes();
    ui_create_fonts();
    ui_apply_dark_title(hwnd);
    make_controls();
    HWND list = ui_main_control(ui_ctl_listings);
    if (list) SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(ui_font_body), TRUE);
    ui_apply_list_colors(list);
    ui_layout_main();
    // The created event goes out last, once every control exists and is placed.
    ui_dispatch(UiShellEventKind::created);
    return 0;
}

LRESULT on_destroy()
{
    // Timers are killed first, so no timer event reaches ui_dispatch while the fonts, brushes and
    // images are being freed.
    for (UINT_PTR t : {ui_timer_busy, ui_timer_status, ui_timer_awaited, ui_timer_alert, ui_timer_reload})
        KillTimer(ui_main.hwnd, t);
    ui_delete_fonts();
    if (ui_main.banner) DeleteObject(ui_main.banner);
    ui_main.banner = nullptr;
    ui_delete_theme_brushes();
    // The list shares this image list and does not free it, so it is destroyed here; handles are
    // nulled after they are freed.
    if (ui_main.images) ImageList_Destroy(ui_main.images);
    ui_main.images = nullptr;
    // Posting the quit message ends the thread's message loop once the window is gone.
    PostQuitMessage(0);
    return 0;
}

void on_command(int id, int code)
{
    // Buttons act on any notification code; the search box acts only on EN_CHANGE and the combos
    // only on CBN_SELCHANGE, so opening or closing a dropdown changes nothing.
    switch (id) {
    case ui_ctl_connect: ui_dispatch(UiShellEventKind::connect_pressed); break;
    case ui_ctl_unbind: ui_dispatch(UiShellEventKind::unbind_pressed); break;
    case ui_ctl_refresh: ui_dispatch(UiShellEventKind::refresh_pressed); break;
    case ui_ctl_list_tile: ui_open_list(); break;
    case ui_ctl_buy_tile: ui_open_buy(); break;
    case ui_ctl_cancel_tile: ui_on_cancel(); break;
    case ui_ctl_complete_tile: ui_open_complete(); break;
    case ui_ctl_header_refresh: ui_dispatch(UiShellEventKind::header_refresh_pressed); break;
    case ui_ctl_copy: ui_dispatch(UiShellEventKind::copy_pressed); break;
    case ui_ctl_search:
        if (code == EN_CHANGE) ui_dispatch(UiShellEventKind::filters_changed);
        break;
    case ui_ctl_kind:
    case ui_ctl_seller:
    case ui_ctl_status_filter:
        if (code == CBN_SELCHANGE) ui_dispatch(UiShellEventKind::filters_changed);
        break;
    case ui_ctl_settings: ui_open_settings(); break;
    // WM_CLOSE falls through to the default handling, which destroys the window and so reaches
    // on_destroy.
    case ui_ctl_close: SendMessageW(ui_main.hwnd, WM_CLOSE, 0, 0); break;
    case ui_ctl_help: ui_open_help(); break;
    case ui_ctl_report_tile: ui_open_report(); break;
    case ui_ctl_history_tile: ui_open_history(); break;
    case ui_ctl_current_tile: ui_open_mine(); break;
    case ui_ctl_version:
        if (code == STN_CLICKED) ui_dispatch(UiShellEventKind::version_clicked);
        break;
    default: break;
    }
}

LRESULT on_notify(HWND hwnd, NMHDR* hdr, WPARAM wp, LPARAM lp)
{
    HWND list = ui_main_control(ui_ctl_listings);
    if (!hdr || !list) return DefWindowProcW(hwnd, WM_NOTIFY, wp, lp);
    // The header is a separate child window, so its custom draw is matched by its own handle
    // before the list's messages are tested.
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    if (hdr->hwndFrom == header && hdr->code == NM_CUSTOMDRAW)
        return ui_header_custom_draw(reinterpret_cast<NMCUSTOMDRAW*>(hdr));
    if (hdr->hwndFrom == list && hdr->code == NM_CUSTOMDRAW)
        return ui_list_custom_draw(reinterpret_cast<NMLVCUSTOMDRAW*>(hdr));
    if (hdr->hwndFrom == list && hdr->code == LVN_GETDISPINFOW) {
        ui_list_item_info(reinterpret_cast<NMLVDISPINFOW*>(hdr));
        return 0;
    }
    // Single-item changes and owner-data range changes both lead here; the event is dispatched
    // only when the selected txid differs from the shell's, so the repeated notifications of one
    // click cause a single dispatch.
    if (hdr->hwndFrom == list && (hdr->code == LVN_ITEMCHANGED || hdr->code == LVN_ODSTATECHANGED)) {
        UiShellEvent ev;
        ev.kind = UiShellEventKind::selection_changed;
        ev.text = ui_list_selected_txid();
        if (ev.text != ui_main.shell.selected_txid) ui_dispatch(std::move(ev));
        return 0;
    }
    if (hdr->hwndFrom == list && hdr->code == NM_DBLCLK) {
        ui_dispatch(UiShellEventKind::row_double_clicked);
        return 0;
    }
    return DefWindowProcW(hwnd, WM_NOTIFY, wp, lp);
}

LRESULT on_set_cursor(HWND hwnd, WPARAM wp, LPARAM lp)
{
    // The hand cursor shows only over the version label and only while an update is available;
    // returning TRUE keeps the default from resetting it.
    if (LOWORD(lp) == HTCLIENT && reinterpret_cast<HWND>(wp) == ui_main_control(ui_ctl_version) &&
        ui_main.shell.update_available) {
        SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));  // IDC_HAND
        return TRUE;
    }
    return DefWindowProcW(hwnd, WM_SETCURSOR, wp, lp);
}

}  // namespace

HWND ui_main_control(int id)
{
    // Null until on_create has stored the handle, and whenever no control has that id.
    return ui_main.hwnd ? GetDlgItem(ui_main.hwnd, id) : nullptr;
}

HWND ui_create_filter_combo(int id, int x, const wchar_t* const* strings, int count)
{
    // The 200-pixel height is the open dropdown's height; x places it only at first, until
    // ui_layout_main moves it.
    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, x, 0,
                                 150, 200, ui_main.hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (!combo) return nullptr;
    if (ui_font_small) SendMessageW(combo, WM_SETFONT, reinterpret_cast<WPARAM>(ui_font_small), TRUE);
    SetWindowTheme(combo, L"", L"");
    for (int i = 0; i < count; ++i) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(strings[i]));
    // Selecting entry 0 makes the combo show its first string rather than an empty box.
    SendMessageW(combo, CB_SETCURSEL, 0, 0);
    return combo;
}

void ui_layout_main()
{
    if (!ui_main.hwnd) return;
    RECT client{};
    GetClientRect(ui_main.hwnd, &client);
    const UiMainLayout layout = ui_layout_main_rects(client.right, client.bottom);
    // The computed layout is kept in ui_kit so other code can read the same rectangles; controls
    // not in layout.controls keep their position.
    ui_kit.layout = layout;
    for (const UiPlacedControl& c : layout.controls) {
        HWND w = ui_main_control(c.id);
        if (!w) continue;
        MoveWindow(w, c.rect.left, c.rect.top, c.rect.right - c.rect.left, c.rect.bottom - c.rect.top, TRUE);
    }
    // The help button is raised to the top of the siblings after every move, so it stays above any
    // control it overlaps.
    if (HWND help = ui_main_control(ui_ctl_help))
        SetWindowPos(help, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (HWND details = ui_main_control(ui_ctl_details)) ShowWindow(details, SW_HIDE);
    // The whole window is invalidated with erasing, so WM_ERASEBKGND repaints the band, banner and
    // panels at the new size.
    InvalidateRect(ui_main.hwnd, nullptr, TRUE);
}

LRESULT CALLBACK ui_main_wnd_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_CREATE: return on_create(hwnd);
    case WM_DESTROY: return on_destroy();
    case WM_SIZE: ui_layout_main(); return 0;
    // Returning 1 tells Windows the background is already painted.
    case WM_ERASEBKGND: ui_paint_main_background(reinterpret_cast<HDC>(wp)); return 1;
    case WM_SETCURSOR: return on_set_cursor(hwnd, wp, lp);
    case WM_GETMINMAXINFO: {
        auto* mm = reinterpret_cast<MINMAXINFO*>(lp);
        // Dragging the frame cannot make the window smaller than ui_main_min_width by
        // ui_main_min_height.
        mm->ptMinTrackSize.x = ui_main_min_width;
        mm->ptMinTrackSize.y = ui_main_min_height;
        return 0;
    }
    case WM_DRAWITEM: ui_draw_owner_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return TRUE;
    case WM_NOTIFY: return on_notify(hwnd, reinterpret_cast<NMHDR*>(lp), wp, lp);
    case WM_COMMAND: on_command(LOWORD(wp), HIWORD(wp)); return 0;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: return ui_main_ctl_color(msg, reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
    case WM_TIMER: {
        UiShellEvent ev;
        ev.kind = UiShellEventKind::timer;
        // The timer id goes with the event, so the shell can tell the busy, status, awaited, alert
        // and reload timers apart.
        ev.timer_id = static_cast<int>(wp);
        ui_dispatch(std::move(ev));
        return 0;
    }
    default: break;
    }
    // Messages not handled above are offered to the worker handlers before the default procedure.
    if (ui_on_worker_message(msg, wp, lp)) return 0;
    return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND ui_create_main_window(HINSTANCE instance, HICON large_icon, HICON small_icon)
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ui_main_wnd_proc;
    wc.hInstance = instance;
    wc.hIcon = large_icon;
    wc.hIconSm = small_icon;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = ui_main_class;
    // The result of RegisterClassExW is not checked; if the class is missing, CreateWindowExW
    // returns null, which the caller receives.
    RegisterClassExW(&wc);
    return CreateWindowExW(0, ui_main_class, ui_main_title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                           ui_main_width, ui_main_height, nullptr, nullptr, instance, nullptr);
}
