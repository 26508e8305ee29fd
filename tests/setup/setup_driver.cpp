// Drives a setup window from outside, one command per run, for the installer's Wine tests:
//   wait CLASS SECONDS            a visible top-level window of the class appears
//   wait-gone CLASS SECONDS       no window of the class is left
//   title CLASS                   its title (UTF-8)
//   text CLASS ID                 a child's text (ID 0: the status label)
//   visible CLASS ID / enabled CLASS ID   1 or 0
//   click CLASS X Y               a left click at a client point
//   press CLASS ID                a click on a child button
//   enter CLASS ID                Enter typed into a child edit
//   settext CLASS ID TEXT         replaces a child's text
//   dialog TITLE SECONDS          a dialog box with the title appears; prints its texts
//   answer TITLE OK|CANCEL        answers a dialog box
//   close CLASS                   asks the window to close
//   press-close CLASS ID          a click on a child button, then at once a close request
//   shot CLASS FILE.bmp           the window's client area as a 24-bit BMP
//   lnk FILE.lnk                  a shortcut's target, arguments and working folder, one per line
#include <windows.h>
#include <objbase.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void print(const std::wstring& w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, w.c_str(), static_cast<int>(w.size()), &s[0], n, nullptr, nullptr);
    std::fwrite(s.data(), 1, s.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::wstring text_of(HWND w)
{
    wchar_t buf[2048] = {};
    SendMessageTimeoutW(w, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(buf), SMTO_ABORTIFHUNG, 5000, nullptr);
    return buf;
}

HWND find(const wchar_t* cls)
{
    return FindWindowW(cls, nullptr);
}

HWND child(HWND main, int id)
{
    if (id != 0) return GetDlgItem(main, id);
    return FindWindowExW(main, nullptr, L"Static", nullptr);
}

bool wait_for(const wchar_t* cls, double seconds, bool present)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < seconds * 1000; Sleep(100)) {
        HWND w = find(cls);
        if (present == (w && IsWindowVisible(w))) return true;
    }
    return false;
}

HWND find_dialog(const wchar_t* title, double seconds)
{
    for (DWORD start = GetTickCount(); GetTickCount() - start < seconds * 1000; Sleep(100)) {
        HWND w = FindWindowW(L"#32770", title);
        if (w && IsWindowVisible(w)) return w;
    }
    return nullptr;
}

BOOL CALLBACK print_child(HWND w, LPARAM)
{
    const std::wstring t = text_of(w);
    if (!t.empty()) print(t);
    return TRUE;
}

bool save_bmp(const wchar_t* path, HDC src, int x, int y, int w, int h)
{
    HDC mem = CreateCompatibleDC(src);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(src, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, bmp);
    BitBlt(mem, 0, 0, w, h, src, x, y, SRCCOPY);
    SelectObject(mem, old);
    const DWORD stride = ((w * 3 + 3) / 4) * 4;
    const DWORD image = stride * h;
    BITMAPFILEHEADER fh = {};
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof bi.bmiHeader;
    fh.bfSize = fh.bfOffBits + image;
    FILE* f = _wfopen(path, L"wb");
    bool ok = f != nullptr;
    if (f) {
        ok = std::fwrite(&fh, sizeof fh, 1, f) == 1 && std::fwrite(&bi.bmiHeader, sizeof bi.bmiHeader, 1, f) == 1 &&
             std::fwrite(bits, 1, image, f) == image;
        std::fclose(f);
    }
    DeleteObject(bmp);
    DeleteDC(mem);
    return ok;
}

bool shot(HWND w, const wchar_t* path)
{
    SetForegroundWindow(w);
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(700);
    RECT r;
    GetClientRect(w, &r);
    POINT origin = {0, 0};
    ClientToScreen(w, &origin);
    HDC screen = GetDC(nullptr);
    const bool ok = save_bmp(path, screen, origin.x, origin.y, r.right, r.bottom);
    ReleaseDC(nullptr, screen);
    return ok;
}

bool dump_link(const wchar_t* path)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* sl = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&sl)))) {
        return false;
    }
    IPersistFile* pf = nullptr;
    bool ok = SUCCEEDED(sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf))) &&
              SUCCEEDED(pf->Load(path, STGM_READ));
    if (ok) {
        wchar_t buf[1024] = {};
        sl->GetPath(buf, 1024, nullptr, SLGP_RAWPATH);
        print(buf);
        buf[0] = 0;
        sl->GetArguments(buf, 1024);
        print(buf);
        buf[0] = 0;
        sl->GetWorkingDirectory(buf, 1024);
        print(buf);
    }
    if (pf) pf->Release();
    sl->Release();
    return ok;
}

int run(const std::vector<std::wstring>& a)
{
    const std::wstring& cmd = a[0];
    auto num = [&](size_t i) { return i < a.size() ? _wtoi(a[i].c_str()) : 0; };
    if (cmd == L"lnk" && a.size() > 1) return dump_link(a[1].c_str()) ? 0 : 1;
    if (cmd == L"wait" && a.size() > 2) return wait_for(a[1].c_str(), _wtof(a[2].c_str()), true) ? 0 : 1;
    if (cmd == L"wait-gone" && a.size() > 2) return wait_for(a[1].c_str(), _wtof(a[2].c_str()), false) ? 0 : 1;
    if (cmd == L"dialog" && a.size() > 2) {
        HWND d = find_dialog(a[1].c_str(), _wtof(a[2].c_str()));
        if (!d) return 1;
        EnumChildWindows(d, print_child, 0);
        return 0;
    }
    if (cmd == L"answer" && a.size() > 2) {
        HWND d = find_dialog(a[1].c_str(), 5);
        if (!d) return 1;
        PostMessageW(d, WM_COMMAND, a[2] == L"OK" ? IDOK : IDCANCEL, 0);
        return 0;
    }
    if (a.size() < 2) return 2;
    HWND main = find(a[1].c_str());
    if (!main) return 1;
    if (cmd == L"title") {
        print(text_of(main));
        return 0;
    }
    if (cmd == L"close") return PostMessageW(main, WM_CLOSE, 0, 0) ? 0 : 1;
    if (cmd == L"click") {
        const LPARAM at = MAKELPARAM(num(2), num(3));
        PostMessageW(main, WM_LBUTTONDOWN, MK_LBUTTON, at);
        PostMessageW(main, WM_LBUTTONUP, 0, at);
        return 0;
    }
    if (cmd == L"shot" && a.size() > 2) return shot(main, a[2].c_str()) ? 0 : 1;
    HWND c = child(main, num(2));
    if (!c) return 1;
    if (cmd == L"text") print(text_of(c));
    else if (cmd == L"visible") print(IsWindowVisible(c) ? L"1" : L"0");
    else if (cmd == L"enabled") print(IsWindowEnabled(c) ? L"1" : L"0");
    else if (cmd == L"press") PostMessageW(c, BM_CLICK, 0, 0);
    else if (cmd == L"press-close") {
        PostMessageW(c, BM_CLICK, 0, 0);
        PostMessageW(main, WM_CLOSE, 0, 0);
    }
    else if (cmd == L"settext" && a.size() > 3) SendMessageW(c, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a[3].c_str()));
    else if (cmd == L"enter") {
        PostMessageW(c, WM_KEYDOWN, VK_RETURN, 1);
        PostMessageW(c, WM_CHAR, 13, 1);
        PostMessageW(c, WM_CHAR, 10, 1);
        PostMessageW(c, WM_KEYUP, VK_RETURN, 0xC0000001);
    } else return 2;
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) return 2;
    SetProcessDPIAware();
    return run(std::vector<std::wstring>(argv + 1, argv + argc));
}
