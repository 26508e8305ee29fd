// TEMPORARY stand-in for the platform layer until platform_posix.cpp / platform_win32.cpp land;
// only the calls the ordinal and spent-set tests reach. Delete when the real layer is merged.
#include "platform/platform.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

char ov_platform_sep()
{
#ifdef _WIN32
    return '\\';
#else
    return '/';
#endif
}

// Returns false and leaves value untouched when the variable is unset.
bool ov_platform_getenv(const char* name, std::string& value)
{
    const char* v = std::getenv(name);
    if (!v) return false;
    value = v;
    return true;
}

bool ov_platform_create_dirs(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Also succeeds when creation reports an error but the path is already a directory.
    return !ec || std::filesystem::is_directory(path, ec);
}

bool ov_platform_replace_file(const std::string& from, const std::string& to, std::string& err)
{
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) err = "error: " + ec.message();
    return !ec;
}

bool ov_platform_write_file_atomic(const std::string& path, const std::string& bytes, std::string& err)
{
    // The bytes go to a sibling ".tmp" file first, so a failed write leaves any existing file at
    // path unchanged, though the temporary file may remain.
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) {
            err = "error: cannot open " + tmp;
            return false;
        }
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) {
            err = "error: cannot write " + tmp;
            return false;
        }
    }
    // The stream is closed by the end of its scope before the rename, and the rename's error text,
    // if any, becomes err.
    return ov_platform_replace_file(tmp, path, err);
}
