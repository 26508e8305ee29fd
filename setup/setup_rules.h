// The installer's pure rules: what the command line asks for, which folders it accepts, where
// every file goes, the window's geometry and the texts it shows. No Windows calls here, so
// all of it is tested natively; the Win32 side (setup_*_win32.cpp) only carries it out.
// Texts are UTF-16 (std::wstring) as at the Win32 boundary.
#pragma once

#include <cstdint>
#include <string>

// Build settings of the installer.
extern const wchar_t* const kSetupProduct;       // "Zelmar Tovani"
extern const wchar_t* const kSetupVersion;       // "0.003"
extern const wchar_t* const kSetupPublisher;
extern const wchar_t* const kSetupProductPage;
extern const wchar_t* const kSetupWalletPage;    // the wallet application's download page
extern const wchar_t* const kSetupPaymailDomain;
extern const wchar_t* const kSetupCopyright;
extern const wchar_t* const kSetupProgramName;   // "ZelmarTovani.exe"
extern const wchar_t* const kSetupCopyName;      // "ZelmarTovaniSetup.exe"

// One carried file: its RCDATA id and the name it is written under.
struct SetupFile {
    unsigned resource_id;
    const wchar_t* name;
};
// The four carried files, in the order they are written, deleted and counted.
const SetupFile* setup_files();
constexpr int kSetupFileCount = 4;

// What the argument text asks for (plain case-sensitive substring matches, no tokenising).
struct SetupSwitches {
    bool silent = false;
    bool remove = false;
    std::wstring folder;  // the "/D=" value, trailing separators gone; empty: none given
};
SetupSwitches setup_parse_switches(const std::wstring& args);
// The raw "/D=" (else "/d=") value: quoted up to the next quote, else up to the first blank.
std::wstring setup_folder_value(const std::wstring& args);
// The text without its trailing "\" and "/".
std::wstring setup_strip_separators(std::wstring path);

// A folder the user chose, checked before anything is written. ok: folder holds it with "\"
// separators and no trailing one; else error holds the status text.
struct SetupFolderCheck {
    bool ok = false;
    std::wstring folder;
    std::wstring error;
};
SetupFolderCheck setup_check_folder(const std::wstring& raw);

// Paths inside the install folder F (no trailing separator).
std::wstring setup_program_path(const std::wstring& folder);
std::wstring setup_copy_path(const std::wstring& folder);
std::wstring setup_join(const std::wstring& folder, const std::wstring& name);
// The Uninstall key under HKEY_CURRENT_USER.
std::wstring setup_uninstall_key();
// The UninstallString value: the quoted setup copy and " /uninstall".
std::wstring setup_uninstall_string(const std::wstring& folder);
// True when a and b name the same path (ASCII case folded, as Windows compares most paths).
bool setup_same_path(const std::wstring& a, const std::wstring& b);

// The user text for a failed write: incomplete (resource missing or empty), else by the
// Windows error code; read_only tells whether the target exists with the read-only mark.
std::wstring setup_error_text(const std::wstring& file_name, unsigned code, bool incomplete, bool read_only);
// Installed size in whole KB, rounded up.
int64_t setup_size_kb(uint64_t total_bytes);
// Pixels of a track of the given width that a progress of 0..100 fills (truncated).
int setup_progress_fill(int track_width, int progress);

// The hidden delayed-removal command: cmd.exe (by its full path in the system folder) runs
// ping by its full path for a pause, then deletes the setup copy and removes the folder.
// False when a path holds a character cmd.exe would read as syntax, or the command would not
// fit the 4,096-character buffer of the process start.
bool setup_self_delete_command(const std::wstring& system_dir, const std::wstring& setup_path,
                               const std::wstring& folder, std::wstring& application, std::wstring& command);

// Scales a 96-DPI length to the DPI, rounded to nearest (as MulDiv does).
int setup_scale(int value, int dpi);

// The window geometry, every length scaled from 96 DPI.
struct SetupLayout {
    int margin, logo, top, title_x;
    int box_y, box_height, box_width, browse_x, browse_width;
    int hint_y, checks_y, check_step, status_y, footer_y, bar_y;
    int button_x, button_y, button_width, button_height;
    int width, height;
};
// The layout at the DPI for a client of the given size (0 or below: the nominal 800 x 820 scaled).
SetupLayout setup_layout_for(int dpi, int client_width, int client_height);
