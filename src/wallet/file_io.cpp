/*
 * Reads, writes, replaces, tests and removes whole files through C stdio, with each FILE held by a
 * unique_ptr whose deleter closes it on every early return. Reads size their buffer from the file
 * length before reading, and they wipe a partial or replaced buffer. ov_kelvo_atomic_write chains
 * ov_kelvo_write_file and ov_kelvo_replace_file. The replace goes through a test hook when one is
 * set, else through the platform layer.
 */
#include "wallet/file_io.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include "base/secure.h"
#include "platform/platform.h"
#include "wallet/test_seams.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

std::atomic<OvKelvoReplaceFn> replace_for_test{nullptr};

// Size of an open file, -1 when it cannot be told.
long file_size(std::FILE* f)
{
    if (std::fseek(f, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(f);
    if (std::fseek(f, 0, SEEK_SET) != 0) return -1;
    return size;
}

} // namespace

OvFileRead ov_kelvo_read_file_status(const std::string& path, std::string& out)
{
    // errno is cleared so the ENOENT test below reflects only this fopen.
    errno = 0;
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) return errno == ENOENT ? OvFileRead::missing : OvFileRead::failed;
    const long size = file_size(f.get());
    if (size < 0) return OvFileRead::failed;
    // Sized once from the length: a 300-byte file gets a 300-byte string and one fread.
    std::string bytes(static_cast<size_t>(size), '\0');
    // An empty file skips fread and succeeds with out emptied.
    const size_t got = size ? std::fread(&bytes[0], 1, bytes.size(), f.get()) : 0;
    // A short read wipes the partly filled buffer and leaves out untouched.
    if (got != bytes.size()) {
        ov_wipe(bytes);
        return OvFileRead::failed;
    }
    // The old contents of out are wiped before the swap so the buffer freed with bytes holds none
    // of them.
    ov_wipe(out);
    out.swap(bytes);
    return OvFileRead::ok;
}

bool ov_kelvo_read_file(const std::string& path, std::string& out)
{
    return ov_kelvo_read_file_status(path, out) == OvFileRead::ok;
}

bool ov_kelvo_write_file(const std::string& path, const std::string& bytes)
{
    FilePtr f(std::fopen(path.c_str(), "wb"));
    if (!f) return false;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return false;
    if (std::fflush(f.get()) != 0) return false;
    // release hands the FILE to fclose so its result is checked and the deleter does not close it
    // a second time.
    return std::fclose(f.release()) == 0;
}

bool ov_kelvo_atomic_write(const std::string& path, const std::string& bytes)
{
    const std::string side = path + ".ovnew";
    if (!ov_kelvo_write_file(side, bytes)) return false;
    return ov_kelvo_replace_file(side, path);
}

bool ov_kelvo_replace_file(const std::string& from, const std::string& to)
{
    // A hook set by ov_kelvo_set_replace_for_test takes over every replace, including those made
    // by ov_kelvo_atomic_write.
    const OvKelvoReplaceFn fn = replace_for_test.load();
    if (fn) return fn(from, to);
    std::string err;
    return ov_platform_replace_file(from, to, err);
}

void ov_kelvo_set_replace_for_test(OvKelvoReplaceFn fn)
{
    replace_for_test = fn;
}

bool ov_kelvo_file_exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool ov_kelvo_remove_file(const std::string& path)
{
    return std::remove(path.c_str()) == 0;
}

std::string ov_kelvo_parent_dir(const std::string& path)
{
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}
