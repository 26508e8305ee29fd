// Points LOCALAPPDATA (the data folder's root) at a fresh temporary folder for one test and
// restores the old value and removes the folder afterwards.
#pragma once

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

struct ScopedAppData {
    std::filesystem::path root;
    bool had_old = false;
    std::string old;

    ScopedAppData()
    {
        static std::atomic<int> counter{0};
        if (const char* v = std::getenv("LOCALAPPDATA")) {
            had_old = true;
            old = v;
        }
        auto stamp = std::filesystem::file_time_type::clock::now().time_since_epoch().count();
        root = std::filesystem::temp_directory_path() /
               ("zt_appdata_" + std::to_string(stamp) + "_" + std::to_string(counter++));
        std::filesystem::create_directories(root);
        set(root.string());
    }
    ~ScopedAppData()
    {
        if (had_old) set(old);
        else unset();
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // The data folder under this root, with the native separator.
    std::string data_dir() const { return (root / "Orvanet").string(); }

    static void set(const std::string& value)
    {
#ifdef _WIN32
        _putenv_s("LOCALAPPDATA", value.c_str());
#else
        setenv("LOCALAPPDATA", value.c_str(), 1);
#endif
    }
    static void unset()
    {
#ifdef _WIN32
        _putenv_s("LOCALAPPDATA", "");
#else
        unsetenv("LOCALAPPDATA");
#endif
    }
};
