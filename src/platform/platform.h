// The thin operating-system layer: the only code of the core that talks to Windows.
// platform_win32.cpp implements it with Win32 calls, platform_posix.cpp with POSIX ones.
// Paths are narrow texts (the ANSI code page on Windows) unless a function says UTF-8.
// Nothing here throws; no function takes a lock of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The native path separator: '\\' on Windows, '/' elsewhere.
char ov_platform_sep();
// Environment variable read narrow (ANSI code page on Windows) as a fresh copy; false when unset.
bool ov_platform_getenv(const char* name, std::string& value);
// Sets the variable for this process, or removes it when value is null (tests and demos).
bool ov_platform_setenv(const char* name, const char* value);
// Creates the folder and its missing parents; never throws, false when it is not a folder after.
bool ov_platform_create_dirs(const std::string& path);

// Seals bytes for the current user (CryptProtectData with the description; POSIX: AES-256-GCM
// under a per-user key kept outside the data folder). False with an error text on failure.
bool ov_platform_protect(const std::vector<uint8_t>& plain, const std::string& description,
                         std::vector<uint8_t>& sealed, std::string& err);
// Opens bytes sealed by ov_platform_protect for the same user; false (plain empty) when they do not open.
bool ov_platform_unprotect(const std::vector<uint8_t>& sealed, std::vector<uint8_t>& plain, std::string& err);

// An exclusive inter-process lock on byte 0 of a file.
struct OvFileLock {
    intptr_t handle = -1;  // HANDLE or file descriptor; -1 when not held
};
// Opens (creating) the file and locks its byte 0, waiting at most timeout_ms (below 0: without
// limit); false on time-out or error. Two opens of one file exclude each other, also in one process.
bool ov_platform_lock_byte0(const std::string& path, int timeout_ms, OvFileLock& lock, std::string& err);
// Releases the lock and closes the file; harmless when not held.
void ov_platform_unlock_byte0(OvFileLock& lock);

// Replaces `to` by `from` in one step (MoveFileEx replace-existing + write-through; POSIX:
// fsync, rename, fsync of the folder). The old `to` stays intact when it fails.
bool ov_platform_replace_file(const std::string& from, const std::string& to, std::string& err);
// Writes the bytes to path.tmp, flushes them to disk and replaces path with it; on failure the
// old file stays and the temporary file is removed.
bool ov_platform_write_file_atomic(const std::string& path, const std::string& bytes, std::string& err);

// Full path of the running program (no 260-character cut), UTF-8; "" when unknown.
std::string ov_platform_exe_path();
// Finds a top-level window of the class, restores and raises it; false when none (POSIX: false).
bool ov_platform_raise_window(const std::string& window_class);
// Starts a program (UTF-8 paths) with the shell's "open" verb in the given working folder (POSIX: false).
bool ov_platform_start_program(const std::string& exe_path, const std::string& work_dir);
// Opens an https address with the shell's "open" verb (the user's browser); any other address
// is refused. False when refused or the shell failed (POSIX: false). A test may record instead:
// through the test seam, or, for the whole program, by naming a file in ZT_URL_LOG (Windows),
// to which each address is appended as a line.
bool ov_platform_open_url(const std::string& url);
// True when standard output is a terminal (console).
bool ov_platform_stdout_is_terminal();

// Narrow text in the ANSI code page as UTF-8 (Windows: through UTF-16; POSIX: unchanged).
std::string ov_platform_ansi_to_utf8(const std::string& ansi);
