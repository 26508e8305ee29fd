// Kelvo.exe for the Windows connect tests: a tiny Win32 program that owns a window of Kelvo's
// class "OrvanetKelvoShell", watches %LOCALAPPDATA%\Orvanet\connect for a request and answers
// the first one, then exits.
//
// The scenario comes from the command line or, when there is none (started through the shell
// as the program starts Kelvo), from kelvo_scenario.txt beside the program:
//   approve ID [minimized]    answer {"ok": true, "wallet_id": ID}
//   deny [minimized]          answer {"ok": false}
// "minimized" starts the window minimised and answers only once something has restored it,
// which is what the program's raise does. When started with a standard output (a test's
// pipe) it writes "ready" once its window exists. It appends what it saw to
// %LOCALAPPDATA%\Orvanet\kelvo_standin.log: "started pid=N exe=PATH cwd=FOLDER", then
// "answered ID iconic=0|1 foreground=0|1". It gives up after 60 s.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

namespace {

const wchar_t* const WINDOW_CLASS = L"OrvanetKelvoShell";
const UINT_PTR SCAN_TIMER = 1;
const DWORD GIVE_UP_MS = 60000;

struct Scenario {
    bool approve = false;
    std::wstring wallet_id;
    bool minimized = false;
};

Scenario scenario;
std::wstring data_dir;
DWORD started_at = 0;

std::string utf8(const std::wstring& w)
{
    if (w.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

std::wstring widen(const std::string& s)
{
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

bool write_file(const std::wstring& path, const std::string& bytes, DWORD disposition)
{
    HANDLE h = CreateFileW(path.c_str(), disposition == OPEN_ALWAYS ? FILE_APPEND_DATA : GENERIC_WRITE, 0, nullptr,
                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD done = 0;
    BOOL ok = WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    CloseHandle(h);
    return ok && done == bytes.size();
}

void log_line(const std::string& line)
{
    write_file(data_dir + L"\\kelvo_standin.log", line + "\n", OPEN_ALWAYS);
}

std::string read_file(const std::wstring& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::string out;
    char buf[512];
    DWORD got = 0;
    while (ReadFile(h, buf, sizeof buf, &got, nullptr) && got > 0) out.append(buf, got);
    CloseHandle(h);
    return out;
}

std::wstring own_path()
{
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, &path[0], static_cast<DWORD>(path.size()));
    path.resize(n);
    return path;
}

std::wstring own_folder()
{
    const std::wstring path = own_path();
    return path.substr(0, path.find_last_of(L"\\/"));
}

std::vector<std::wstring> scenario_words()
{
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> words;
    for (int i = 1; argv && i < argc; ++i) words.push_back(argv[i]);
    if (argv) LocalFree(argv);
    if (!words.empty()) return words;
    const std::wstring text = widen(read_file(own_folder() + L"\\kelvo_scenario.txt"));
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && iswspace(text[i])) ++i;
        size_t j = i;
        while (j < text.size() && !iswspace(text[j])) ++j;
        if (j > i) words.push_back(text.substr(i, j - i));
        i = j;
    }
    return words;
}

void read_scenario()
{
    const std::vector<std::wstring> words = scenario_words();
    for (size_t i = 0; i < words.size(); ++i) {
        if (words[i] == L"approve") {
            scenario.approve = true;
            if (i + 1 < words.size()) scenario.wallet_id = words[++i];
        } else if (words[i] == L"minimized") {
            scenario.minimized = true;
        }
    }
}

// The first request in the connect folder, by its id; "" when there is none yet.
std::wstring first_request()
{
    WIN32_FIND_DATAW found;
    HANDLE h = FindFirstFileW((data_dir + L"\\connect\\*.req.json").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return {};
    FindClose(h);
    std::wstring name = found.cFileName;
    return name.substr(0, name.size() - wcslen(L".req.json"));
}

bool answer(HWND window)
{
    const std::wstring id = first_request();
    if (id.empty()) return false;
    const std::string reply = scenario.approve ? "{\"ok\": true, \"wallet_id\": \"" + utf8(scenario.wallet_id) + "\"}"
                                               : std::string("{\"ok\": false}");
    log_line("answered " + utf8(id) + " iconic=" + (IsIconic(window) ? "1" : "0") +
             " foreground=" + (GetForegroundWindow() == window ? "1" : "0"));
    // Written aside and moved in, so the reader never sees half of it.
    const std::wstring path = data_dir + L"\\connect\\" + id + L".rep.json";
    write_file(path + L".part", reply, CREATE_ALWAYS);
    MoveFileExW((path + L".part").c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
    return true;
}

LRESULT CALLBACK window_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_TIMER && wp == SCAN_TIMER) {
        if (GetTickCount() - started_at > GIVE_UP_MS) {
            log_line("gave up");
            PostQuitMessage(2);
        } else if (!(scenario.minimized && IsIconic(window)) && answer(window)) {
            PostQuitMessage(0);
        }
        return 0;
    }
    if (msg == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, msg, wp, lp);
}

void say_ready()
{
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) return;
    DWORD done = 0;
    WriteFile(out, "ready\n", 6, &done, nullptr);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    started_at = GetTickCount();
    std::wstring appdata(32768, L'\0');
    appdata.resize(GetEnvironmentVariableW(L"LOCALAPPDATA", &appdata[0], static_cast<DWORD>(appdata.size())));
    data_dir = appdata + L"\\Orvanet";
    read_scenario();
    std::wstring cwd(32768, L'\0');
    cwd.resize(GetCurrentDirectoryW(static_cast<DWORD>(cwd.size()), &cwd[0]));
    log_line("started pid=" + std::to_string(GetCurrentProcessId()) + " exe=" + utf8(own_path()) + " cwd=" + utf8(cwd));

    WNDCLASSW wc = {};
    wc.lpfnWndProc = window_proc;
    wc.hInstance = instance;
    wc.lpszClassName = WINDOW_CLASS;
    if (!RegisterClassW(&wc)) return 3;
    HWND window = CreateWindowW(WINDOW_CLASS, L"Kelvo (test stand-in)", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                CW_USEDEFAULT, 320, 200, nullptr, nullptr, instance, nullptr);
    if (!window) return 4;
    ShowWindow(window, scenario.minimized ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL);
    SetTimer(window, SCAN_TIMER, 20, nullptr);
    say_ready();

    MSG msg;
    int code = 0;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (msg.message == WM_QUIT) code = static_cast<int>(msg.wParam);
    DestroyWindow(window);
    return code;
}
