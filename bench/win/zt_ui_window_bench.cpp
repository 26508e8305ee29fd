// Starts the main program (its benchmark build) on a data folder and the sandbox's endpoints,
// and measures from outside: process start to its main window, how long the window thread
// takes to answer a probe (SendMessageTimeoutW with WM_NULL every 20 ms) during start-up, the
// first load, a refresh with the busy animation and the reload ticks, and how long the
// program takes to end after WM_CLOSE. Takes screenshots of the screen as BMP files.
//
// zt_ui_window_bench PROGRAM DATA_DIR ENDPOINTS BENCH_OUT SHOT_DIR SECONDS [second]
// "second" also starts a second instance after the first settled and reports its exit code.
#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace {

LARGE_INTEGER freq;
FILE* report = nullptr;  // BENCH_OUT.txt: the same lines as standard output

// One line of the report, to standard output and the report file (a program started inside
// a Wine desktop may have no console).
void say(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    char line[2048];
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, stdout);
    std::fflush(stdout);
    if (report) {
        std::fputs(line, report);
        std::fflush(report);
    }
}

std::string narrow(const std::wstring& w)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.c_str(), -1, &s[0], n, nullptr, nullptr);
    s.resize(static_cast<size_t>(n > 0 ? n - 1 : 0));
    return s;
}

double now_ms()
{
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return 1000.0 * static_cast<double>(t.QuadPart) / static_cast<double>(freq.QuadPart);
}

// This process's environment with the given variables replaced, as a CreateProcessW block.
std::vector<wchar_t> environment(const std::vector<std::pair<std::wstring, std::wstring>>& set)
{
    std::vector<wchar_t> block;
    wchar_t* env = GetEnvironmentStringsW();
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
        std::wstring entry = p;
        bool replaced = false;
        for (const auto& kv : set)
            if (_wcsnicmp(entry.c_str(), (kv.first + L"=").c_str(), kv.first.size() + 1) == 0) replaced = true;
        if (!replaced) block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    }
    FreeEnvironmentStringsW(env);
    for (const auto& kv : set) {
        const std::wstring entry = kv.first + L"=" + kv.second;
        block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    }
    block.push_back(L'\0');
    return block;
}

bool start(const std::wstring& program, std::vector<wchar_t>& env, PROCESS_INFORMATION& pi)
{
    STARTUPINFOW si{};
    si.cb = sizeof si;
    std::wstring cmd = L"\"" + program + L"\"";
    return CreateProcessW(program.c_str(), &cmd[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, env.data(),
                          nullptr, &si, &pi) != 0;
}

// Writes the screen as a 24-bit BMP.
void screenshot(const std::wstring& path)
{
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, screen, 0, 0, SRCCOPY);
    GdiFlush();
    const DWORD stride = static_cast<DWORD>((w * 3 + 3) & ~3);
    BITMAPFILEHEADER fh{};
    fh.bfType = 0x4d42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + stride * static_cast<DWORD>(h);
    if (FILE* f = _wfopen(path.c_str(), L"wb")) {
        fwrite(&fh, sizeof fh, 1, f);
        fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f);
        fwrite(bits, stride, static_cast<size_t>(h), f);
        fclose(f);
    }
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
}

struct Probe {
    double worst = 0;
    long count = 0;
    long over_50 = 0;
};

// Probes the window for ms milliseconds.
void probe_for(HWND window, double ms, Probe& p)
{
    const double end = now_ms() + ms;
    while (now_ms() < end && IsWindow(window)) {
        DWORD_PTR result = 0;
        const double a = now_ms();
        SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
        const double took = now_ms() - a;
        p.worst = std::max(p.worst, took);
        ++p.count;
        if (took > 50) ++p.over_50;
        Sleep(20);
    }
}

std::string text_of(HWND window, int id)
{
    wchar_t buf[512] = {};
    GetWindowTextW(GetDlgItem(window, id), buf, 512);
    return narrow(buf);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 7) {
        std::fprintf(stderr, "usage: zt_ui_window_bench PROGRAM DATA_DIR ENDPOINTS BENCH_OUT SHOT_DIR SECONDS [second]\n");
        return 2;
    }
    QueryPerformanceFrequency(&freq);
    report = _wfopen((std::wstring(argv[4]) + L".txt").c_str(), L"w");
    const std::wstring program = argv[1], shots = argv[5];
    const double seconds = _wtof(argv[6]);
    const bool second = argc > 7 && std::wstring(argv[7]) == L"second";
    std::vector<wchar_t> env = environment(
        {{L"LOCALAPPDATA", argv[2]}, {L"ZT_LOOPBACK_ENDPOINTS", argv[3]}, {L"ZT_UI_BENCH_OUT", argv[4]}});
    PROCESS_INFORMATION pi{};
    const double t0 = now_ms();
    if (!start(program, env, pi)) {
        say("could not start the program (%lu)\n", GetLastError());
        return 1;
    }
    HWND window = nullptr;
    while (!window && now_ms() - t0 < 20000) {
        window = FindWindowW(L"OrvanetTovaniShell", nullptr);
        if (!window) Sleep(1);
    }
    if (!window) {
        say("no main window within 20 s\n");
        TerminateProcess(pi.hProcess, 9);
        return 1;
    }
    const double t_window = now_ms() - t0;
    RECT outer{};
    GetWindowRect(window, &outer);
    say("main window: %ld x %ld\n", outer.right - outer.left, outer.bottom - outer.top);
    Probe startup, settled, refresh;
    probe_for(window, 3000, startup);
    screenshot(shots + L"\\start.bmp");
    say("status after start: %s\nhandle: %s  balance: %s  connect: %s\n", text_of(window, 1013).c_str(),
        text_of(window, 1003).c_str(), text_of(window, 1004).c_str(), text_of(window, 1001).c_str());
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(1005, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 1005)));
    probe_for(window, 900, refresh);
    screenshot(shots + L"\\busy.bmp");
    say("refresh button while loading: %s; status: %s\n", text_of(window, 1005).c_str(),
        text_of(window, 1013).c_str());
    probe_for(window, 2000, refresh);
    if (second) {
        ShowWindow(window, SW_MINIMIZE);
        Sleep(500);
        PROCESS_INFORMATION pi2{};
        const double s0 = now_ms();
        if (start(program, env, pi2)) {
            WaitForSingleObject(pi2.hProcess, 5000);
            DWORD code = 99;
            GetExitCodeProcess(pi2.hProcess, &code);
            say("second start: exit %lu after %.0f ms; first restored: %s\n", code, now_ms() - s0,
                        IsIconic(window) ? "no" : "yes");
            CloseHandle(pi2.hProcess);
            CloseHandle(pi2.hThread);
        }
    }
    probe_for(window, seconds * 1000, settled);
    screenshot(shots + L"\\settled.bmp");
    const double c0 = now_ms();
    PostMessageW(window, WM_CLOSE, 0, 0);
    const DWORD waited = WaitForSingleObject(pi.hProcess, 10000);
    DWORD code = 99;
    GetExitCodeProcess(pi.hProcess, &code);
    say("start to main window: %.0f ms\n", t_window);
    say("probe worst: start-up %.1f ms (%ld probes, %ld over 50), refresh/busy %.1f ms (%ld, %ld), "
                "settled %.1f ms (%ld, %ld)\n",
                startup.worst, startup.count, startup.over_50, refresh.worst, refresh.count, refresh.over_50,
                settled.worst, settled.count, settled.over_50);
    say("close: %s, exit code %lu after %.0f ms\n", waited == WAIT_OBJECT_0 ? "ended" : "still running", code,
                now_ms() - c0);
    if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 9);
    return 0;
}
