/*
 * Carries out start-up steps that touch the system. It makes the executable's folder current,
 * raises a main window that is already running, and gives that folder in the ANSI code page. It
 * also decodes the banner resource and routes keyboard messages to the modeless windows through
 * IsDialogMessageW.
 */
#include "ui/start.h"

#include "ui/image_decode.h"
#include "ui/main_window.h"
#include "ui/note_window.h"
#include "ui/settings_window.h"

#include <initializer_list>

HWND ui_modeless[ui_modeless_slots] = {};

namespace {

std::wstring module_path()
{
    wchar_t buf[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, buf, MAX_PATH);
    // Zero from GetModuleFileNameW means failure and yields an empty path, which callers treat as
    // unknown.
    return n ? std::wstring(buf, n) : std::wstring();
}

std::wstring parent_of(const std::wstring& path)
{
    const size_t cut = path.find_last_of(L"\\/");
    // Cuts at the last backslash or slash, so C:\App\x.exe gives C:\App; a path with neither comes
    // back whole.
    return cut == std::wstring::npos ? path : path.substr(0, cut);
}

}  // namespace

void ui_set_working_folder()
{
    const std::wstring path = module_path();
    if (!path.empty()) SetCurrentDirectoryW(parent_of(path).c_str());
}

bool ui_raise_running_instance()
{
    HWND running = FindWindowW(ui_main_class, nullptr);
    if (!running) return false;
    if (IsIconic(running)) ShowWindow(running, SW_RESTORE);
    SetForegroundWindow(running);
    return true;
}

std::string ui_exe_folder_ansi()
{
    const std::wstring path = module_path();
    if (path.empty()) return "";
    const std::wstring folder = parent_of(path);
    // The first call measures the converted length, and the second fills a buffer of exactly that
    // size.
    const int n = WideCharToMultiByte(CP_ACP, 0, folder.c_str(), static_cast<int>(folder.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, folder.c_str(), static_cast<int>(folder.size()), &out[0], n, nullptr, nullptr);
    return out;
}

HBITMAP ui_load_banner(HINSTANCE instance)
{
    HRSRC res = FindResourceW(instance, MAKEINTRESOURCEW(103), MAKEINTRESOURCEW(10));  // RT_RCDATA
    if (!res) return nullptr;
    HGLOBAL block = LoadResource(instance, res);
    const void* data = block ? LockResource(block) : nullptr;
    const DWORD size = SizeofResource(instance, res);
    if (!data || size <= 7) return nullptr;
    return decode_png(static_cast<const uint8_t*>(data), size);
}

bool ui_offer_to_modeless(MSG* msg)
{
    // Settings and Note are tried before the registered slots, and the first window that consumes
    // the message ends the search.
    for (HWND w : {ui_settings_window(), ui_note_window()})
        if (w && IsDialogMessageW(w, msg)) return true;
    for (HWND w : ui_modeless)
        if (w && IsWindow(w) && IsDialogMessageW(w, msg)) return true;
    return false;
}
