// TEMPORARY stand-in for the POSIX platform layer so the wallet tests link before the real
// one lands on main; delete this file when merging it. Not for production use: the
// "protection" below is a reversible mask, not encryption.
#ifndef _WIN32

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "platform/platform.h"

char ov_platform_sep() { return '/'; }

bool ov_platform_getenv(const char* name, std::string& value)
{
    const char* v = std::getenv(name);
    if (!v) return false;
    value = v;
    return true;
}

bool ov_platform_create_dirs(const std::string& path)
{
    if (path.empty()) return false;
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ov_platform_protect(const std::vector<uint8_t>& plain, const std::string& description,
                         std::vector<uint8_t>& sealed, std::string& err)
{
    sealed.assign({'T', 'M', 'P', '1'});
    for (uint8_t b : plain) sealed.push_back(static_cast<uint8_t>(b ^ 0xA5));
    return true;
}

bool ov_platform_unprotect(const std::vector<uint8_t>& sealed, std::vector<uint8_t>& plain, std::string& err)
{
    if (sealed.size() < 4 || sealed[0] != 'T' || sealed[1] != 'M' || sealed[2] != 'P' || sealed[3] != '1') {
        err = "not sealed";
        return false;
    }
    plain.clear();
    for (size_t i = 4; i < sealed.size(); ++i) plain.push_back(static_cast<uint8_t>(sealed[i] ^ 0xA5));
    return true;
}

bool ov_platform_lock_byte0(const std::string& path, int timeout_ms, OvFileLock& lock, std::string& err)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = "open failed";
        return false;
    }
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (::fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::close(fd);
            err = "timed out";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    lock.handle = fd;
    return true;
}

void ov_platform_unlock_byte0(OvFileLock& lock)
{
    if (lock.handle < 0) return;
    ::close(static_cast<int>(lock.handle));
    lock.handle = -1;
}

bool ov_platform_replace_file(const std::string& from, const std::string& to, std::string& err)
{
    if (std::rename(from.c_str(), to.c_str()) == 0) return true;
    err = "rename failed";
    return false;
}

bool ov_platform_write_file_atomic(const std::string& path, const std::string& bytes, std::string& err)
{
    const std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !ok) return false;
    return ov_platform_replace_file(tmp, path, err);
}

std::string ov_platform_exe_path()
{
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

#endif
