// The installer's pure rules: switches, folders, texts, sizes and the window geometry.
#include "setup_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Characters at or above 0x80 become '?', so wide strings print and compare as plain text in gtest
// messages.
std::string narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w) s += (c < 0x80) ? static_cast<char>(c) : '?';
    return s;
}

// One command line and the silent flag, remove flag and folder that parsing it must give.
struct SwitchCase {
    const wchar_t* args;
    bool silent;
    bool remove;
    const wchar_t* folder;
};

// Switches are found as substrings: "/S", "/s" and "/SILENT" set silent, and so does "/D=C:/Stuff"
// through the "/S" inside "/Stuff", while "-S" does not. An unquoted /D= value ends at the first
// space, a quoted one may hold spaces and an unclosed quote takes the rest. Trailing slashes are
// stripped, the last /D= or /d= wins, and with remove set the folder stays empty.
TEST(SetupSwitches, SubstringMatchesAndFolderValue)
{
    const std::vector<SwitchCase> cases = {
        {L"", false, false, L""},
        {L"/S /D=C:\\Apps\\Shop", true, false, L"C:\\Apps\\Shop"},
        {L"/S /D=C:\\My Apps\\Shop", true, false, L"C:\\My"},
        {L"/S /D=\"C:\\My Apps\\Shop\"", true, false, L"C:\\My Apps\\Shop"},
        {L"/S /D=\"C:\\Open ended", true, false, L"C:\\Open ended"},
        {L"/S /D=", true, false, L""},
        {L"/S /D=\\\\//", true, false, L""},
        {L"/S /D=C:\\Apps\\\\/", true, false, L"C:\\Apps"},
        {L"/S /d=C:\\A /D=C:\\B", true, false, L"C:\\B"},
        {L"/s /d=C:\\A", true, false, L"C:\\A"},
        {L"/D=C:/Stuff", true, false, L"C:/Stuff"},
        {L"/SILENT", true, false, L""},
        {L"-S", false, false, L""},
        {L"/S /uninstall", true, true, L""},
        {L"/s --uninstall", true, true, L""},
        {L"--uninstall", false, true, L""},
        {L"/uninstall", false, true, L""},
        {L"/UNINSTALL", false, false, L""},  // case-sensitive: neither switch
        {L"/uninstall /D=C:\\X", false, true, L""},
    };
    // SCOPED_TRACE adds the command line to any failure inside the loop.
    for (const auto& c : cases) {
        SetupSwitches s = setup_parse_switches(c.args);
        SCOPED_TRACE(narrow(c.args));
        EXPECT_EQ(s.silent, c.silent);
        EXPECT_EQ(s.remove, c.remove);
        EXPECT_EQ(narrow(s.folder), narrow(c.folder));
    }
}

struct FolderCase {
    std::wstring raw;
    bool ok;
    std::wstring result;  // the folder when ok, else the error text
};

// Empty input, separators only, a bare drive and a drive root ask to choose a folder; relative,
// drive-relative, UNC, non-letter drives, control characters and over-long paths cannot be
// created. Forward slashes become backslashes, trailing separators are dropped and the letter case
// is kept.
TEST(SetupFolder, AcceptsAbsoluteFoldersOnly)
{
    const std::wstring choose = L"Choose an install folder.";
    const std::wstring cannot = L"Could not create that folder.";
    // "C:\" + name + "\ZelmarTovaniSetup.exe" is 259 characters at the longest that fits.
    const std::wstring fits = L"C:\\" + std::wstring(259 - 3 - 22, L'a');
    // fits is 3 + 234 = 237 characters; adding the 22 characters of a backslash and the setup file
    // name gives 259, so one more character fails.
    const std::vector<FolderCase> cases = {
        {L"", false, choose},
        {L"\\\\//", false, choose},
        {L"C:", false, choose},
        {L"C:\\", false, choose},
        {L"c:/", false, choose},
        {L"Apps\\Shop", false, cannot},
        {L"\\Apps", false, cannot},
        {L"C:Apps", false, cannot},
        {L"\\\\server\\share\\Apps", false, cannot},
        {L"1:\\Apps", false, cannot},
        {L"C:\\A\x01" L"B", false, cannot},
        {L"C:\\A\tB", false, cannot},
        {L"C:\\A\x7F", false, cannot},
        {fits, true, fits},
        {fits + L"a", false, cannot},
        {L"C:\\" + std::wstring(300, L'a'), false, cannot},
        {L"C:/Stuff/", true, L"C:\\Stuff"},
        {L"D:\\My Apps\\Shop\\\\", true, L"D:\\My Apps\\Shop"},
        {L"c:\\x", true, L"c:\\x"},
    };
    for (const auto& c : cases) {
        SetupFolderCheck r = setup_check_folder(c.raw);
        SCOPED_TRACE(narrow(c.raw));
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(narrow(c.ok ? r.folder : r.error), narrow(c.result));
        // A failed check must not leave a half-made folder behind.
        if (!c.ok) {
            EXPECT_TRUE(r.folder.empty());
        }
    }
}

// The file table holds four entries in a fixed order of resource IDs. The uninstall string quotes
// the setup copy inside the folder and appends /uninstall.
TEST(SetupPaths, FilesKeyAndUninstallString)
{
    const SetupFile* f = setup_files();
    const std::vector<std::pair<unsigned, std::wstring>> want = {
        {201, L"ZelmarTovani.exe"}, {203, L"libcrypto-3-x64.dll"}, {204, L"libcurl.dll"}, {205, L"z.dll"}};
    ASSERT_EQ(kSetupFileCount, 4);
    for (int i = 0; i < kSetupFileCount; ++i) {
        EXPECT_EQ(f[i].resource_id, want[i].first);
        EXPECT_EQ(narrow(f[i].name), narrow(want[i].second));
    }
    EXPECT_EQ(narrow(setup_program_path(L"C:\\Apps\\Shop")), "C:\\Apps\\Shop\\ZelmarTovani.exe");
    EXPECT_EQ(narrow(setup_uninstall_string(L"C:\\My Apps\\Shop")),
              "\"C:\\My Apps\\Shop\\ZelmarTovaniSetup.exe\" /uninstall");
    EXPECT_EQ(narrow(setup_uninstall_key()), "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelmar Tovani");
    // Paths compare without regard to case but must have the same length.
    EXPECT_TRUE(setup_same_path(L"C:\\Apps\\ZelmarTovaniSetup.EXE", L"c:\\apps\\zelmartovanisetup.exe"));
    EXPECT_FALSE(setup_same_path(L"C:\\Apps\\a.exe", L"C:\\Apps\\b.exe"));
    EXPECT_FALSE(setup_same_path(L"C:\\Apps\\a.exe", L"C:\\Apps\\a.ex"));
}

// A Windows error code, the two flags and the message expected from them.
struct ErrorCase {
    unsigned code;
    bool incomplete;
    bool read_only;
    const char* text;
};

// The incomplete flag wins over every code. Codes 32, 33 and 1224 give the program-is-open message
// even when read-only. Code 5 names the file when read-only and the folder otherwise; 39 and 112
// give disk space; any other code names the file.
TEST(SetupErrorText, ByCode)
{
    const std::vector<ErrorCase> cases = {
        {0, true, false, "This setup is incomplete. Download it again."},
        {5, true, true, "This setup is incomplete. Download it again."},
        {5, false, true, "libcurl.dll is read-only."},
        {5, false, false, "This folder cannot be written."},
        {32, false, false, "Zelmar Tovani is currently open, close it first"},
        {33, false, true, "Zelmar Tovani is currently open, close it first"},
        {1224, false, false, "Zelmar Tovani is currently open, close it first"},
        {39, false, false, "Not enough disk space."},
        {112, false, false, "Not enough disk space."},
        {29, false, false, "Failed to write libcurl.dll."},
        {2, false, true, "Failed to write libcurl.dll."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(narrow(setup_error_text(L"libcurl.dll", c.code, c.incomplete, c.read_only)), c.text);
    }
}

// Sizes round up: 1025 bytes are 2 KB. The last case, 3 × 2^32 bytes = 12582912 KB, needs 64-bit
// arithmetic.
TEST(SetupSize, RoundsUpToWholeKilobytes)
{
    const std::vector<std::pair<uint64_t, int64_t>> cases = {
        {0, 0}, {1, 1}, {1024, 1}, {1025, 2}, {1048576, 1024}, {1048577, 1025}, {0x100000000ULL * 3, 12582912}};
    for (const auto& c : cases) EXPECT_EQ(setup_size_kb(c.first), c.second) << c.first;
}

// The fill is track × progress / 100 with the fraction dropped: 333 × 33 = 10989, so 109; 1080 ×
// 96 = 103680, so 1036.
TEST(SetupProgress, FillIsTruncated)
{
    struct Case { int track, progress, fill; };
    const std::vector<Case> cases = {{720, 85, 612}, {720, 0, 0}, {720, 100, 720}, {333, 33, 109}, {1080, 96, 1036}};
    for (const auto& c : cases) {
        EXPECT_EQ(setup_progress_fill(c.track, c.progress), c.fill) << c.track << " " << c.progress;
    }
}

// The command runs cmd.exe from the given system folder, pings loopback three times, then deletes
// the setup copy and removes the folder.
TEST(SetupSelfDelete, CommandAndRefusals)
{
    std::wstring app, cmd;
    ASSERT_TRUE(setup_self_delete_command(L"C:\\windows\\system32", L"C:\\My Apps\\ZelmarTovaniSetup.exe",
                                          L"C:\\My Apps", app, cmd));
    EXPECT_EQ(narrow(app), "C:\\windows\\system32\\cmd.exe");
    EXPECT_EQ(narrow(cmd), "\"C:\\windows\\system32\\cmd.exe\" /C \"\"C:\\windows\\system32\\PING.EXE\" 127.0.0.1 -n 3 "
                           ">nul & del /f /q \"C:\\My Apps\\ZelmarTovaniSetup.exe\" & rmdir \"C:\\My Apps\"\"");
    // Each character that cmd.exe could read specially is refused in the folder even when the copy
    // path is plain, and in the system folder; a refusal leaves cmd empty.
    for (const wchar_t* bad : {L"%", L"\"", L"^", L"&", L"|", L"<", L">", L"!", L"\x01", L"\n"}) {
        const std::wstring folder = std::wstring(L"C:\\A") + bad + L"B";
        SCOPED_TRACE(narrow(folder));
        EXPECT_FALSE(setup_self_delete_command(L"C:\\windows\\system32", setup_copy_path(folder), folder, app, cmd));
        EXPECT_TRUE(cmd.empty());
        EXPECT_FALSE(setup_self_delete_command(L"C:\\windows\\system32", L"C:\\x.exe", folder, app, cmd));
        EXPECT_FALSE(setup_self_delete_command(folder, L"C:\\x.exe", L"C:\\x", app, cmd));
    }
    // An empty system folder and a folder of 4003 characters are refused too.
    EXPECT_FALSE(setup_self_delete_command(L"", L"C:\\x.exe", L"C:\\x", app, cmd));
    const std::wstring long_folder = L"C:\\" + std::wstring(4000, L'a');
    EXPECT_FALSE(
        setup_self_delete_command(L"C:\\windows\\system32", setup_copy_path(long_folder), long_folder, app, cmd));
}

// Values are scaled by dpi / 96 and rounded to the nearest, with halves going away from zero: 22
// at 120 is 27.5, so 28; -5 at 144 is -7.5, so -8; 1 at 72 is 0.75, so 1.
TEST(SetupLayout, ScaleRoundsToNearest)
{
    struct Case { int value, dpi, scaled; };
    const std::vector<Case> cases = {{40, 96, 40}, {22, 120, 28}, {26, 120, 33}, {5, 144, 8}, {12, 120, 15},
                                     {-5, 144, -8}, {800, 144, 1200}, {820, 192, 1640}, {1, 72, 1}};
    for (const auto& c : cases) EXPECT_EQ(setup_scale(c.value, c.dpi), c.scaled) << c.value << "@" << c.dpi;
}

// The field order here must match the expected vectors in the layout tests.
std::vector<int> fields(const SetupLayout& l)
{
    return {l.margin, l.logo, l.top, l.title_x, l.box_y, l.box_height, l.box_width, l.browse_x, l.browse_width,
            l.hint_y, l.checks_y, l.check_step, l.status_y, l.footer_y, l.bar_y, l.button_x, l.button_y,
            l.button_width, l.button_height, l.width, l.height};
}

// At 96 DPI a client size of 0 × 0 and the nominal 800 × 820 give the same layout; at 144 every
// value is 1.5 times larger.
TEST(SetupLayout, NominalAt96And144)
{
    const std::vector<int> at96 = {40, 128, 28, 190, 300, 44, 566, 620, 140, 366, 402, 38,
                                   704, 576, 730, 270, 744, 260, 56, 800, 820};
    EXPECT_EQ(fields(setup_layout_for(96, 0, 0)), at96);
    EXPECT_EQ(fields(setup_layout_for(96, 800, 820)), at96);
    const std::vector<int> at144 = {60, 192, 42, 285, 450, 66, 849, 930, 210, 549, 603, 57,
                                    1056, 864, 1095, 405, 1116, 390, 84, 1200, 1230};
    EXPECT_EQ(fields(setup_layout_for(144, 0, 0)), at144);
}

// Against 800 × 820, one more pixel of width moves browse_x and box_width by 1 and 80 more of
// height move the lower parts down by 80, e.g. button_y 744 to 824, while box_y stays.
TEST(SetupLayout, ClientSizeMovesTheRightAndBottomParts)
{
    SetupLayout l = setup_layout_for(96, 801, 900);
    EXPECT_EQ(l.browse_x, 621);
    EXPECT_EQ(l.box_width, 567);
    EXPECT_EQ(l.button_x, 270);  // (801 - 260) / 2, integer
    EXPECT_EQ(l.button_y, 824);
    EXPECT_EQ(l.bar_y, 810);
    EXPECT_EQ(l.status_y, 784);
    EXPECT_EQ(l.footer_y, 656);
    EXPECT_EQ(l.box_y, 300);
}

} // namespace
