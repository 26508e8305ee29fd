// Drives ZelmarTovani.exe (or any program) from outside for the Wine tests, one command per
// line on stdin, one answer line on stdout ("ok ..." or "error ..."). Windows are named by
// their class; controls by their id. The program it starts is watched until it ends.
//
//   env NAME VALUE               an environment variable for the next start (VALUE may hold blanks)
//   start EXE [ARGS...]          CreateProcessW with the environment so far; "ok PID"
//   wait-window CLASS SECONDS    a visible top-level window of the class exists
//   wait-gone CLASS SECONDS      no window of the class is left
//   title CLASS                  its title
//   text CLASS ID                a child's text (WM_GETTEXT)
//   wait-text CLASS ID SECONDS TEXT   until the child's text contains TEXT; "ok" and the text
//   combo CLASS ID               "ok SEL" then one line per item (CB_GETLBTEXT), ended by "."
//   columns CLASS ID             a list view's column titles, one per line, ended by "."
//   rows CLASS ID                a list view's rows, cells joined by TAB, one per line, ended by "."
//   images CLASS ID              "ok N", then each row's image index of a list view, one per line, ended by "."
//   selected CLASS ID            a list view's selected row, -1 for none
//   select-row CLASS ID INDEX    selects, focuses and shows a list view's row, -1 clears the selection
//                                (also as select-item and pick)
//   type CLASS ID TEXT           WM_CHAR sent to the child for each character of TEXT ("\b" a backspace)
//   rect CLASS [ID]              window: outer "x y w h" and client "w h"; child: its client-coordinate rect
//   enabled CLASS ID / visible CLASS ID / iconic CLASS   1 or 0
//   scroll CLASS                 the window's vertical scroll bar: "ok POS MIN MAX PAGE"
//   press CLASS ID               BM_CLICK posted to a child button
//   select CLASS ID INDEX        a combo's selection, with CBN_SELCHANGE to its parent
//   set-text CLASS ID TEXT       WM_SETTEXT to a child (an edit tells its parent EN_CHANGE); TEXT may hold
//                                blanks, \n for a line break (also as settext)
//   dblclick CLASS ID ROW        a double-click posted at the middle of a list view row's label
//                                (also as dblclick-item)
//   count CLASS                  how many top-level windows of the class exist
//   foreground                   the class of the foreground window
//   post CLASS MSG WPARAM LPARAM a posted message (numbers, decimal or 0x hex)
//   post-child CLASS ID MSG WPARAM LPARAM   a message posted to a child (it goes through the program's loop)
//   command CLASS ID             WM_COMMAND with BN_CLICKED for the id, posted (no control handle)
//   probe CLASS TIMEOUT_MS       SendMessageTimeoutW(WM_NULL); "ok MS" or "error hung"
//   probes CLASS SECONDS         WM_NULL probes every 20 ms for that long: "ok COUNT MAX_MS MEAN_MS HUNG"
//   minimize CLASS               ShowWindow(SW_MINIMIZE)
//   resize CLASS W H             SetWindowPos to an outer size (the window's minimum applies)
//   pixel CLASS X Y              a client pixel as #rrggbb
//   close CLASS                  WM_CLOSE posted
//   wait-exit SECONDS            "ok CODE" once the started program ended
//   style CLASS [ID]             the window's or child's GWL_STYLE as 0x hex
//   quit
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::map<std::wstring, std::wstring> extra_env;
PROCESS_INFORMATION child{};

std::wstring widen(const std::string& s)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

std::string narrow(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    return s;
}

// Control characters would break the one-line answers: CR, LF and TAB are shown escaped.
std::string escaped(const std::wstring& w)
{
    std::string out;
    for (char c : narrow(w)) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out;
}

void answer(const std::string& line)
{
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

HWND find(const std::string& cls)
{
    return FindWindowW(widen(cls).c_str(), nullptr);
}

std::wstring text_of(HWND w)
{
    wchar_t buf[8192] = {};
    DWORD_PTR r = 0;
    SendMessageTimeoutW(w, WM_GETTEXT, 8192, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, &r);
    return buf;
}

long long number(const std::string& s)
{
    return std::strtoll(s.c_str(), nullptr, 0);
}

bool until(double seconds, bool (*test)(void*), void* arg)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (test(arg)) return true;
        if (GetTickCount() - start > seconds * 1000) return false;
        Sleep(50);
    }
}

// Memory in the program's process for the list view's answers.
struct Remote {
    HANDLE process = nullptr;
    void* at = nullptr;
    explicit Remote(HWND w, size_t size)
    {
        DWORD pid = 0;
        GetWindowThreadProcessId(w, &pid);
        process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
        if (process) at = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~Remote()
    {
        if (at) VirtualFreeEx(process, at, 0, MEM_RELEASE);
        if (process) CloseHandle(process);
    }
    bool put(size_t offset, const void* data, size_t n)
    {
        return WriteProcessMemory(process, static_cast<char*>(at) + offset, data, n, nullptr);
    }
    bool get(size_t offset, void* data, size_t n)
    {
        return ReadProcessMemory(process, static_cast<char*>(at) + offset, data, n, nullptr);
    }
    char* addr(size_t offset) { return static_cast<char*>(at) + offset; }
};

constexpr size_t text_room = 1024;  // characters

std::wstring remote_item_text(HWND list, Remote& mem, int row, int column)
{
    LVITEMW item{};
    item.iSubItem = column;
    item.cchTextMax = static_cast<int>(text_room);
    item.pszText = reinterpret_cast<wchar_t*>(mem.addr(sizeof item));
    mem.put(0, &item, sizeof item);
    DWORD_PTR n = 0;
    SendMessageTimeoutW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(mem.at),
                        SMTO_ABORTIFHUNG, 5000, &n);
    std::wstring text(text_room, L'\0');
    mem.get(sizeof item, &text[0], text_room * sizeof(wchar_t));
    text.resize(wcsnlen(text.c_str(), text_room));
    return text;
}

std::wstring remote_column_title(HWND list, Remote& mem, int column, bool& ok)
{
    LVCOLUMNW col{};
    col.mask = LVCF_TEXT;
    col.cchTextMax = static_cast<int>(text_room);
    col.pszText = reinterpret_cast<wchar_t*>(mem.addr(sizeof col));
    mem.put(0, &col, sizeof col);
    std::wstring zero(text_room, L'\0');
    mem.put(sizeof col, zero.data(), text_room * sizeof(wchar_t));
    DWORD_PTR r = 0;
    SendMessageTimeoutW(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(mem.at),
                        SMTO_ABORTIFHUNG, 5000, &r);
    ok = r != 0;
    std::wstring text(text_room, L'\0');
    mem.get(sizeof col, &text[0], text_room * sizeof(wchar_t));
    text.resize(wcsnlen(text.c_str(), text_room));
    return text;
}

std::string cmd_dblclick(HWND list, int row)
{
    Remote mem(list, sizeof(RECT));
    if (!mem.at) return "error no memory in the program";
    RECT rc{LVIR_LABEL, 0, 0, 0};
    mem.put(0, &rc, sizeof rc);
    DWORD_PTR r = 0;
    SendMessageTimeoutW(list, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(mem.at),
                        SMTO_ABORTIFHUNG, 5000, &r);
    if (!r || !mem.get(0, &rc, sizeof rc)) return "error no row";
    const LPARAM at = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    const BOOL ok = PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at) && PostMessageW(list, WM_LBUTTONUP, 0, at);
    return ok ? "ok" : "error post";
}

BOOL CALLBACK count_class(HWND w, LPARAM arg)
{
    auto* c = reinterpret_cast<std::pair<std::wstring, int>*>(arg);
    wchar_t name[256] = {};
    GetClassNameW(w, name, 256);
    if (c->first == name) ++c->second;
    return TRUE;
}

std::string class_of(HWND w)
{
    wchar_t name[256] = {};
    if (w) GetClassNameW(w, name, 256);
    return narrow(name);
}

std::vector<wchar_t> environment_block()
{
    std::map<std::wstring, std::wstring> vars;
    wchar_t* env = GetEnvironmentStringsW();
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
        std::wstring entry = p;
        const size_t eq = entry.find(L'=', 1);
        if (eq != std::wstring::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    FreeEnvironmentStringsW(env);
    for (const auto& kv : extra_env) vars[kv.first] = kv.second;
    std::vector<wchar_t> block;
    for (const auto& kv : vars) {
        const std::wstring entry = kv.first + L"=" + kv.second;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

std::string start(const std::string& rest)
{
    std::vector<wchar_t> env = environment_block();
    std::wstring line = widen(rest);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    if (child.hProcess) CloseHandle(child.hProcess);
    child = PROCESS_INFORMATION{};
    if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT, env.data(), nullptr,
                        &si, &child)) {
        return "error CreateProcessW " + std::to_string(GetLastError());
    }
    CloseHandle(child.hThread);
    return "ok " + std::to_string(child.dwProcessId);
}

struct WaitArg {
    std::string cls;
    bool present;
};

bool window_state(void* a)
{
    auto* w = static_cast<WaitArg*>(a);
    HWND h = find(w->cls);
    return w->present ? (h && IsWindowVisible(h)) : !h;
}

void list_lines(const std::vector<std::wstring>& lines, const std::string& head)
{
    answer(head);
    for (const std::wstring& l : lines) answer(escaped(l));
    answer(".");
}

void cmd_combo(HWND combo)
{
    std::vector<std::wstring> items;
    const LRESULT n = SendMessageW(combo, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        wchar_t buf[512] = {};
        if (SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) < 512) {
            SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buf));
        }
        items.push_back(buf);
    }
    list_lines(items, "ok " + std::to_string(SendMessageW(combo, CB_GETCURSEL, 0, 0)));
}

void cmd_columns(HWND list)
{
    Remote mem(list, sizeof(LVCOLUMNW) + text_room * sizeof(wchar_t));
    if (!mem.at) return answer("error no memory in the program");
    std::vector<std::wstring> titles;
    for (int c = 0; c < 64; ++c) {
        bool ok = false;
        std::wstring t = remote_column_title(list, mem, c, ok);
        if (!ok) break;
        titles.push_back(t);
    }
    list_lines(titles, "ok " + std::to_string(titles.size()));
}

void cmd_rows(HWND list)
{
    Remote mem(list, sizeof(LVITEMW) + text_room * sizeof(wchar_t));
    if (!mem.at) return answer("error no memory in the program");
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    const int columns = header ? static_cast<int>(SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    std::vector<std::wstring> lines;
    for (int r = 0; r < rows; ++r) {
        std::wstring line;
        for (int c = 0; c < columns; ++c) {
            std::wstring cell = remote_item_text(list, mem, r, c);
            for (wchar_t& ch : cell) {
                if (ch == L'\t') ch = L' ';
            }
            line += (c ? L"\t" : L"") + cell;
        }
        lines.push_back(line);
    }
    answer("ok " + std::to_string(rows));
    for (const std::wstring& l : lines) answer(narrow(l));
    answer(".");
}

void cmd_images(HWND list)
{
    Remote mem(list, sizeof(LVITEMW));
    if (!mem.at) return answer("error no memory in the program");
    const int rows = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    answer("ok " + std::to_string(rows));
    for (int r = 0; r < rows; ++r) {
        LVITEMW item{};
        item.mask = LVIF_IMAGE;
        item.iItem = r;
        mem.put(0, &item, sizeof item);
        DWORD_PTR ok = 0;
        SendMessageTimeoutW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(mem.at), SMTO_ABORTIFHUNG, 5000, &ok);
        mem.get(0, &item, sizeof item);
        answer(std::to_string(item.iImage));
    }
    answer(".");
}

std::string cmd_select_row(HWND list, int row)
{
    Remote mem(list, sizeof(LVITEMW));
    if (!mem.at) return "error no memory in the program";
    LVITEMW item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = row < 0 ? 0 : LVIS_SELECTED | LVIS_FOCUSED;
    mem.put(0, &item, sizeof item);
    DWORD_PTR ok = 0;
    SendMessageTimeoutW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(mem.at),
                        SMTO_ABORTIFHUNG, 5000, &ok);
    if (!ok) return "error LVM_SETITEMSTATE";
    if (row >= 0) {
        SendMessageTimeoutW(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE, SMTO_ABORTIFHUNG, 5000, &ok);
    }
    return "ok";
}

std::string cmd_type(HWND control, const std::wstring& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t ch = text[i];
        if (ch == L'\\' && i + 1 < text.size() && text[i + 1] == L'b') {
            ch = L'\b';
            ++i;
        }
        DWORD_PTR r = 0;
        if (!SendMessageTimeoutW(control, WM_CHAR, ch, 1, SMTO_ABORTIFHUNG, 5000, &r)) return "error hung";
    }
    return "ok";
}

std::string cmd_style(HWND w)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "ok 0x%08lx", static_cast<unsigned long>(GetWindowLongPtrW(w, GWL_STYLE)));
    return buf;
}

std::string cmd_rect(HWND w, const std::vector<std::string>& a)
{
    RECT r{};
    if (a.size() > 2) {
        HWND c = GetDlgItem(w, static_cast<int>(number(a[2])));
        if (!c) return "error no control";
        GetWindowRect(c, &r);
        MapWindowPoints(nullptr, w, reinterpret_cast<POINT*>(&r), 2);
        return "ok " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
               " " + std::to_string(r.bottom - r.top);
    }
    GetWindowRect(w, &r);
    RECT c{};
    GetClientRect(w, &c);
    POINT origin = {0, 0};
    ClientToScreen(w, &origin);
    return "ok " + std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right - r.left) +
           " " + std::to_string(r.bottom - r.top) + " " + std::to_string(c.right) + " " + std::to_string(c.bottom) +
           " " + std::to_string(origin.x) + " " + std::to_string(origin.y);
}

std::string cmd_probe(HWND w, long long timeout)
{
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    DWORD_PTR r = 0;
    const LRESULT ok = SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(timeout), &r);
    QueryPerformanceCounter(&t1);
    if (!ok) return "error hung";
    const double ms = 1000.0 * static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(f.QuadPart);
    char buf[64];
    std::snprintf(buf, sizeof buf, "ok %.2f", ms);
    return buf;
}

// How long the window's thread takes to answer, sampled while something else goes on.
std::string cmd_probes(HWND w, double seconds)
{
    LARGE_INTEGER f, start, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&start);
    auto ms = [&](const LARGE_INTEGER& a, const LARGE_INTEGER& b) {
        return 1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart);
    };
    int count = 0, hung = 0;
    double worst = 0, total = 0;
    for (;;) {
        QueryPerformanceCounter(&t0);
        if (ms(start, t0) > seconds * 1000) break;
        DWORD_PTR r = 0;
        const LRESULT ok = SendMessageTimeoutW(w, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &r);
        QueryPerformanceCounter(&t1);
        const double took = ms(t0, t1);
        if (!ok) ++hung;
        ++count;
        total += took;
        if (took > worst) worst = took;
        Sleep(20);
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "ok %d %.2f %.2f %d", count, worst, count ? total / count : 0.0, hung);
    return buf;
}

std::string cmd_pixel(HWND w, int x, int y)
{
    HDC dc = GetDC(w);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(w, dc);
    char buf[32];
    std::snprintf(buf, sizeof buf, "ok #%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
    return buf;
}

std::string cmd_wait_exit(double seconds)
{
    if (!child.hProcess) return "error nothing started";
    if (WaitForSingleObject(child.hProcess, static_cast<DWORD>(seconds * 1000)) != WAIT_OBJECT_0) {
        return "error timeout";
    }
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    return "ok " + std::to_string(code);
}

struct TextWait {
    HWND control;
    std::wstring want;
    std::wstring seen;
};

bool text_contains(void* a)
{
    auto* t = static_cast<TextWait*>(a);
    t->seen = text_of(t->control);
    return t->seen.find(t->want) != std::wstring::npos;
}

// The rest of the line after the first n words.
std::string tail_after(const std::string& line, size_t n)
{
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        at = line.find_first_not_of(' ', at);
        at = line.find(' ', at);
        if (at == std::string::npos) return "";
    }
    return line.substr(at + 1);
}

void run(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> a;
    for (std::string w; in >> w;) a.push_back(w);
    if (a.empty()) return answer("error empty");
    const std::string& c = a[0];
    if (c == "env" && a.size() >= 2) {
        extra_env[widen(a[1])] = widen(tail_after(line, 2));
        return answer("ok");
    }
    if (c == "start") return answer(start(tail_after(line, 1)));
    if (c == "wait-exit" && a.size() == 2) return answer(cmd_wait_exit(std::atof(a[1].c_str())));
    if (c == "quit") return answer("ok");
    if (c == "foreground") return answer("ok " + class_of(GetForegroundWindow()));
    if (a.size() < 2) return answer("error arguments");
    if (c == "wait-window" || c == "wait-gone") {
        WaitArg w{a[1], c == "wait-window"};
        return answer(until(a.size() > 2 ? std::atof(a[2].c_str()) : 10, window_state, &w) ? "ok" : "error timeout");
    }
    if (c == "count") {
        std::pair<std::wstring, int> counted{widen(a[1]), 0};
        EnumWindows(count_class, reinterpret_cast<LPARAM>(&counted));
        return answer("ok " + std::to_string(counted.second));
    }
    HWND w = find(a[1]);
    if (!w) return answer("error no window " + a[1]);
    HWND ctl = a.size() > 2 ? GetDlgItem(w, static_cast<int>(number(a[2]))) : nullptr;
    if (c == "title") return answer("ok " + escaped(text_of(w)));
    if (c == "rect") return answer(cmd_rect(w, a));
    if (c == "scroll") {
        SCROLLINFO si{sizeof si, SIF_POS | SIF_RANGE | SIF_PAGE, 0, 0, 0, 0, 0};
        if (!GetScrollInfo(w, SB_VERT, &si)) return answer("error no scroll bar");
        return answer("ok " + std::to_string(si.nPos) + " " + std::to_string(si.nMin) + " " +
                      std::to_string(si.nMax) + " " + std::to_string(si.nPage));
    }
    if (c == "iconic") return answer(std::string("ok ") + (IsIconic(w) ? "1" : "0"));
    if (c == "probe" && a.size() == 3) return answer(cmd_probe(w, number(a[2])));
    if (c == "probes" && a.size() == 3) return answer(cmd_probes(w, std::atof(a[2].c_str())));
    if (c == "close") return answer(PostMessageW(w, WM_CLOSE, 0, 0) ? "ok" : "error post");
    if (c == "minimize") {
        ShowWindow(w, SW_MINIMIZE);
        return answer("ok");
    }
    if (c == "resize" && a.size() == 4) {
        const BOOL ok = SetWindowPos(w, nullptr, 0, 0, static_cast<int>(number(a[2])), static_cast<int>(number(a[3])),
                                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return answer(ok ? "ok" : "error SetWindowPos");
    }
    if (c == "pixel" && a.size() == 4) {
        return answer(cmd_pixel(w, static_cast<int>(number(a[2])), static_cast<int>(number(a[3]))));
    }
    if (c == "post" && a.size() == 5) {
        const BOOL ok = PostMessageW(w, static_cast<UINT>(number(a[2])), static_cast<WPARAM>(number(a[3])),
                                     static_cast<LPARAM>(number(a[4])));
        return answer(ok ? "ok" : "error post");
    }
    if (c == "command" && a.size() == 3) {
        return answer(PostMessageW(w, WM_COMMAND, MAKEWPARAM(number(a[2]), BN_CLICKED), 0) ? "ok" : "error post");
    }
    if (c == "style" && (a.size() == 2 || ctl)) return answer(cmd_style(a.size() > 2 ? ctl : w));
    if (!ctl) return answer("error no control");
    if (c == "text") return answer("ok " + escaped(text_of(ctl)));
    if (c == "enabled") return answer(std::string("ok ") + (IsWindowEnabled(ctl) ? "1" : "0"));
    if (c == "visible") return answer(std::string("ok ") + (IsWindowVisible(ctl) ? "1" : "0"));
    if (c == "press") return answer(PostMessageW(ctl, BM_CLICK, 0, 0) ? "ok" : "error post");
    if (c == "combo") return cmd_combo(ctl);
    if (c == "columns") return cmd_columns(ctl);
    if (c == "rows") return cmd_rows(ctl);
    if (c == "images") return cmd_images(ctl);
    if (c == "post-child" && a.size() == 6) {
        const BOOL ok = PostMessageW(ctl, static_cast<UINT>(number(a[3])), static_cast<WPARAM>(number(a[4])),
                                     static_cast<LPARAM>(number(a[5])));
        return answer(ok ? "ok" : "error post");
    }
    if (c == "selected") {
        const LRESULT item = SendMessageW(ctl, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
        return answer("ok " + std::to_string(item));
    }
    if ((c == "select-row" || c == "select-item" || c == "pick") && a.size() == 4) {
        return answer(cmd_select_row(ctl, static_cast<int>(number(a[3]))));
    }
    if (c == "type" && a.size() >= 4) return answer(cmd_type(ctl, widen(tail_after(line, 3))));
    if (c == "select" && a.size() == 4) {
        SendMessageW(ctl, CB_SETCURSEL, static_cast<WPARAM>(number(a[3])), 0);
        const WPARAM wp = MAKEWPARAM(GetDlgCtrlID(ctl), CBN_SELCHANGE);
        return answer(PostMessageW(w, WM_COMMAND, wp, reinterpret_cast<LPARAM>(ctl)) ? "ok" : "error post");
    }
    if ((c == "dblclick" || c == "dblclick-item") && a.size() == 4) {
        return answer(cmd_dblclick(ctl, static_cast<int>(number(a[3]))));
    }
    if ((c == "set-text" || c == "settext") && a.size() >= 3) {
        std::wstring text = widen(tail_after(line, 3));
        for (size_t at = text.find(L"\\n"); at != std::wstring::npos; at = text.find(L"\\n", at + 2))
            text.replace(at, 2, L"\r\n");
        DWORD_PTR r = 0;
        SendMessageTimeoutW(ctl, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 5000, &r);
        return answer(r ? "ok" : "error WM_SETTEXT");
    }
    if (c == "wait-text" && a.size() >= 5) {
        TextWait t{ctl, widen(tail_after(line, 4)), L""};
        const bool ok = until(std::atof(a[3].c_str()), text_contains, &t);
        return answer((ok ? "ok " : "error timeout ") + escaped(t.seen));
    }
    answer("error unknown command " + c);
}

}  // namespace

int main()
{
    char buf[8192];
    while (std::fgets(buf, sizeof buf, stdin)) {
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        run(line);
        if (line == "quit") break;
    }
    if (child.hProcess) CloseHandle(child.hProcess);
    return 0;
}
