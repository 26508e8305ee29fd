// ZelmarTovani.exe: prepares the process, creates the main window, runs the one message
// loop and ends the process.
#include "base/hooks.h"
#include "ui/image_decode.h"
#include "ui/main_window.h"
#include "ui/model/theme.h"
#include "ui/model/worker_queue.h"
#include "ui/start.h"
#include "wallet/registry.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <objidl.h>
#include <gdiplus.h>

#include <curl/curl.h>

#include <string>

#ifdef ZT_UI_BENCH
#include "bench_probe.h"
#endif

namespace {

HICON load_icon(HINSTANCE instance, int size, HICON fallback)
{
    HANDLE icon = LoadImageW(instance, MAKEINTRESOURCEW(101), IMAGE_ICON, size, size, 0);
    return icon ? static_cast<HICON>(icon) : fallback;
}

bool post_to_main(unsigned message, uintptr_t wparam, intptr_t lparam)
{
    HWND main = ui_main.hwnd;
    return main && PostMessageW(main, message, wparam, lparam);
}

int run_loop()
{
    MSG msg{};
    BOOL got;
    while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0) {
        if (ui_offer_to_modeless(&msg)) continue;
#ifdef ZT_UI_BENCH
        ui_bench_dispatch(msg);
#else
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
#endif
    }
    return got == 0 ? static_cast<int>(msg.wParam) : 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    ui_set_working_folder();
    if (ui_raise_running_instance()) return 0;
    ov_kelvo_register_app(ui_exe_folder_ansi(), "Tovani");
    ui_load_theme();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Gdiplus::GdiplusStartupInput gdiplus_input;
    ULONG_PTR gdiplus_token = 0;
    Gdiplus::GdiplusStartup(&gdiplus_token, &gdiplus_input, nullptr);
    curl_global_init(CURL_GLOBAL_ALL);
    ui_queue_set_poster(post_to_main);
    ov_kelvo_set_status_hook(ui_on_library_status);
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_STANDARD_CLASSES | ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&icc);
    ui_main.banner = ui_load_banner(instance);
    HICON large = load_icon(instance, 32, nullptr);
    if (!large) large = LoadIconW(instance, MAKEINTRESOURCEW(101));
    if (!large) large = LoadIconW(nullptr, MAKEINTRESOURCEW(32512));  // IDI_APPLICATION
    HICON small_icon = load_icon(instance, 16, large);
#ifdef ZT_UI_BENCH
    ui_bench_start();
#endif
    HWND main = ui_create_main_window(instance, large, small_icon);
    if (!main) return 1;
    ShowWindow(main, show);
#ifdef ZT_UI_BENCH
    ui_bench_shown();
#endif
    const int code = run_loop();
#ifdef ZT_UI_BENCH
    ui_bench_write();
#endif
    // A worker left running may hold a libcurl handle, a GDI+ object or a lock of the C
    // runtime: tearing those down under it could crash or hang the exit, so end at once.
    if (ui_workers_running() > 0) TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    curl_global_cleanup();
    if (gdiplus_token) Gdiplus::GdiplusShutdown(gdiplus_token);
    CoUninitialize();
    return code;
}
