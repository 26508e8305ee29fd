// Win32 implementation of the platform layer. Paths under the data folder arrive in the ANSI
// code page and go to the narrow file functions; the program's own path, window classes and
// program starts are UTF-8 inside the program and UTF-16 at the Win32 boundary.
#include "platform/platform.h"
#include "platform/test_seams.h"

#include <windows.h>
#include <wincrypt.h>
#include <shellapi.h>

#include <atomic>
#include <chrono>
#include <filesystem>

namespace {

// Converts bytes in the given code page to UTF-16 in two passes: the first asks only for the
// length and the second fills a buffer of that size. Empty input and a failed conversion both give
// an empty result, so callers that reject an empty wide string also reject text that does not
// convert.
std::wstring widen(const std::string& s, UINT code_page)
{
    if (s.empty()) return {};
    int n = MultiByteToWideChar(code_page, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0) return {};
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(code_page, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

// Mirrors widen in the other direction, from UTF-16 to UTF-8, with the same two passes; a failed
// conversion gives an empty string.
std::string utf8(const wchar_t* w, size_t len)
{
    if (len == 0) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, static_cast<int>(len), &s[0], n, nullptr, nullptr);
    return s;
}

// Reads GetLastError at the moment it is called, so it must run before any later Win32 call that
// could overwrite the error code.
std::string win_error(const char* what)
{
    return std::string("error: ") + what + " (Windows error " + std::to_string(GetLastError()) + ")";
}

HANDLE as_handle(intptr_t h)
{
    return reinterpret_cast<HANDLE>(h);
}

// WriteFile takes a 32-bit count, so the data goes out in chunks of at most 0x40000000 bytes; 3
// GiB, for example, takes at least three calls. A call that succeeds but writes nothing counts as
// failure, which keeps the loop from spinning forever.
bool write_all(HANDLE h, const char* p, size_t n)
{
    while (n > 0) {
        DWORD chunk = n > 0x40000000 ? 0x40000000 : static_cast<DWORD>(n);
        DWORD done = 0;
        if (!WriteFile(h, p, chunk, &done, nullptr) || done == 0) return false;
        p += done;
        n -= done;
    }
    return true;
}

} // namespace

char ov_platform_sep()
{
    return '\\';
}

// When the buffer is too small, the call returns the size the value needs, terminator included,
// and the loop retries with exactly that size. For a 100-character value: the first call returns
// 101 (not below 64), the buffer becomes 101, and the second call returns 100, which is below 101.
// The loop repeats in case the variable grows between the two calls.
bool ov_platform_getenv(const char* name, std::string& value)
{
    std::string buf(64, '\0');
    for (;;) {
        // Clears the error code so that a zero return is not misread through an error left over
        // from an earlier call.
        SetLastError(ERROR_SUCCESS);
        DWORD n = GetEnvironmentVariableA(name, &buf[0], static_cast<DWORD>(buf.size()));
        if (n == 0) {
            // Zero is both "unset" and "set to the empty text"; the error code tells them apart.
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
            value.clear();
            return true;
        }
        if (n < buf.size()) {
            value.assign(buf.data(), n);
            return true;
        }
        buf.assign(n, '\0');
    }
}

bool ov_platform_setenv(const char* name, const char* value)
{
    return SetEnvironmentVariableA(name, value) != 0;
}

// Builds the path from its ANSI bytes as a wide path. Success is decided by whether the directory
// exists afterwards, so an existing directory returns true and errors from create_directories
// matter only when it is still absent; a path that does not convert is refused.
bool ov_platform_create_dirs(const std::string& path)
{
    std::filesystem::path p(widen(path, CP_ACP));
    if (p.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(p, ec);
    return std::filesystem::is_directory(p, ec);
}

// Seals with the Windows data protection API for the current user, and no prompt may appear. The
// description is stored in the blob as UTF-16. The system's output buffer is copied out and then
// freed with LocalFree; on failure sealed stays empty.
bool ov_platform_protect(const std::vector<uint8_t>& plain, const std::string& description,
                         std::vector<uint8_t>& sealed, std::string& err)
{
    sealed.clear();
    BYTE none = 0;  // the call refuses a null buffer even for zero bytes
    DATA_BLOB in{static_cast<DWORD>(plain.size()), plain.empty() ? &none : const_cast<BYTE*>(plain.data())};
    DATA_BLOB out{};
    std::wstring desc = widen(description, CP_UTF8);
    if (!CryptProtectData(&in, desc.c_str(), nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        err = win_error("data protection failed");
        return false;
    }
    sealed.assign(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return true;
}

bool ov_platform_unprotect(const std::vector<uint8_t>& sealed, std::vector<uint8_t>& plain, std::string& err)
{
    // An empty input is refused before the system call, with its own error text.
    plain.clear();
    if (sealed.empty()) {
        err = "error: not protected data";
        return false;
    }
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), const_cast<BYTE*>(sealed.data())};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
        err = win_error("the protected data does not open for this user");
        return false;
    }
    plain.assign(out.pbData, out.pbData + out.cbData);
    // Wipes the system's copy of the plaintext before freeing it, so only the caller's vector
    // keeps the opened bytes.
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

// Opens the file, creating it if needed, and takes an exclusive lock on byte 0. The share flags
// let other processes open the same file and contend for that byte. lock.handle stays -1 unless
// the lock is taken; on every failure path the handle is closed before returning.
bool ov_platform_lock_byte0(const std::string& path, int timeout_ms, OvFileLock& lock, std::string& err)
{
    lock.handle = -1;
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        err = win_error("cannot open the lock file");
        return false;
    }
    // Without a limit the call itself waits; with one it is polled, which keeps the handle
    // synchronous and the wait free of overlapped bookkeeping.
    DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (timeout_ms < 0 ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    // With a negative timeout the deadline is never consulted, because a blocking call returns
    // only on success or on an error other than a lock violation. A timeout of 0 gives one try; 50
    // ms polls about every 3 ms until the deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        OVERLAPPED at{};
        if (LockFileEx(h, flags, 0, 1, 0, &at)) {
            lock.handle = reinterpret_cast<intptr_t>(h);
            return true;
        }
        // Only contention is retried; any other failure ends the attempt at once.
        if (GetLastError() != ERROR_LOCK_VIOLATION) {
            err = win_error("cannot lock the lock file");
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            err = "error: the lock file is held by another process";
            break;
        }
        Sleep(3);
    }
    CloseHandle(h);
    return false;
}

// A handle of -1 means nothing is held. Closing the handle also ends the lock, and the reset to -1
// makes a second call a no-op.
void ov_platform_unlock_byte0(OvFileLock& lock)
{
    if (lock.handle == -1) return;
    HANDLE h = as_handle(lock.handle);
    OVERLAPPED at{};
    UnlockFileEx(h, 0, 1, 0, &at);
    CloseHandle(h);
    lock.handle = -1;
}

bool ov_platform_replace_file(const std::string& from, const std::string& to, std::string& err)
{
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move is flushed to disk.
    if (!MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        err = win_error("cannot replace the file");
        return false;
    }
    return true;
}

// Writes to a sibling "path.tmp" (opened with no sharing), flushes it, then moves it over path, so
// a reader sees either the old file or the complete new one. On any failure the temporary file is
// deleted, and err holds the first failure.
bool ov_platform_write_file_atomic(const std::string& path, const std::string& bytes, std::string& err)
{
    std::string tmp = path + ".tmp";
    HANDLE h = CreateFileA(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        err = win_error("cannot create the temporary file");
        return false;
    }
    bool ok = write_all(h, bytes.data(), bytes.size()) && FlushFileBuffers(h);
    // Formats the error before CloseHandle so the error code still belongs to the failed write.
    if (!ok) err = win_error("cannot write the temporary file");
    CloseHandle(h);
    if (ok) ok = ov_platform_replace_file(tmp, path, err);
    if (!ok) DeleteFileA(tmp.c_str());
    return ok;
}

// A result equal to the buffer size means the name was cut off. The buffer doubles from MAX_PATH
// (260) through 520, 1040 and so on up to 66560; if the name is cut off even at that size, the
// result is empty.
std::string ov_platform_exe_path()
{
    std::wstring buf(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, &buf[0], static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) return utf8(buf.data(), n);
        if (buf.size() >= 65536) return {};
        buf.assign(buf.size() * 2, L'\0');  // the name was cut; a longer buffer holds it
    }
}

// Finds a top-level window by class name only and restores it if it is minimised. The result of
// SetForegroundWindow is not checked, so true means the window was found, not that it came to the
// front.
bool ov_platform_raise_window(const std::string& window_class)
{
    std::wstring cls = widen(window_class, CP_UTF8);
    if (cls.empty()) return false;
    HWND w = FindWindowW(cls.c_str(), nullptr);
    if (!w) return false;
    if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
    SetForegroundWindow(w);
    return true;
}

bool ov_platform_start_program(const std::string& exe_path, const std::string& work_dir)
{
    std::wstring exe = widen(exe_path, CP_UTF8);
    std::wstring dir = widen(work_dir, CP_UTF8);
    if (exe.empty()) return false;
    // An empty work_dir passes a null directory. ShellExecuteW reports success with a value above
    // 32, which the return checks.
    HINSTANCE r = ShellExecuteW(nullptr, L"open", exe.c_str(), nullptr, dir.empty() ? nullptr : dir.c_str(),
                                SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(r) > 32;
}

namespace {
// Atomic so the test seam can be set and read from any thread.
std::atomic<OvPlatformUrlRecorder> url_recorder{nullptr};

// Whole-program tests under Wine set ZT_URL_LOG to a file: each address is appended there, one
// a line, instead of starting a browser that the test machine does not have.
bool log_url(const std::string& url)
{
    // The size query counts the terminator, so n <= 1 means the variable is unset or empty, and
    // either way nothing is logged. The second call returns the length without the terminator, and
    // resize trims to that.
    const DWORD n = GetEnvironmentVariableW(L"ZT_URL_LOG", nullptr, 0);
    if (n <= 1) return false;
    std::wstring path(n, L'\0');
    path.resize(GetEnvironmentVariableW(L"ZT_URL_LOG", &path[0], n));
    HANDLE f = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return true;  // recording was asked for: never fall back to the shell
    const std::string line = url + "\n";
    DWORD written = 0;
    WriteFile(f, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(f);
    return true;
}
}

void ov_platform_record_urls_for_test(OvPlatformUrlRecorder recorder)
{
    url_recorder.store(recorder);
}

bool ov_platform_open_url(const std::string& url)
{
    if (url.rfind("https://", 0) != 0) return false;
    if (OvPlatformUrlRecorder record = url_recorder.load()) {
        record(url);
        return true;
    }
    if (log_url(url)) return true;
    const std::wstring wide = widen(url, CP_UTF8);
    HINSTANCE r = ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(r) > 32;
}

// A redirect to a file or pipe is not a character device. A character device such as NUL passes
// the first test but fails GetConsoleMode, so only a real console counts.
bool ov_platform_stdout_is_terminal()
{
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    return GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

// Goes from ANSI through UTF-16 to UTF-8; text that fails to convert becomes empty.
std::string ov_platform_ansi_to_utf8(const std::string& ansi)
{
    const std::wstring wide = widen(ansi, CP_ACP);
    return utf8(wide.data(), wide.size());
}
