/*
 * Scope guards for tests. OvScratchDir makes a uniquely named folder under the system temp folder
 * and deletes it, with its content, on destruction. OvEnvRestore and OvCwdRestore record an
 * environment variable or the working folder when constructed and put it back when destroyed. Two
 * small helpers read and write whole files.
 */
#include "support/scratch_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/platform.h"

namespace fs = std::filesystem;

OvScratchDir::OvScratchDir()
{
    // The serial is shared by every instance and thread. Two folders made within the same clock
    // tick still get different names.
    static std::atomic<unsigned> serial{0};
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    // When no temp folder is known, path stays empty and the destructor does nothing.
    if (ec) return;
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // create_directory returns false for a name that already exists, so the next serial is tried.
    // After 100 misses, path is left empty.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = base / ("zt-test-" + std::to_string(stamp) + "-" + std::to_string(serial++));
        if (fs::create_directory(p, ec)) {
            path = p.string();
            return;
        }
    }
}

OvScratchDir::~OvScratchDir()
{
    if (path.empty()) return;
    std::error_code ec;
    // Gives the owner full rights on the folder itself first, so that a test which removed them
    // does not block remove_all. Errors are ignored.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

std::string OvScratchDir::join(const std::string& name) const
{
    return path + ov_platform_sep() + name;
}

OvEnvRestore::OvEnvRestore(const std::string& variable) : name(variable)
{
    was_set = ov_platform_getenv(name.c_str(), value);
}

OvEnvRestore::~OvEnvRestore()
{
    // was_set tells an unset variable from one set to empty. In the unset case nullptr is passed
    // rather than "".
    ov_platform_setenv(name.c_str(), was_set ? value.c_str() : nullptr);
}

OvCwdRestore::OvCwdRestore()
{
    std::error_code ec;
    // If the working folder cannot be read, saved stays empty and the destructor changes nothing.
    saved = fs::current_path(ec).string();
}

OvCwdRestore::~OvCwdRestore()
{
    std::error_code ec;
    if (!saved.empty()) fs::current_path(saved, ec);
}

std::string ov_test_read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool ov_test_write_file(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    // An error in creating the parent folders is ignored here; the open below then fails and false
    // is returned.
    if (!parent.empty()) fs::create_directories(parent, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}
