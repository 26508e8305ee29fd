#include "wallet/kelvo_app.h"

#include <filesystem>
#include <system_error>

#include "platform/platform.h"
#include "wallet/file_io.h"

namespace {

const OvKelvoAppOps* test_ops = nullptr;

std::string exe_path()
{
    return test_ops && test_ops->exe_path ? test_ops->exe_path() : ov_platform_exe_path();
}

bool raise_window(const std::string& window_class)
{
    if (test_ops && test_ops->raise_window) return test_ops->raise_window(window_class);
    return ov_platform_raise_window(window_class);
}

bool start_program(const std::string& exe, const std::string& work_dir)
{
    if (test_ops && test_ops->start_program) return test_ops->start_program(exe, work_dir);
    return ov_platform_start_program(exe, work_dir);
}

// The program's path is UTF-8 (not the ANSI code page of the data-folder paths), so the test
// goes through a UTF-8 path; a folder of that name does not count.
bool is_file_utf8(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::u8path(path), ec);
}

std::string candidate_in(const std::string& folder)
{
    if (folder.empty()) return {};
    const std::string exe = folder + ov_platform_sep() + OV_KELVO_EXE_NAME;
    return is_file_utf8(exe) ? exe : std::string();
}

} // namespace

void ov_kelvo_set_app_ops_for_test(const OvKelvoAppOps* ops)
{
    test_ops = ops;
}

std::string ov_kelvo_find_wallet_app()
{
    const std::string folder = ov_kelvo_parent_dir(exe_path());
    std::string exe = candidate_in(folder);
    if (exe.empty()) exe = candidate_in(ov_kelvo_parent_dir(folder));
    return exe;
}

OvKelvoShown ov_kelvo_show_wallet_app_result()
{
    if (raise_window(OV_KELVO_WINDOW_CLASS)) return OvKelvoShown::raised;
    const std::string exe = ov_kelvo_find_wallet_app();
    if (exe.empty()) return OvKelvoShown::not_found;
    // Started in this program's folder, also a Kelvo.exe found in the folder above: both then
    // resolve relative paths (the legacy userinfo files among them) against the same folder.
    const std::string work_dir = ov_kelvo_parent_dir(exe_path());
    return start_program(exe, work_dir) ? OvKelvoShown::started : OvKelvoShown::start_failed;
}

bool ov_kelvo_show_wallet_app()
{
    const OvKelvoShown shown = ov_kelvo_show_wallet_app_result();
    return shown == OvKelvoShown::raised || shown == OvKelvoShown::started;
}
