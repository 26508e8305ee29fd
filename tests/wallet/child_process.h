// Runs this test program again as a second process with one disabled test selected, so that
// inter-process behaviour (the registry's byte lock) is shown with two real processes. The
// child inherits the environment, LOCALAPPDATA included; they meet through files.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "wallet/file_io.h"

// Starts the program with only `test` run and waits for it to end; the system() status.
inline int zt_run_self(const std::string& test)
{
    std::string cmd = "\"" + ov_platform_exe_path() + "\" --gtest_filter=" + test + " --gtest_also_run_disabled_tests";
#ifdef _WIN32
    cmd = "\"" + cmd + " > NUL 2>&1\"";  // cmd.exe drops the outer pair of quotes
#else
    cmd += " > /dev/null 2>&1";
#endif
    return std::system(cmd.c_str());
}

// Polls for a file another process creates; false when it has not appeared in time.
inline bool zt_wait_for_file(const std::string& path, int timeout_ms = 60000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!ov_kelvo_file_exists(path)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}
