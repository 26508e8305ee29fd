/*
 * Writes the bytes under a temporary name unique to the call and lets the platform replace the
 * target with it, removing the temporary file when either step fails.
 */
#include "inventory/file_replace.h"

#include "base/clock.h"
#include "platform/platform.h"
#include "wallet/file_io.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace {

std::atomic<uint64_t> g_temp_counter{0};

std::string temp_path_for(const std::string& path)
{
    // The name joins steady-clock nanoseconds, the thread-id hash reduced mod 1000000007 and a
    // process-wide counter, for example "a.nam.1200-42-7.tmp".
    const uint64_t n = g_temp_counter.fetch_add(1);
    const size_t tid = std::hash<std::thread::id>{}(std::this_thread::get_id());
    return path + "." + std::to_string(ov_kelvo_steady_ns()) + "-" + std::to_string(tid % 1000000007u) + "-" +
           std::to_string(n) + ".tmp";
}

}  // namespace

bool ov_kelvo_replace_with(const std::string& path, const std::string& bytes)
{
    const std::string tmp = temp_path_for(path);
    std::string err;
    if (ov_kelvo_write_file(tmp, bytes) && ov_platform_replace_file(tmp, path, err)) return true;
    ov_kelvo_remove_file(tmp);
    return false;
}
