// The installer's pure rules (see setup_rules.h).
#include "setup_rules.h"

#include <cwchar>

const wchar_t* const kSetupProduct = L"Zelmar Tovani";
const wchar_t* const kSetupVersion = L"0.003";
const wchar_t* const kSetupPublisher = L"Orvanet";
const wchar_t* const kSetupProductPage = L"https://orvanet.net/tovani";
const wchar_t* const kSetupWalletPage = L"https://orvanet.net/kelvo";
const wchar_t* const kSetupPaymailDomain = L"orvanet.net";
const wchar_t* const kSetupCopyright = L"\u00A9 2026 Orvanet. All rights reserved.";
const wchar_t* const kSetupProgramName = L"ZelmarTovani.exe";
const wchar_t* const kSetupCopyName = L"ZelmarTovaniSetup.exe";

namespace {

// The order of this array is the order setup_files() hands out, and kSetupFileCount fixes its
// length, so adding a file means changing both. The longest name here (19 characters) is shorter
// than kSetupCopyName (21), and the folder length check relies on that.
const SetupFile kFiles[kSetupFileCount] = {
    {201, L"ZelmarTovani.exe"},
    {203, L"libcrypto-3-x64.dll"},
    {204, L"libcurl.dll"},
    {205, L"z.dll"},
};

// Windows' fixed path buffers hold 259 characters and the terminating zero.
constexpr size_t kMaxPathChars = 259;
// The self-removal command goes into a buffer of this many characters, its zero included.
constexpr size_t kCommandBuffer = 4096;

// Flags C0 controls (below 0x20) and DEL; every character above 0x7F, non-ASCII letters included,
// passes.
bool has_control_char(const std::wstring& s)
{
    for (wchar_t c : s) {
        if (c < 0x20 || c == 0x7F) return true;
    }
    return false;
}

bool is_drive_letter(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Lower-cases ASCII A to Z only; accented and other letters are compared unchanged.
wchar_t fold(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// cmd.exe reads these as syntax even inside double quotes (or, for the quote, ends them).
bool safe_for_cmd(const std::wstring& s)
{
    return !has_control_char(s) && s.find_first_of(L"%\"^&|<>!") == std::wstring::npos;
}

} // namespace

const SetupFile* setup_files()
{
    return kFiles;
}

// Pops every trailing backslash or slash, so "C:\" becomes "C:" and a text made only of separators
// becomes empty.
std::wstring setup_strip_separators(std::wstring path)
{
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return path;
}

std::wstring setup_folder_value(const std::wstring& args)
{
    // The uppercase form is searched first, so when both appear "/D=" wins even if "/d=" comes
    // earlier. The match may sit anywhere, including inside another argument.
    size_t pos = args.find(L"/D=");
    if (pos == std::wstring::npos) pos = args.find(L"/d=");
    if (pos == std::wstring::npos) return {};
    std::wstring value = args.substr(pos + 3);
    // Example: /D="C:\My Apps\" yields C:\My Apps after stripping, and an unterminated quote keeps
    // the rest of the text. Unquoted, /D=C:\My Apps stops at the blank and gives C:\My.
    if (!value.empty() && value[0] == L'"') {
        value.erase(0, 1);
        size_t quote = value.find(L'"');
        if (quote != std::wstring::npos) value.resize(quote);
    } else {
        size_t blank = value.find(L' ');
        if (blank != std::wstring::npos) value.resize(blank);
    }
    return setup_strip_separators(value);
}

SetupSwitches setup_parse_switches(const std::wstring& args)
{
    SetupSwitches s;
    s.silent = args.find(L"/S") != std::wstring::npos || args.find(L"/s") != std::wstring::npos;
    s.remove = args.find(L"/uninstall") != std::wstring::npos || args.find(L"--uninstall") != std::wstring::npos;
    // A windowed run takes its folder from the edit, never from the command line.
    if (s.silent) s.folder = setup_folder_value(args);
    return s;
}

SetupFolderCheck setup_check_folder(const std::wstring& raw)
{
    SetupFolderCheck r;
    std::wstring folder = raw;
    for (wchar_t& c : folder) {
        if (c == L'/') c = L'\\';
    }
    folder = setup_strip_separators(folder);
    // A bare drive such as "D:" (what "D:\" or "D:/" become after stripping) counts as no choice,
    // just like an empty text.
    const bool drive_root = folder.size() == 2 && is_drive_letter(folder[0]) && folder[1] == L':';
    if (folder.empty() || drive_root) {
        r.error = L"Choose an install folder.";
        return r;
    }
    // Only "X:\..." is sure to mean the same place whatever the current folder is, and every
    // path written inside it has to fit the fixed buffers the install reads them back with.
    const bool absolute = folder.size() > 3 && is_drive_letter(folder[0]) && folder[1] == L':' && folder[2] == L'\\';
    // The setup copy's name is the longest written name, so this bounds every file path.
    // C:\Apps\Tool (12) gives 12 + 1 + 21 = 34, and any folder over 237 characters fails.
    const size_t longest = folder.size() + 1 + std::wcslen(kSetupCopyName);
    if (!absolute || has_control_char(folder) || longest > kMaxPathChars) {
        r.error = L"Could not create that folder.";
        return r;
    }
    r.ok = true;
    r.folder = folder;
    return r;
}

std::wstring setup_join(const std::wstring& folder, const std::wstring& name)
{
    return folder + L"\\" + name;
}

std::wstring setup_program_path(const std::wstring& folder)
{
    return setup_join(folder, kSetupProgramName);
}

std::wstring setup_copy_path(const std::wstring& folder)
{
    return setup_join(folder, kSetupCopyName);
}

std::wstring setup_uninstall_key()
{
    return std::wstring(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + kSetupProduct;
}

std::wstring setup_uninstall_string(const std::wstring& folder)
{
    // Example: the folder C:\Apps\Tool gives "C:\Apps\Tool\" plus kSetupCopyName, quoted, then
    // /uninstall. The quotes keep a blank in the folder from splitting the command.
    return L"\"" + setup_copy_path(folder) + L"\" /uninstall";
}

bool setup_same_path(const std::wstring& a, const std::wstring& b)
{
    // Lengths must match exactly, so "C:\A" and "C:\A\" differ. No separator or short-name
    // normalisation happens here.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    return true;
}

std::wstring setup_error_text(const std::wstring& file_name, unsigned code, bool incomplete, bool read_only)
{
    // A missing or empty resource outranks any code. The known codes fall into three messages,
    // with the access code split by the read-only mark, and every other code names the file.
    if (incomplete) return L"This setup is incomplete. Download it again.";
    switch (code) {
    case 5:
        return read_only ? file_name + L" is read-only." : L"This folder cannot be written.";
    case 32:
    case 33:
    case 1224:
        return std::wstring(kSetupProduct) + L" is currently open, close it first";
    case 39:
    case 112:
        return L"Not enough disk space.";
    default:
        return L"Failed to write " + file_name + L".";
    }
}

int64_t setup_size_kb(uint64_t total_bytes)
{
    // Adding 1023 before dividing counts any partial kilobyte: 1025 bytes gives 2, 1024 gives 1,
    // and 0 gives 0.
    return static_cast<int64_t>((total_bytes + 1023) / 1024);
}

int setup_progress_fill(int track_width, int progress)
{
    if (progress <= 0) return 0;
    // Computed in double and truncated: a width of 301 at 50 gives 150.5, which is drawn as 150.
    return static_cast<int>(static_cast<double>(track_width) * progress / 100.0);
}

bool setup_self_delete_command(const std::wstring& system_dir, const std::wstring& setup_path,
                               const std::wstring& folder, std::wstring& application, std::wstring& command)
{
    // Both outputs are emptied first, so a false return never leaves an earlier command behind.
    application.clear();
    command.clear();
    if (system_dir.empty() || !safe_for_cmd(system_dir) || !safe_for_cmd(setup_path) || !safe_for_cmd(folder)) {
        return false;
    }
    const std::wstring app = setup_join(system_dir, L"cmd.exe");
    // The outer pair of quotes after /C is the one cmd.exe strips from a line holding more
    // than two, so every inner path keeps its own quotes.
    std::wstring line = L"\"" + app + L"\" /C \"\"" + setup_join(system_dir, L"PING.EXE") +
                        L"\" 127.0.0.1 -n 3 >nul & del /f /q \"" + setup_path + L"\" & rmdir \"" + folder + L"\"\"";
    // The +1 counts the terminating zero that the process start needs.
    if (line.size() + 1 > kCommandBuffer) return false;
    application = app;
    command = line;
    return true;
}

int setup_scale(int value, int dpi)
{
    const int64_t n = static_cast<int64_t>(value) * dpi;
    // Rounds halves away from zero in 64-bit math, so value times DPI cannot overflow int. For
    // example, 5 at 144 DPI is 720/96 = 7.5, giving 8, and -5 gives -8.
    const int64_t r = n >= 0 ? (n + 48) / 96 : -((-n + 48) / 96);
    return static_cast<int>(r);
}

SetupLayout setup_layout_for(int dpi, int client_width, int client_height)
{
    auto s = [dpi](int v) { return setup_scale(v, dpi); };
    SetupLayout l{};
    // A client size of zero or below falls back to the nominal size scaled, which is 800 x 820 at
    // 96 DPI.
    l.width = client_width > 0 ? client_width : s(800);
    l.height = client_height > 0 ? client_height : s(820);
    l.margin = s(40);
    l.logo = s(128);
    l.top = s(28);
    l.title_x = l.logo + l.margin + s(22);
    l.box_y = s(300);
    l.box_height = s(44);
    l.browse_width = s(140);
    // Horizontal pieces are laid out from the right margin inward: at 96 DPI and a width of 800,
    // browse_x is 620 and the box spans 566.
    l.browse_x = l.width - l.margin - l.browse_width;
    l.box_width = l.browse_x - l.margin - s(14);
    l.hint_y = l.box_y + l.box_height + s(22);
    l.checks_y = l.hint_y + s(36);
    l.check_step = s(38);
    l.button_width = s(260);
    l.button_height = s(56);
    l.button_x = (l.width - l.button_width) / 2;
    // The bottom row is stacked upward from the window's foot: at a height of 820, button_y is
    // 744, bar_y 730, status_y 704 and footer_y 576.
    l.button_y = l.height - s(20) - l.button_height;
    l.bar_y = l.button_y - s(14);
    l.status_y = l.bar_y - s(26);
    l.footer_y = l.bar_y - s(154);
    return l;
}
