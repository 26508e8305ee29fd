// Install and removal: the carried files, the setup copy, the shortcuts and the per-user
// Uninstall entry. Every step runs on the one thread; with no window nothing is shown.
#include "setup_win32.h"

#include <shlobj.h>
#include <shobjidl.h>

#include <vector>

// Shared run state: window handles, chosen options, progress in percent, the status text, and the
// done and window_gone flags that the install and removal steps read and set.
SetupState g_setup;

namespace {

// Appended to each step's status text.
const wchar_t* const kEllipsis = L"\u2026";

// Returns an empty string when SHGetFolderPathW fails; setup_default_folder checks for that case.
std::wstring shell_folder(int csidl)
{
    wchar_t buf[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, 0, buf))) return {};
    return buf;
}

// A folder that already exists counts as success, so an install into an existing folder goes on.
bool create_folder(const std::wstring& folder)
{
    const int r = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    return r == ERROR_SUCCESS || r == ERROR_FILE_EXISTS || r == ERROR_ALREADY_EXISTS;
}

// Cuts at the last slash or backslash: a\b.dll gives a, and a bare name with neither gives an
// empty string.
std::wstring parent_of(const std::wstring& path)
{
    const size_t cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

// A directory with that name does not count as a file.
bool file_exists(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

// Used only to mark an access-denied open as a read-only target in the error text.
bool is_read_only(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

// Lets the window repaint between files. False once the window is gone (closed from its
// caption during the install): the quit message goes back on the queue for the main loop.
bool dispatch_waiting_messages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            g_setup.window_gone = true;
            break;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    // Also catches a main window that was destroyed without a WM_QUIT passing through this loop.
    if (g_setup.main && !IsWindow(g_setup.main)) g_setup.window_gone = true;
    return !g_setup.window_gone;
}

bool extract_resource(unsigned id, const std::wstring& target, const std::wstring& name, std::wstring* error)
{
    HMODULE self = GetModuleHandleW(nullptr);
    HRSRC res = FindResourceW(self, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
    const DWORD size = res ? SizeofResource(self, res) : 0;
    HGLOBAL loaded = res ? LoadResource(self, res) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    // A missing or zero-length resource is reported through setup_error_text with code 0.
    if (!bytes || size == 0) {
        if (error) *error = setup_error_text(name, 0, true, false);
        return false;
    }
    // CREATE_ALWAYS replaces any existing file at target, and no sharing is allowed while it is
    // written.
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        if (error) *error = setup_error_text(name, code, false, code == ERROR_ACCESS_DENIED && is_read_only(target));
        return false;
    }
    DWORD written = 0;
    // A short write counts as failure even when WriteFile returns true. GetLastError may then give
    // 0, so ERROR_WRITE_FAULT is used instead, keeping a nonzero code in the error text.
    const bool ok = WriteFile(file, bytes, size, &written, nullptr) && written == size;
    DWORD code = ok ? 0 : GetLastError();
    if (!ok && code == 0) code = ERROR_WRITE_FAULT;
    // The handle is closed on every path once it is open; a failed write leaves whatever was
    // written at target.
    CloseHandle(file);
    if (!ok && error) *error = setup_error_text(name, code, false, false);
    return ok;
}

// CoCreateInstance needs COM initialised on this thread. The setter results are ignored; only the
// Save through IPersistFile decides the result.
bool create_shortcut(const std::wstring& link, const std::wstring& target, const std::wstring& folder,
                     const wchar_t* args)
{
    IShellLinkW* sl = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&sl)))) {
        return false;
    }
    sl->SetPath(target.c_str());
    sl->SetWorkingDirectory(folder.c_str());
    sl->SetIconLocation(target.c_str(), 0);
    sl->SetDescription(kSetupProduct);
    if (args && *args) sl->SetArguments(args);
    IPersistFile* pf = nullptr;
    bool saved = false;
    if (SUCCEEDED(sl->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&pf)))) {
        saved = SUCCEEDED(pf->Save(link.c_str(), TRUE));
        pf->Release();
    }
    sl->Release();
    return saved;
}

// Sums the sizes on disk of the carried files and the setup copy. Missing paths and directories
// are skipped, so the sum covers only what exists. setup_size_kb turns the byte total into the KB
// figure.
int64_t estimated_size_kb(const std::wstring& folder)
{
    std::vector<std::wstring> paths;
    for (int i = 0; i < kSetupFileCount; ++i) paths.push_back(setup_join(folder, setup_files()[i].name));
    paths.push_back(setup_copy_path(folder));
    uint64_t total = 0;
    for (const auto& p : paths) {
        WIN32_FILE_ATTRIBUTE_DATA a;
        if (!GetFileAttributesExW(p.c_str(), GetFileExInfoStandard, &a)) continue;
        if (a.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // Joins the high and low 32-bit size words into one 64-bit byte count.
        total += (static_cast<uint64_t>(a.nFileSizeHigh) << 32) + a.nFileSizeLow;
    }
    return setup_size_kb(total);
}

bool set_text(HKEY key, const wchar_t* name, const std::wstring& value)
{
    // The byte count includes the terminating null, which a REG_SZ value stores.
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) == ERROR_SUCCESS;
}

bool set_dword(HKEY key, const wchar_t* name, DWORD value)
{
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value) ==
           ERROR_SUCCESS;
}

bool write_uninstall_key(const std::wstring& folder)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, setup_uninstall_key().c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    bool ok = set_text(key, L"DisplayName", kSetupProduct);
    // The call is placed before && ok, so every value is still written after an earlier one fails,
    // while ok records any failure.
    ok = set_text(key, L"UninstallString", setup_uninstall_string(folder)) && ok;
    ok = set_text(key, L"InstallLocation", folder) && ok;
    ok = set_text(key, L"DisplayIcon", setup_program_path(folder)) && ok;
    ok = set_text(key, L"Publisher", kSetupPublisher) && ok;
    ok = set_text(key, L"DisplayVersion", kSetupVersion) && ok;
    ok = set_text(key, L"URLInfoAbout", kSetupProductPage) && ok;
    ok = set_text(key, L"HelpLink", kSetupProductPage) && ok;
    ok = set_dword(key, L"NoModify", 1) && ok;
    ok = set_dword(key, L"NoRepair", 1) && ok;
    // EstimatedSize is a DWORD, so only the low 32 bits of the KB count are kept.
    ok = set_dword(key, L"EstimatedSize", static_cast<DWORD>(estimated_size_kb(folder) & 0xFFFFFFFF)) && ok;
    RegCloseKey(key);
    return ok;
}

// When setup already runs from the copy in folder, copying is skipped and counts as success.
// Otherwise CopyFileW with FALSE overwrites an existing copy.
bool copy_self(const std::wstring& folder)
{
    const std::wstring own = setup_own_path();
    const std::wstring copy = setup_copy_path(folder);
    if (own.empty()) return false;
    if (setup_same_path(own, copy)) return true;
    return CopyFileW(own.c_str(), copy.c_str(), FALSE) != 0;
}

// False only when the file is still there afterwards.
bool remove_file(const std::wstring& path)
{
    // The read-only flag is cleared first, because DeleteFileW refuses read-only files.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(path.c_str())) return true;
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// Launches the command that setup_self_delete_command builds from the system folder, the setup
// path and the install folder. It runs hidden and is not waited on. If the system folder does not
// fit in MAX_PATH, or the command cannot be built, nothing is launched.
void schedule_self_delete(const std::wstring& setup_path, const std::wstring& folder)
{
    wchar_t sys[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(sys, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    std::wstring app, command;
    if (!setup_self_delete_command(sys, setup_path, folder, app, command)) return;
    // CreateProcessW may write into its command line, so it gets a writable, null-terminated copy.
    std::vector<wchar_t> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION pi = {};
    // The system folder as working folder: a start from the uninstall shortcut has F as its
    // working folder, and a command running inside F could not remove it.
    if (CreateProcessW(app.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, sys, &si, &pi)) {
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
}

// Shows text as the status and returns false, so a caller can return fail(...) in one step.
bool fail(const wchar_t* text)
{
    setup_set_status(text);
    return false;
}

bool write_files(const std::wstring& folder)
{
    for (int i = 0; i < kSetupFileCount; ++i) {
        const SetupFile& f = setup_files()[i];
        // Progress rises 20 per file before that file is written; the fourth file (i = 3) shows
        // 60. setup_install then sets 85.
        g_setup.progress = 20 * i;
        setup_set_status(std::wstring(L"Copying ") + f.name + kEllipsis);
        // A closed window stops the copying with false and sets no failure status.
        if (!dispatch_waiting_messages()) return false;
        const std::wstring target = setup_join(folder, f.name);
        // Creates subfolders that a file name may include. A failure here is not checked; the
        // extraction that follows reports it.
        create_folder(parent_of(target));
        std::wstring error;
        if (!extract_resource(f.resource_id, target, f.name, &error)) return fail(error.c_str());
    }
    return true;
}

bool write_shortcuts(const std::wstring& folder)
{
    const std::wstring program = setup_program_path(folder);
    if (g_setup.desktop) {
        setup_set_status(std::wstring(L"Desktop shortcut") + kEllipsis);
        const std::wstring link = shell_folder(CSIDL_DESKTOPDIRECTORY) + L"\\" + kSetupProduct + L".lnk";
        if (!create_shortcut(link, program, folder, nullptr)) return fail(L"Could not create a shortcut.");
    }
    // The Start menu gets two links: one to the program, and an uninstall link that runs the setup
    // copy with /uninstall.
    if (g_setup.start_menu) {
        setup_set_status(std::wstring(L"Start menu") + kEllipsis);
        const std::wstring s = setup_start_menu_folder();
        create_folder(s);
        if (!create_shortcut(s + L"\\" + kSetupProduct + L".lnk", program, folder, nullptr) ||
            !create_shortcut(s + L"\\Uninstall " + kSetupProduct + L".lnk", setup_copy_path(folder), folder,
                             L"/uninstall")) {
            return fail(L"Could not create a shortcut.");
        }
    }
    return true;
}

} // namespace

// The text is kept in g_setup even with no window. An empty text hides the label, and the main
// window is invalidated so it repaints.
void setup_set_status(const std::wstring& text)
{
    g_setup.status = text;
    if (g_setup.status_label && IsWindow(g_setup.status_label)) {
        SetWindowTextW(g_setup.status_label, text.c_str());
        ShowWindow(g_setup.status_label, text.empty() ? SW_HIDE : SW_SHOW);
    }
    if (g_setup.main && IsWindow(g_setup.main)) InvalidateRect(g_setup.main, nullptr, FALSE);
}

std::wstring setup_default_folder()
{
    const std::wstring local = shell_folder(CSIDL_LOCAL_APPDATA);
    // Used when the local application data folder cannot be resolved.
    if (local.empty()) return std::wstring(L"C:\\") + kSetupProduct;
    return local + L"\\" + kSetupProduct;
}

std::wstring setup_start_folder()
{
    // Prefers the folder recorded in the registry, as long as it still holds the program or the
    // setup copy.
    const std::wstring installed = setup_verified_folder(setup_installed_folder());
    return installed.empty() ? setup_default_folder() : installed;
}

std::wstring setup_start_menu_folder()
{
    return shell_folder(CSIDL_PROGRAMS) + L"\\" + kSetupProduct;
}

std::wstring setup_folder_from_edit()
{
    if (!g_setup.edit) return {};
    const int n = GetWindowTextLengthW(g_setup.edit);
    // n + 1 leaves room for the null. GetWindowTextW may return fewer characters, so the string is
    // cut to what it got.
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    const int got = GetWindowTextW(g_setup.edit, &text[0], n + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return setup_strip_separators(text);
}

std::wstring setup_installed_folder()
{
    const std::wstring key = setup_uninstall_key();
    // The first read gets the size and the second reads the value. A value that grew in between is
    // retried, up to three tries, and then the result is empty.
    for (int attempt = 0; attempt < 3; ++attempt) {
        DWORD type = 0;
        DWORD bytes = 0;
        // RRF_NOEXPAND keeps a REG_EXPAND_SZ from passing as a REG_SZ.
        const DWORD flags = RRF_RT_REG_SZ | RRF_NOEXPAND;
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"InstallLocation", flags, &type, nullptr, &bytes) !=
            ERROR_SUCCESS) {
            return {};
        }
        // The extra element keeps the buffer null-terminated even if the stored value lacks a
        // terminator.
        std::vector<wchar_t> buf(bytes / sizeof(wchar_t) + 1, L'\0');
        bytes = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
        const LONG r =
            RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"InstallLocation", flags, &type, buf.data(), &bytes);
        if (r == ERROR_MORE_DATA) continue;  // the value grew between the two reads
        if (r != ERROR_SUCCESS || type != REG_SZ) return {};
        return setup_strip_separators(buf.data());
    }
    return {};
}

std::wstring setup_verified_folder(const std::wstring& folder)
{
    const SetupFolderCheck check = setup_check_folder(folder);
    if (!check.ok) return {};
    // Returns check.folder, not the argument, and only when it holds the program or the setup
    // copy.
    if (!file_exists(setup_program_path(check.folder)) && !file_exists(setup_copy_path(check.folder))) return {};
    return check.folder;
}

std::wstring setup_own_path()
{
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        // A path that was cut off makes n equal the buffer size, so n below the size means the
        // path is complete. The buffer doubles from MAX_PATH: 260, 520 and so on up to 33,280.
        // Once it reaches 32768 or more, the path is given up as empty.
        if (n < buf.size()) return std::wstring(buf.data(), n);
        if (buf.size() >= 32768) return {};
        buf.resize(buf.size() * 2);
    }
}

bool setup_install(HWND window, const std::wstring& raw_folder)
{
    // Steps run in order: check, create, files, setup copy, shortcuts, uninstall entry. A failure
    // stops at that step with a status and leaves the earlier steps in place. The uninstall entry
    // is written only after everything before it succeeded.
    const SetupFolderCheck check = setup_check_folder(raw_folder);
    if (!check.ok) return fail(check.error.c_str());
    const std::wstring& folder = check.folder;
    if (!create_folder(folder)) return fail(L"Could not create that folder.");
    if (!write_files(folder)) return false;
    g_setup.progress = 85;
    setup_set_status(std::wstring(L"Writing setup") + kEllipsis);
    if (!copy_self(folder)) return fail(L"Could not copy the setup program.");
    g_setup.progress = 90;
    if (!write_shortcuts(folder)) return false;
    g_setup.progress = 96;
    if (!write_uninstall_key(folder)) return fail(L"Could not write the uninstall entry.");
    g_setup.progress = 100;
    setup_set_status(std::wstring(kSetupProduct) + L" is ready.");
    g_setup.done = true;
    // The program is opened only when that option is set and a window exists.
    if (g_setup.open_when_finished && window) {
        ShellExecuteW(window, L"open", setup_program_path(folder).c_str(), nullptr, folder.c_str(), SW_SHOWNORMAL);
    }
    return true;
}

namespace {

void show_removed_box(HWND window)
{
    const std::wstring text = std::wstring(kSetupProduct) + L" has been uninstalled.";
    MessageBoxW(window, text.c_str(), kSetupProduct, MB_ICONINFORMATION | MB_OK);
}

} // namespace

void setup_uninstall(HWND window)
{
    // A second press in the same window: the removal already ran to its end and its folder
    // no longer holds the program, so there is nothing left to verify or delete.
    if (window && g_setup.done) {
        show_removed_box(window);
        return;
    }
    // Takes the registry folder first and the edit box's text when the registry has none. It is
    // then verified, so only a folder holding the program or the setup copy is emptied.
    std::wstring folder = setup_installed_folder();
    if (folder.empty() && g_setup.edit) folder = setup_folder_from_edit();
    folder = setup_verified_folder(folder);
    if (folder.empty()) {
        setup_set_status(L"No install folder found.");
        return;
    }
    // Shortcut removals are not checked. RemoveDirectoryW removes the Start menu folder only if it
    // is empty.
    const std::wstring s = setup_start_menu_folder();
    remove_file(shell_folder(CSIDL_DESKTOPDIRECTORY) + L"\\" + kSetupProduct + L".lnk");
    remove_file(s + L"\\" + kSetupProduct + L".lnk");
    remove_file(s + L"\\Uninstall " + kSetupProduct + L".lnk");
    RemoveDirectoryW(s.c_str());
    for (int i = 0; i < kSetupFileCount; ++i) {
        const wchar_t* name = setup_files()[i].name;
        // Stops at the first file that stays. The registry entry is kept, so a later removal can
        // still find the folder.
        if (!remove_file(setup_join(folder, name))) {
            setup_set_status(std::wstring(L"Could not remove ") + name + L".");
            return;
        }
    }
    const std::wstring copy = setup_copy_path(folder);
    // A running executable cannot be deleted, so the running copy is left here and handed to
    // schedule_self_delete at the end.
    const bool running_copy = setup_same_path(setup_own_path(), copy);
    if (!running_copy && !remove_file(copy)) {
        setup_set_status(std::wstring(L"Could not remove ") + kSetupCopyName + L".");
        return;
    }
    // Removes the folder only if it is empty, so it stays while the running copy is still inside.
    RemoveDirectoryW(folder.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, setup_uninstall_key().c_str());
    g_setup.done = true;
    g_setup.progress = 100;
    setup_set_status(std::wstring(kSetupProduct) + L" was removed.");
    if (window) show_removed_box(window);
    // Scheduled last, after any message box has been closed.
    if (running_copy) schedule_self_delete(copy, folder);
}
