#include "base/data_dir.h"

#include "platform/platform.h"

std::string ov_base_dir()
{
    std::string root;
    if (!ov_platform_getenv("LOCALAPPDATA", root) || root.empty()) root = ".";
    std::string dir = root + ov_platform_sep() + "Orvanet";
    ov_platform_create_dirs(dir);  // failures surface at the caller's own file operation
    return dir;
}
