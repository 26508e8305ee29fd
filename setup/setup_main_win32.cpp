// The setup program's entry point and its window: a silent run straight from the command
// line, or one fixed-size window whose main button installs or removes.
#include "setup_win32.h"

#include <commctrl.h>
#include <objbase.h>
#include <shobjidl.h>

namespace {

const wchar_t* const kClassName = L"OVTovaniSetupWnd";
// The style has no sizing frame or maximize box, so the user cannot resize the window.
// setup_adjust_rect receives this same style, so the outer size it returns fits the layout's
// client area exactly.
const DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// DLLs are searched for in System32 only: the setup runs from download folders.
void restrict_dll_search()
{
    using SetDirs = BOOL(WINAPI*)(DWORD);
    // SetDefaultDllDirectories is looked up at run time; where kernel32 lacks it, set is null and
    // the search order is left unchanged.
    auto set = reinterpret_cast<SetDirs>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
    if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void set_per_monitor_awareness()
{
    using SetContext = BOOL(WINAPI*)(HANDLE);
    // This is looked up at run time like the DLL search call. Where user32 lacks it, the process's
    // DPI awareness is left as it was.
    auto set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext")));
    if (set) set(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)));  // per-monitor v2
}

// setup_layout(nullptr) sizes the layout from g_setup_dpi alone, so callers set g_setup_dpi to dpi
// before calling this. Only the caption and borders added by setup_adjust_rect use the dpi
// argument.
SIZE outer_size(int dpi)
{
    const SetupLayout l = setup_layout(nullptr);
    RECT r = {0, 0, l.width, l.height};
    setup_adjust_rect(r, kStyle, dpi);
    return {r.right - r.left, r.bottom - r.top};
}

// Only the edit and the status label take a GDI font; the buttons are owner-drawn and everything
// else is painted. setup_create_fonts deletes the fonts these controls hold, so this must follow
// every call to it.
void give_body_font()
{
    for (HWND w : {g_setup.edit, g_setup.status_label}) {
        if (w) SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(setup_body_font()), TRUE);
    }
}

void apply_monitor_dpi(HWND window)
{
    // The flag is held for the whole step. It makes setup_layout keep the g_setup_dpi set here
    // instead of rereading the DPI from a window whose size is still changing.
    g_setup_dpi_changing = true;
    int dpi = setup_dpi_for_monitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    // A non-positive answer from the monitor query falls back to the window's own DPI.
    if (dpi <= 0) dpi = setup_window_dpi(window);
    g_setup_dpi = dpi;
    setup_create_fonts();
    give_body_font();
    const SIZE size = outer_size(dpi);
    // SWP_NOMOVE keeps the position that create_main_window centred; only the size follows the new
    // DPI.
    SetWindowPos(window, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    setup_place_controls(window, setup_layout(nullptr));
    g_setup_dpi_changing = false;
    // The erase flag is FALSE because WM_ERASEBKGND is swallowed and setup_paint fills the whole
    // client area itself.
    InvalidateRect(window, nullptr, FALSE);
}

void set_icons(HWND window)
{
    HINSTANCE self = GetModuleHandleW(nullptr);
    HANDLE big = LoadImageW(self, MAKEINTRESOURCEW(101), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                            GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR);
    HANDLE small = LoadImageW(self, MAKEINTRESOURCEW(101), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                              GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR);
    SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
}

// The control ID travels in the HMENU slot; GetDlgItem and the WM_COMMAND dispatch find the
// control by that ID.
HWND make_child(HWND parent, const wchar_t* cls, const wchar_t* text, DWORD style, int id, int x, int y, int w, int h)
{
    return CreateWindowExW(0, cls, text, WS_CHILD | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), GetModuleHandleW(nullptr), nullptr);
}

void on_create(HWND window)
{
    // This runs inside CreateWindowExW, before any child exists. setup_place_folder_edit needs
    // both g_setup.main and g_setup.edit set.
    g_setup.main = window;
    setup_set_dark_caption(window);
    set_icons(window);
    std::wstring folder = setup_start_folder();
    if (g_setup.remove_mode) {
        // In remove mode the installed folder replaces the start folder; the default folder is
        // used when the installed one comes back empty.
        folder = setup_installed_folder();
        if (folder.empty()) folder = setup_default_folder();
    }
    // setup_layout would reread the DPI from the window here. create_main_window holds
    // g_setup_dpi_changing around creation, though, so the layout keeps the cursor monitor's DPI
    // and a zero size.
    const SetupLayout l = setup_layout(window);
    // ES_MULTILINE is what lets EM_SETRECT shift the text down to centre it. setup_edit_proc
    // swallows Enter, so the text stays on one line.
    g_setup.edit = make_child(window, L"EDIT", folder.c_str(), WS_VISIBLE | ES_AUTOHSCROLL | ES_MULTILINE,
                              kSetupEditId, l.margin, l.box_y, l.box_width, l.box_height);
    HWND browse = make_child(window, L"BUTTON", L"BROWSE", WS_VISIBLE | BS_OWNERDRAW, kSetupBrowseId, l.browse_x,
                             l.box_y, l.browse_width, l.box_height);
    HWND main_button = make_child(window, L"BUTTON", g_setup.remove_mode ? L"UNINSTALL" : L"INSTALL",
                                  WS_VISIBLE | BS_OWNERDRAW, kSetupMainButtonId, l.button_x, l.button_y,
                                  l.button_width, l.button_height);
    // The status label has ID 0 and starts hidden, so GetDlgItem never finds it; it is reached
    // only through g_setup.status_label.
    g_setup.status_label = make_child(window, L"STATIC", L"", 0, 0, l.margin, l.status_y, l.width - 2 * l.margin,
                                      setup_scale(26, g_setup_dpi));
    ShowWindow(g_setup.status_label, SW_HIDE);
    give_body_font();
    for (HWND w : {g_setup.edit, browse, main_button}) setup_theme_off(w);
    setup_subclass_edit(g_setup.edit);
    // give_body_font sent WM_SETFONT before the subclass was in place. This call centres the text
    // explicitly for that font.
    setup_place_folder_edit();
    setup_subclass_button(browse);
    setup_subclass_button(main_button);
    // The regions are cut from each control's current size, so setup_place_controls cuts them
    // again after every move.
    setup_round_corners(browse);
    setup_round_corners(main_button);
    if (g_setup.remove_mode) {
        // Removal works only on the installed folder: the one shown is not to be changed.
        SendMessageW(g_setup.edit, EM_SETREADONLY, TRUE, 0);
        EnableWindow(browse, FALSE);
    }
}

// COM comes from wWinMain's apartment-threaded CoInitializeEx. If the picker cannot be created, is
// cancelled, or yields no file-system path, the edit keeps its text.
void on_browse(HWND window)
{
    IFileDialog* dialog = nullptr;
    if (FAILED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                reinterpret_cast<void**>(&dialog)))) {
        return;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
    dialog->SetTitle(L"Choose install folder");
    // Show returns S_OK only when a folder was chosen; a cancel comes back as an error HRESULT.
    if (dialog->Show(window) == S_OK) {
        IShellItem* item = nullptr;
        if (SUCCEEDED(dialog->GetResult(&item))) {
            wchar_t* path = nullptr;
            if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path)) && path) {
                SetWindowTextW(g_setup.edit, path);
                setup_place_folder_edit();
                // GetDisplayName allocates path with the COM task allocator, so it is freed with
                // CoTaskMemFree after the edit has copied it.
                CoTaskMemFree(path);
            }
            item->Release();
        }
    }
    dialog->Release();
}

void on_main_button(HWND window)
{
    // A click that arrives while a run is in progress is ignored.
    if (g_setup.busy) return;
    // Once g_setup.done is set outside remove mode, the button reads CLOSE and clicking it closes
    // the window instead of installing again.
    if (g_setup.done && !g_setup.remove_mode) {
        DestroyWindow(window);
        return;
    }
    HWND button = GetDlgItem(window, kSetupMainButtonId);
    g_setup.busy = true;
    EnableWindow(button, FALSE);
    EnableWindow(g_setup.edit, FALSE);
    if (g_setup.remove_mode) {
        setup_uninstall(window);
    } else if (setup_install(window, setup_folder_from_edit())) {
        SetWindowTextW(button, L"CLOSE");
    }
    if (g_setup.window_gone) return;  // closed mid-install: nothing of it is left to update
    // Only the button is enabled again; the edit stays disabled after a run.
    EnableWindow(button, TRUE);
    g_setup.busy = false;
    InvalidateRect(window, nullptr, FALSE);
}

void on_click(HWND window, int x, int y)
{
    int link = 0;
    // The footer links are tested first and work in both modes; g_links[0] is the product page and
    // g_links[1] the wallet page.
    if (setup_link_at(x, y, link)) {
        ShellExecuteW(window, L"open", link == 0 ? kSetupProductPage : kSetupWalletPage, nullptr, nullptr,
                      SW_SHOWNORMAL);
        return;
    }
    if (g_setup.remove_mode) return;
    const SetupLayout l = setup_layout(window);
    if (x < l.margin || x > l.margin + setup_scale(520, g_setup_dpi) || y < l.checks_y) return;
    // The rows are check_step apart from checks_y, in the order paint_checks draws them. For
    // example, with checks_y 300 and check_step 36, y 340 gives row 40 / 36 = 1, which toggles
    // start_menu.
    const int row = (y - l.checks_y) / l.check_step;
    bool* flags[3] = {&g_setup.desktop, &g_setup.start_menu, &g_setup.open_when_finished};
    if (row > 2) return;
    *flags[row] = !*flags[row];
    InvalidateRect(window, nullptr, FALSE);
}

bool on_set_cursor(HWND window)
{
    POINT p;
    GetCursorPos(&p);
    ScreenToClient(window, &p);
    // Disabled and hidden children are skipped, so the disabled BROWSE in remove mode gives no
    // hand cursor here.
    HWND child = ChildWindowFromPointEx(window, p, CWP_SKIPDISABLED | CWP_SKIPINVISIBLE);
    const int id = child && child != window ? GetDlgCtrlID(child) : 0;
    int link = 0;
    if (id == kSetupBrowseId || id == kSetupMainButtonId || setup_link_at(p.x, p.y, link)) {
        SetCursor(LoadCursorW(nullptr, IDC_HAND));
        return true;
    }
    // Returning false lets DefWindowProcW set the class cursor, the arrow.
    return false;
}

LRESULT on_color(WPARAM wp, LPARAM lp)
{
    HDC dc = reinterpret_cast<HDC>(wp);
    HWND control = reinterpret_cast<HWND>(lp);
    // The edit gets the panel brush with matching text and background colours, so it blends into
    // the box that paint_folder_box draws. Every other control gets the window background.
    if (control == g_setup.edit) {
        SetTextColor(dc, RGB(0xE2, 0xEC, 0xEC));
        SetBkColor(dc, RGB(0x0A, 0x0E, 0x16));
        return reinterpret_cast<LRESULT>(g_setup_panel);
    }
    SetTextColor(dc, RGB(0x78, 0x94, 0x9C));
    SetBkColor(dc, RGB(0x06, 0x08, 0x0E));
    return reinterpret_cast<LRESULT>(g_setup_background);
}

void on_dpi_changed(HWND window, WPARAM wp, LPARAM lp)
{
    g_setup_dpi_changing = true;
    // HIWORD of wp carries the new vertical DPI.
    g_setup_dpi = HIWORD(wp);
    setup_create_fonts();
    give_body_font();
    const SIZE size = outer_size(g_setup_dpi);
    const RECT* suggested = reinterpret_cast<const RECT*>(lp);
    // The position comes from the system's suggested rectangle, but the size comes from the
    // window's own layout at the new DPI.
    SetWindowPos(window, nullptr, suggested->left, suggested->top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    setup_place_controls(window, setup_layout(nullptr));
    g_setup_dpi_changing = false;
    InvalidateRect(window, nullptr, FALSE);
}

LRESULT CALLBACK setup_wnd_proc(HWND window, UINT message, WPARAM wp, LPARAM lp)
{
    switch (message) {
    case WM_CREATE:
        on_create(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_SIZE:
        setup_place_controls(window, setup_layout(window));
        return 0;
    case WM_PAINT:
        setup_paint(window);
        return 0;
    case WM_ERASEBKGND:
        // setup_paint fills the whole client area itself, so the erase is reported as done without
        // drawing anything.
        return 1;
    case WM_DRAWITEM:
        // Only the main button is drawn as primary; BROWSE gets the secondary look.
        setup_draw_button(reinterpret_cast<const DRAWITEMSTRUCT*>(lp), wp == kSetupMainButtonId);
        return 1;
    case WM_SETCURSOR:
        // Only hits in the client area can get the hand; every other hit goes to DefWindowProcW.
        if (LOWORD(lp) == HTCLIENT && on_set_cursor(window)) return 1;
        break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return on_color(wp, lp);
    case WM_COMMAND:
        // Only the control ID is checked, not the notification code.
        if (LOWORD(wp) == kSetupBrowseId) on_browse(window);
        if (LOWORD(wp) == kSetupMainButtonId) on_main_button(window);
        return 0;
    case WM_LBUTTONDOWN:
        // The casts to short keep the coordinates signed, so negative values are not read as large
        // positive ones.
        on_click(window, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
        return 0;
    case WM_DPICHANGED:
        on_dpi_changed(window, wp, lp);
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wp, lp);
}

// The exit code is 0 only when g_setup.done is set after the run, and 1 otherwise. A null window
// is passed to the setup functions because no window exists.
int run_silent(const SetupSwitches& switches)
{
    if (switches.remove) {
        setup_uninstall(nullptr);
        return g_setup.done ? 0 : 1;
    }
    std::wstring folder = setup_start_folder();
    if (!switches.folder.empty()) folder = switches.folder;
    // The finish option is cleared before a silent install; a folder given on the command line
    // overrides the start folder.
    g_setup.open_when_finished = false;
    setup_install(nullptr, folder);
    return g_setup.done ? 0 : 1;
}

// The window takes the DPI of the monitor under the cursor and is centred on that monitor's work
// area. For example, a 1920-pixel work area from 0 and a 700-pixel window give x = (1920 − 700) /
// 2 = 610.
HWND create_main_window(HINSTANCE instance, int show)
{
    POINT cursor = {};
    GetCursorPos(&cursor);
    HMONITOR monitor = MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST);
    g_setup_dpi = setup_dpi_for_monitor(monitor);
    setup_create_fonts();
    WNDCLASSW wc = {};
    wc.lpfnWndProc = setup_wnd_proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(101));
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // The class background is g_setup_background, so run_windowed must create that brush before
    // this runs.
    wc.hbrBackground = g_setup_background;
    wc.lpszClassName = kClassName;
    RegisterClassW(&wc);
    const SIZE size = outer_size(g_setup_dpi);
    // If the monitor info cannot be read, the system picks the position.
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT;
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    if (GetMonitorInfoW(monitor, &mi)) {
        x = mi.rcWork.left + (mi.rcWork.right - mi.rcWork.left - size.cx) / 2;
        y = mi.rcWork.top + (mi.rcWork.bottom - mi.rcWork.top - size.cy) / 2;
    }
    const std::wstring title =
        std::wstring(kSetupProduct) + (g_setup.remove_mode ? L" \u2014 Remove" : L" Setup");
    // The flag is held through creation so that the layout reads during WM_CREATE and WM_SIZE use
    // the g_setup_dpi set above.
    g_setup_dpi_changing = true;
    HWND window = CreateWindowExW(0, kClassName, title.c_str(), kStyle, x, y, size.cx, size.cy, nullptr, nullptr,
                                  instance, nullptr);
    g_setup_dpi_changing = false;
    if (!window) return nullptr;
    ShowWindow(window, show);
    // After the window is shown, its actual monitor may differ from the cursor's;
    // apply_monitor_dpi resizes the window to that monitor's DPI.
    apply_monitor_dpi(window);
    UpdateWindow(window);
    return window;
}

// The exit code is 0 whenever the message loop ran to its end, whatever the install did, and 1
// when no window was made. The drawing resources are released in both cases.
int run_windowed(HINSTANCE instance, int show)
{
    g_setup_background = CreateSolidBrush(RGB(0x06, 0x08, 0x0E));
    g_setup_panel = CreateSolidBrush(RGB(0x0A, 0x0E, 0x16));
    // Without a window there is nothing to wait for: end at once, as a failure.
    int code = 1;
    if (create_main_window(instance, show)) {
        MSG msg;
        // GetMessageW returns 0 for WM_QUIT and -1 on error, and both end the loop. WM_DESTROY
        // posts the quit message.
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        code = 0;
    }
    setup_delete_drawing();
    return code;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR args, int show)
{
    // The DLL search is restricted before anything else can load a DLL, and DPI awareness is set
    // before any window exists.
    restrict_dll_search();
    set_per_monitor_awareness();
    // COM serves the folder picker and the logo's memory stream, and GDI+ is started before any
    // painting. Both are shut down after the chosen run has returned.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    setup_gdiplus_start();
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    // The system DPI is only the starting value; create_main_window replaces it with the DPI of
    // the monitor under the cursor.
    g_setup_dpi = setup_system_dpi();
    // A null argument string is treated as empty.
    const SetupSwitches switches = setup_parse_switches(args ? args : L"");
    g_setup.remove_mode = switches.remove;
    const int code = switches.silent ? run_silent(switches) : run_windowed(instance, show);
    setup_gdiplus_stop();
    CoUninitialize();
    return code;
}
