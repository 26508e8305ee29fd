// A small window for the driver's own test: it shows what the driver reads (a status text, a
// combo, a list view with columns) and opens the Note and Settings windows from buttons, so
// the driver's commands and the secondary windows can be tried in the Wine desktop without
// the whole program. Posted WM_APP + n sets the status to "app n WPARAM"; the close box ends
// it with exit code 0.
#include "ui/buttons.h"
#include "ui/kit_paint.h"
#include "ui/model/theme.h"
#include "ui/note_window.h"
#include "ui/settings_window.h"
#include "ui/theme_win.h"

#include <objidl.h>  // PROPID, which WIN32_LEAN_AND_MEAN leaves out
#include <gdiplus.h>

#include <commctrl.h>

#include <cstdlib>
#include <string>

namespace {

// The driver finds controls by these numbers through GetDlgItem.
constexpr int id_status = 1013, id_note = 1050, id_confirm = 1051, id_settings = 1011, id_list = 1007,
              id_combo = 1023;

// The buffer starts zeroed, so a missing variable, or one too long for 1024 characters, gives an
// empty string.
std::wstring env(const wchar_t* name)
{
    wchar_t buf[1024] = {};
    GetEnvironmentVariableW(name, buf, 1024);
    return buf;
}

void set_status(HWND w, const std::wstring& text)
{
    SetWindowTextW(GetDlgItem(w, id_status), text.c_str());
}

void add_list(HWND w)
{
    // A report-style list view with three columns and two rows, for the driver's columns and rows
    // commands.
    HWND list = CreateWindowExW(WS_EX_CLIENTEDGE, WC_LISTVIEWW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 20, 120,
                                640, 200, w, reinterpret_cast<HMENU>(id_list), GetModuleHandleW(nullptr), nullptr);
    const wchar_t* titles[] = {L"Item", L"Price", L"Seller"};
    for (int c = 0; c < 3; ++c) {
        LVCOLUMNW col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = 200;
        col.pszText = const_cast<wchar_t*>(titles[c]);
        SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
    }
    const wchar_t* cells[2][3] = {{L"Sally's picture", L"0.0005", L"sally"}, {L"SLY x300", L"0.0003", L"bruno"}};
    for (int r = 0; r < 2; ++r) {
        LVITEMW item{};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = const_cast<wchar_t*>(cells[r][0]);
        // LVM_INSERTITEMW sets only the first cell. The other cells are filled through
        // LVM_SETITEMTEXTW with iSubItem set.
        SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
        for (int c = 1; c < 3; ++c) {
            item.iSubItem = c;
            item.pszText = const_cast<wchar_t*>(cells[r][c]);
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
        }
    }
    ui_apply_list_colors(list);
}

void on_create(HWND w)
{
    HINSTANCE inst = GetModuleHandleW(nullptr);
    // The status opens with LOCALAPPDATA so a test can read which data folder this process sees.
    HWND status = CreateWindowExW(0, L"STATIC", (L"data " + env(L"LOCALAPPDATA")).c_str(), WS_CHILD | WS_VISIBLE, 20,
                                  20, 640, 24, w, reinterpret_cast<HMENU>(id_status), inst, nullptr);
    SendMessageW(status, WM_SETFONT, reinterpret_cast<WPARAM>(ui_font_small), TRUE);
    HWND combo = CreateWindowExW(0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 20, 60, 200, 200, w,
                                 reinterpret_cast<HMENU>(id_combo), inst, nullptr);
    for (const wchar_t* t : {L"All", L"Pictures", L"Tokens"}) {
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    }
    // Index 1 is preselected so a combo read shows a selection other than 0.
    SendMessageW(combo, CB_SETCURSEL, 1, 0);
    ui_create_owner_button(w, L"Note", id_note, 240, 60, 100, 34);
    ui_create_owner_button(w, L"Ask", id_confirm, 350, 60, 100, 34);
    ui_create_owner_button(w, L"", id_settings, 460, 60, 36, 34);
    add_list(w);
}

void on_command(HWND w, int id)
{
    if (id == id_note) {
        ui_show_note(L"Zelmar Tovani", L"success: the listing is posted.",
                     {"4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b"});
    } else if (id == id_confirm) {
        // The trailing true asks for a yes/no note. The answer goes into the status, where the
        // driver can read it.
        const bool yes = ui_show_note(L"Cancel", L"Cancel this listing?", {}, true);
        set_status(w, yes ? L"confirmed" : L"not confirmed");
    } else if (id == id_settings) {
        ui_open_settings();
    }
}

LRESULT CALLBACK host_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
{
    // For example, posting WM_APP + 3 with wParam 7 sets the status to "app 3 7".
    if (msg >= WM_APP && msg <= WM_APP + 16) {
        set_status(w, L"app " + std::to_wstring(msg - WM_APP) + L" " + std::to_wstring(wp));
        return 0;
    }
    switch (msg) {
    case WM_CREATE: on_create(w); return 0;
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(w, &r);
        // The brush is made and freed on each erase. Returning 1 tells Windows the background is
        // done.
        HBRUSH b = CreateSolidBrush(ui_pal(ui_slot_window));
        FillRect(reinterpret_cast<HDC>(wp), &r, b);
        DeleteObject(b);
        return 1;
    }
    case WM_CTLCOLORSTATIC:
        SetTextColor(reinterpret_cast<HDC>(wp), ui_pal(ui_slot_text));
        SetBkColor(reinterpret_cast<HDC>(wp), ui_pal(ui_slot_window));
        // A shared theme brush, so it is not deleted here.
        return reinterpret_cast<LRESULT>(ui_brush_window);
    case WM_DRAWITEM: ui_draw_owner_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lp)); return 1;
    case WM_COMMAND: on_command(w, LOWORD(wp)); return 0;
    // WM_QUIT carries 0, which becomes the exit code through m.wParam.
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(w, msg, wp, lp);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE inst, HINSTANCE, PWSTR, int)
{
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_LISTVIEW_CLASSES};
    // List-view classes must be registered before add_list creates one.
    InitCommonControlsEx(&icc);
    ULONG_PTR token = 0;
    Gdiplus::GdiplusStartupInput input;
    Gdiplus::GdiplusStartup(&token, &input, nullptr);
    ui_load_theme();
    ui_make_theme_brushes();
    // The theme, brushes and fonts must exist before CreateWindowExW, because WM_CREATE uses
    // ui_font_small.
    ui_create_fonts();
    WNDCLASSW wc{};
    wc.lpfnWndProc = host_proc;
    wc.hInstance = inst;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    wc.lpszClassName = L"ZtDriverHost";
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, wc.lpszClassName, L"Driver host", WS_OVERLAPPEDWINDOW, 40, 40, 700, 400, nullptr,
                             nullptr, inst, nullptr);
    ui_kit.main_window = w;
    ShowWindow(w, SW_SHOW);
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        // Read on every pass because these windows open and close between messages. A message
        // handled as a dialog message skips translate and dispatch.
        HWND settings = ui_settings_window(), note = ui_note_window();
        if (settings && IsDialogMessageW(settings, &m)) continue;
        if (note && IsDialogMessageW(note, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
    ui_kit.main_window = nullptr;
    // Cleanup runs after the loop, in the reverse order of setup.
    ui_delete_fonts();
    ui_delete_theme_brushes();
    Gdiplus::GdiplusShutdown(token);
    return static_cast<int>(m.wParam);
}
