// System libraries the setup loads at run time, from System32 only: it is started from
// download folders, where a planted DLL of the same name must never be picked up. Functions
// newer systems offer (per-monitor DPI, DWM caption colours) are looked up by name and
// skipped when absent.
#include "setup_win32.h"

namespace {

// Laid out to match the startup input that GdiplusStartup reads: version 1, no debug callback, and
// GDI+ keeps its own background thread and external codecs.
struct GdiplusInput {
    UINT32 version = 1;
    void* debug_callback = nullptr;
    BOOL suppress_background_thread = FALSE;
    BOOL suppress_external_codecs = FALSE;
};

// The module handle is kept for the whole run and never freed. The token is nonzero only between a
// successful start and the next stop, which is what setup_gdiplus_ready reports.
HMODULE g_gdiplus = nullptr;
ULONG_PTR g_gdiplus_token = 0;

template <typename F>
F user32_proc(const char* name)
{
    // GetModuleHandleW finds user32 only if it is already loaded and does not load it. A null
    // result from either call makes the callers fall back.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), name)));
}

} // namespace

HMODULE setup_system_library(const wchar_t* name)
{
    // Restricts the search to System32, so the application folder and the current folder are never
    // tried.
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* setup_gdiplus_proc(const char* name)
{
    if (!g_gdiplus) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(g_gdiplus, name));
}

bool setup_gdiplus_start()
{
    g_gdiplus = setup_system_library(L"gdiplus.dll");
    using Startup = int(WINAPI*)(ULONG_PTR*, const GdiplusInput*, void*);
    auto startup = reinterpret_cast<Startup>(setup_gdiplus_proc("GdiplusStartup"));
    GdiplusInput input;
    if (!startup || startup(&g_gdiplus_token, &input, nullptr) != 0) {
        // Cleared so that a failed start leaves setup_gdiplus_ready false and makes
        // setup_gdiplus_stop a no-op.
        g_gdiplus_token = 0;
        return false;
    }
    return true;
}

void setup_gdiplus_stop()
{
    using Shutdown = void(WINAPI*)(ULONG_PTR);
    auto shutdown = reinterpret_cast<Shutdown>(setup_gdiplus_proc("GdiplusShutdown"));
    if (shutdown && g_gdiplus_token) shutdown(g_gdiplus_token);
    // Zeroed after shutdown so a second stop does nothing.
    g_gdiplus_token = 0;
}

bool setup_gdiplus_ready()
{
    return g_gdiplus_token != 0;
}

void setup_set_dark_caption(HWND window)
{
    // Loaded and freed on every call; when it is absent, the caption keeps its default look.
    HMODULE dwm = setup_system_library(L"dwmapi.dll");
    if (!dwm) return;
    using SetAttr = HRESULT(WINAPI*)(HWND, DWORD, LPCVOID, DWORD);
    auto set = reinterpret_cast<SetAttr>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmSetWindowAttribute")));
    if (set) {
        const BOOL dark = TRUE;
        const COLORREF caption = RGB(0x04, 0x08, 0x12);
        const COLORREF text = RGB(0xE2, 0xEC, 0xEC);
        const COLORREF border = 0xFFFFFF;
        set(window, 20, &dark, sizeof dark);         // DWMWA_USE_IMMERSIVE_DARK_MODE
        set(window, 35, &caption, sizeof caption);   // DWMWA_CAPTION_COLOR
        set(window, 36, &text, sizeof text);         // DWMWA_TEXT_COLOR
        set(window, 34, &border, sizeof border);     // DWMWA_BORDER_COLOR
    }
    FreeLibrary(dwm);
}

void setup_theme_off(HWND control)
{
    // Static, so it is loaded once on the first call and kept, and each later control reuses the
    // same handle.
    static HMODULE uxtheme = setup_system_library(L"uxtheme.dll");
    if (!uxtheme) return;
    using SetTheme = HRESULT(WINAPI*)(HWND, LPCWSTR, LPCWSTR);
    auto set = reinterpret_cast<SetTheme>(reinterpret_cast<void*>(GetProcAddress(uxtheme, "SetWindowTheme")));
    // Empty strings for both names switch the control's visual styles off.
    if (set) set(control, L"", L"");
}

int setup_system_dpi()
{
    using GetDpi = UINT(WINAPI*)();
    static GetDpi get = user32_proc<GetDpi>("GetDpiForSystem");
    // Looked up once; without GetDpiForSystem the result is the 96-DPI baseline.
    return get ? static_cast<int>(get()) : 96;
}

int setup_window_dpi(HWND window)
{
    using GetDpi = UINT(WINAPI*)(HWND);
    static GetDpi get = user32_proc<GetDpi>("GetDpiForWindow");
    if (get && window) {
        const UINT dpi = get(window);
        if (dpi > 0) return static_cast<int>(dpi);
    }
    return setup_system_dpi();
}

int setup_dpi_for_monitor(HMONITOR monitor)
{
    if (!monitor) return setup_system_dpi();
    HMODULE shcore = setup_system_library(L"shcore.dll");
    if (!shcore) return setup_system_dpi();
    // Starts at the system DPI, so a missing export, a failed call or a zero answer all return it.
    // The effective vertical DPI is the value used.
    int result = setup_system_dpi();
    using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    auto get = reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
    UINT x = 0, y = 0;
    if (get && SUCCEEDED(get(monitor, 0, &x, &y)) && y != 0) result = static_cast<int>(y);  // MDT_EFFECTIVE_DPI
    FreeLibrary(shcore);
    return result;
}

bool setup_adjust_rect(RECT& rect, DWORD style, int dpi)
{
    using Adjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static Adjust adjust = user32_proc<Adjust>("AdjustWindowRectExForDpi");
    if (adjust) return adjust(&rect, style, FALSE, 0, static_cast<UINT>(dpi)) != 0;
    // Without the per-DPI export, the frame is measured without the dpi argument.
    return AdjustWindowRectEx(&rect, style, FALSE, 0) != 0;
}
