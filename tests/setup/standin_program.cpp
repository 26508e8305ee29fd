// A stand-in for the main program in the installer's tests: one window of the main program's
// class that stays until it is closed. Built with ZT_STANDIN_LIBS it calls into libcurl and
// libcrypto, so it starts only where those DLLs can be found.
#ifdef ZT_STANDIN_LIBS
#include <winsock2.h>
#endif
#include <windows.h>

#ifdef ZT_STANDIN_LIBS
#include <curl/curl.h>
#include <openssl/crypto.h>
#endif

namespace {

LRESULT CALLBACK standin_proc(HWND window, UINT message, WPARAM wp, LPARAM lp)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wp, lp);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
#ifdef ZT_STANDIN_LIBS
    // Touch both libraries so that the loader must resolve them.
    if (!curl_version() || !OpenSSL_version(OPENSSL_VERSION)) return 2;
#endif
    WNDCLASSW wc = {};
    wc.lpfnWndProc = standin_proc;
    wc.hInstance = instance;
    wc.lpszClassName = L"OrvanetTovaniShell";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"Zelmar Tovani", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr,
                                  nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, show);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
