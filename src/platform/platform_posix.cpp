// POSIX implementation of the platform layer. It serves the native build, which exists for
// tests: the window and program-start calls report false, and data protection is a real
// AES-256-GCM stand-in for the Windows current-user protection.
#include "platform/platform.h"
#include "platform/test_seams.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// Sealed layout: magic, 2-byte big-endian description length, description, nonce, ciphertext,
// tag. Like the Windows blob the description is stored in the clear; it is bound as AAD (with
// the magic and its length), so it cannot be altered without the blob failing to open.
const char seal_magic[4] = {'Z', 'T', 'P', '1'};
// Sizes of the GCM nonce, the GCM tag and the AES-256 key; with the 4-byte magic and the 2-byte
// length, a sealed blob is at least 4 + 2 + 12 + 16 = 34 bytes long, the bound
// ov_platform_unprotect checks before anything else.
const size_t nonce_len = 12;
const size_t tag_len = 16;
const size_t key_len = 32;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Wipes the key however the function that loaded it returns.
struct KeyGuard {
    // Zero-initialised, so a key that is never loaded is still all zeroes when it is wiped.
    std::array<uint8_t, key_len> bytes{};
    ~KeyGuard() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

// Builds "error: <what>: <strerror text>" from errno as it stands when this is called.
std::string errno_text(const char* what)
{
    return std::string("error: ") + what + ": " + std::strerror(errno);
}

// Loops because write may accept fewer bytes than asked; EINTR is retried, and a write of 0 bytes
// counts as failure so the loop cannot spin forever.
bool write_all(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Returns false when the file ends before n bytes were read, e.g. a file shorter than the key.
bool read_all(int fd, uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Examples: "/a/b/k" gives "/a/b", "/k" gives "/", and "k" (no slash) gives ".".
std::string parent_folder(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Makes a rename durable. Best effort: the rename itself has already happened.
void sync_folder(const std::string& folder)
{
    // O_DIRECTORY makes the open fail unless the path is a folder.
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The per-user key lives in the user's configuration folder, away from the data folder whose
// files it protects, so a copy of the data folder alone does not open them.
std::string key_folder()
{
    std::string base;
    // XDG_CONFIG_HOME is used only when it is set and absolute; a relative value falls back to
    // HOME.
    if (ov_platform_getenv("XDG_CONFIG_HOME", base) && !base.empty() && base[0] == '/') return base + "/zelmar-tovani";
    std::string home;
    // Without HOME, the home folder comes from the password entry of the effective user; when
    // there is none, "" is returned and load_key reports it.
    if (!ov_platform_getenv("HOME", home) || home.empty()) {
        const passwd* pw = ::getpwuid(::geteuid());
        if (!pw || !pw->pw_dir) return {};
        home = pw->pw_dir;
    }
    return home + "/.config/zelmar-tovani";
}

// Parents are created with default modes and their errors are ignored; only the last folder is
// made 0700, and an existing one is accepted whatever its mode.
bool make_private_folder(const std::string& folder, std::string& err)
{
    std::error_code ec;
    std::filesystem::create_directories(parent_folder(folder), ec);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        err = errno_text("cannot create the key folder");
        return false;
    }
    return true;
}

// Writes a fresh key under a private temporary name, then publishes it with link(), which
// fails when the name exists: a racing process never sees a half-written key file.
bool create_key_file(const std::string& folder, const std::string& path, std::string& err)
{
    if (!make_private_folder(folder, err)) return false;
    KeyGuard key;
    if (RAND_bytes(key.bytes.data(), key_len) != 1) {
        err = "error: no random bytes for the protection key";
        return false;
    }
    // The process id plus a per-process counter keeps temporary names apart across processes and
    // threads; O_EXCL refuses a name that already exists.
    static std::atomic<unsigned> serial{0};
    std::string tmp = path + "." + std::to_string(::getpid()) + "." + std::to_string(serial++) + ".new";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = errno_text("cannot create the protection key");
        return false;
    }
    // fchmod sets exactly 0600 whatever the umask, the mode read_key_file demands; fsync puts the
    // key on disk before link publishes it.
    bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, key.bytes.data(), key_len) && ::fsync(fd) == 0;
    ::close(fd);
    // EEXIST means another process published its key first; this key is then dropped and both read
    // the winner's file. The temporary name is unlinked in every case, since after link the key
    // lives on under path.
    if (ok && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
    if (!ok) err = errno_text("cannot write the protection key");
    ::unlink(tmp.c_str());
    // Makes the new link and the removed temporary name durable.
    sync_folder(folder);
    return ok;
}

// Reads the key only from a regular file of this user that nobody else can read.
bool read_key_file(const std::string& path, std::array<uint8_t, key_len>& key, std::string& err)
{
    // O_NOFOLLOW refuses a symbolic link at the key path.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        err = errno_text("cannot open the protection key");
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // Any group or other permission bit is refused, e.g. mode 0640 fails here.
    if (ok && (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)) {
        err = "error: the protection key file must be a regular file of this user with mode 0600";
        ok = false;
    } else if (ok && st.st_size != static_cast<off_t>(key_len)) {
        err = "error: the protection key file does not hold 32 bytes";
        ok = false;
    } else if (ok && !read_all(fd, key.data(), key_len)) {
        err = errno_text("cannot read the protection key");
        ok = false;
    }
    ::close(fd);
    // Wipes whatever part of the key a failed read left behind.
    if (!ok) OPENSSL_cleanse(key.data(), key.size());
    return ok;
}

// Loads the user's key, creating it on first use (create_new false: only an existing key).
bool load_key(bool create_new, std::array<uint8_t, key_len>& key, std::string& err)
{
    std::string folder = key_folder();
    if (folder.empty()) {
        err = "error: no home folder for the protection key";
        return false;
    }
    std::string path = folder + "/protect.key";
    // A key is created only for sealing and only when none exists; when unsealing, a missing file
    // fails in read_key_file, since no blob could open without it.
    if (create_new && ::access(path.c_str(), F_OK) != 0 && !create_key_file(folder, path, err)) return false;
    return read_key_file(path, key, err);
}

// Writes the low 16 bits big-endian, e.g. 300 becomes 0x01 0x2C; callers keep v at most 0xffff.
void put_u16(std::vector<uint8_t>& out, size_t v)
{
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v & 0xff));
}

bool seal(const std::array<uint8_t, key_len>& key, const std::vector<uint8_t>& plain, const std::string& description,
          std::vector<uint8_t>& out, std::string& err)
{
    out.assign(seal_magic, seal_magic + sizeof seal_magic);
    put_u16(out, description.size());
    out.insert(out.end(), description.begin(), description.end());
    size_t header = out.size();
    // Sized once so the nonce and body pointers below stay valid. Example: description "ab" and 10
    // plain bytes give header 8 and 8 + 12 + 10 + 16 = 46 bytes.
    out.resize(header + nonce_len + plain.size() + tag_len);
    uint8_t* nonce = out.data() + header;
    uint8_t* body = nonce + nonce_len;
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0, fin = 0;
    bool ok = ctx && RAND_bytes(nonce, nonce_len) == 1 &&
              EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
              EVP_EncryptUpdate(ctx.get(), nullptr, &len, out.data(), static_cast<int>(header)) == 1 &&
              EVP_EncryptUpdate(ctx.get(), body, &len, plain.data(), static_cast<int>(plain.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.get(), body + len, &fin) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, tag_len, body + plain.size()) == 1;
    if (!ok) {
        // A failed seal leaves no partial blob.
        out.clear();
        err = "error: encryption failed";
    }
    return ok;
}

bool open_sealed(const std::array<uint8_t, key_len>& key, const std::vector<uint8_t>& sealed, size_t header,
                 std::vector<uint8_t>& plain, std::string& err)
{
    const uint8_t* nonce = sealed.data() + header;
    const uint8_t* body = nonce + nonce_len;
    // ov_platform_unprotect has checked that sealed.size() >= header + 28, so this cannot wrap.
    size_t body_len = sealed.size() - header - nonce_len - tag_len;
    // One block of spare room beyond the ciphertext for the decrypt calls to write into.
    std::vector<uint8_t> out(body_len + 16);
    uint8_t tag[tag_len];
    std::memcpy(tag, body + body_len, tag_len);
    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0, fin = 0;
    bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), nonce) == 1 &&
              EVP_DecryptUpdate(ctx.get(), nullptr, &len, sealed.data(), static_cast<int>(header)) == 1 &&
              EVP_DecryptUpdate(ctx.get(), out.data(), &len, body, static_cast<int>(body_len)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, tag_len, tag) == 1 &&
              EVP_DecryptFinal_ex(ctx.get(), out.data() + len, &fin) == 1;
    if (!ok) {
        // The unverified plain text never leaves this function.
        OPENSSL_cleanse(out.data(), out.size());
        err = "error: the protected data does not open for this user";
        return false;
    }
    // len + fin equals body_len, so the result has the original plain length.
    out.resize(static_cast<size_t>(len + fin));
    plain.swap(out);
    return true;
}

// Locks byte 0 with an open-file-description lock: unlike a classic fcntl lock it belongs to
// this open file, so closing another descriptor of the same file elsewhere does not drop it.
bool try_lock_byte0(int fd)
{
    // The {} zeroes l_pid, which an open-file-description lock requires.
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    // Non-blocking: fails with EAGAIN or EACCES while another open file holds the byte.
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

} // namespace

char ov_platform_sep()
{
    return '/';
}

bool ov_platform_getenv(const char* name, std::string& value)
{
    const char* v = std::getenv(name);
    if (!v) return false;
    value = v;
    return true;
}

bool ov_platform_setenv(const char* name, const char* value)
{
    return (value ? ::setenv(name, value, 1) : ::unsetenv(name)) == 0;
}

bool ov_platform_create_dirs(const std::string& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
}

bool ov_platform_protect(const std::vector<uint8_t>& plain, const std::string& description,
                         std::vector<uint8_t>& sealed, std::string& err)
{
    sealed.clear();
    // The description must fit the 16-bit length field, and the plain size must fit the int length
    // given to the cipher.
    if (description.size() > 0xffff || plain.size() > 0x7fffff00) {
        err = "error: data too large to protect";
        return false;
    }
    KeyGuard key;
    // The first protect creates the per-user key.
    if (!load_key(true, key.bytes, err)) return false;
    return seal(key.bytes, plain, description, sealed, err);
}

bool ov_platform_unprotect(const std::vector<uint8_t>& sealed, std::vector<uint8_t>& plain, std::string& err)
{
    plain.clear();
    // Magic plus the 2-byte description length: 6 bytes.
    const size_t fixed = sizeof seal_magic + 2;
    if (sealed.size() < fixed + nonce_len + tag_len || std::memcmp(sealed.data(), seal_magic, sizeof seal_magic) != 0) {
        err = "error: not protected data";
        return false;
    }
    // Example: length bytes 0x00 0x05 give header 6 + 5 = 11.
    size_t header = fixed + ((size_t(sealed[4]) << 8) | sealed[5]);
    if (sealed.size() < header + nonce_len + tag_len) {
        err = "error: protected data is truncated";
        return false;
    }
    KeyGuard key;
    if (!load_key(false, key.bytes, err)) return false;
    return open_sealed(key.bytes, sealed, header, plain, err);
}

bool ov_platform_lock_byte0(const std::string& path, int timeout_ms, OvFileLock& lock, std::string& err)
{
    // Reset first so every failure leaves the lock marked as not held.
    lock.handle = -1;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = errno_text("cannot open the lock file");
        return false;
    }
    // A negative time-out never reaches the deadline test below; a time-out of 0 allows exactly
    // one attempt.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
    for (;;) {
        if (try_lock_byte0(fd)) {
            lock.handle = fd;
            return true;
        }
        // Only "held" and interrupted answers are retried; any other error ends the wait.
        if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
            err = errno_text("cannot lock the lock file");
            break;
        }
        if (timeout_ms >= 0 && std::chrono::steady_clock::now() >= deadline) {
            err = "error: the lock file is held by another process";
            break;
        }
        // Polls every 3 ms until the lock is free or the deadline passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    ::close(fd);
    return false;
}

void ov_platform_unlock_byte0(OvFileLock& lock)
{
    if (lock.handle < 0) return;
    int fd = static_cast<int>(lock.handle);
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    ::fcntl(fd, F_OFD_SETLK, &fl);
    ::close(fd);
    // Marks the lock as not held, so a second call returns at once.
    lock.handle = -1;
}

bool ov_platform_replace_file(const std::string& from, const std::string& to, std::string& err)
{
    int fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno_text("cannot open the new file");
        return false;
    }
    // The new file is flushed before the rename, so the name never points at contents that are not
    // yet on disk.
    bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) {
        err = errno_text("cannot flush the new file");
        return false;
    }
    // rename swaps the name in one step; when it fails, `to` keeps its old contents.
    if (::rename(from.c_str(), to.c_str()) != 0) {
        err = errno_text("cannot replace the file");
        return false;
    }
    // Best effort: a failed folder sync does not fail the call.
    sync_folder(parent_folder(to));
    return true;
}

bool ov_platform_write_file_atomic(const std::string& path, const std::string& bytes, std::string& err)
{
    // The temporary name is fixed as path + ".tmp", and an existing file of that name is
    // truncated.
    std::string tmp = path + ".tmp";
    // O_NOFOLLOW refuses a symbolic link at the temporary name.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        err = errno_text("cannot create the temporary file");
        return false;
    }
    bool ok = write_all(fd, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) && ::fsync(fd) == 0;
    if (!ok) err = errno_text("cannot write the temporary file");
    ::close(fd);
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        err = errno_text("cannot replace the file");
        ok = false;
    }
    // On any failure the temporary file is removed and `path` is untouched.
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    sync_folder(parent_folder(path));
    return true;
}

std::string ov_platform_exe_path()
{
    // readlink neither adds a terminator nor reports a cut, so a result that fills the buffer may
    // be cut; the buffer doubles (256, 512, …) until the result fits with room to spare.
    std::vector<char> buf(256);
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        // Without /proc the path is unknown and "" is returned.
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
        buf.resize(buf.size() * 2);
    }
}

// No windows exist in this build.
bool ov_platform_raise_window(const std::string&)
{
    return false;
}

// Starting programs is not offered in this build.
bool ov_platform_start_program(const std::string&, const std::string&)
{
    return false;
}

namespace {
// Atomic so that a test can install or clear the recorder while other threads open addresses.
std::atomic<OvPlatformUrlRecorder> url_recorder{nullptr};
}

void ov_platform_record_urls_for_test(OvPlatformUrlRecorder recorder)
{
    url_recorder.store(recorder);
}

// No browser is started here; only a test's recorder sees the address.
bool ov_platform_open_url(const std::string& url)
{
    if (url.rfind("https://", 0) != 0) return false;
    OvPlatformUrlRecorder record = url_recorder.load();
    // Without a recorder nothing is opened, and the call reports failure.
    if (!record) return false;
    record(url);
    return true;
}

bool ov_platform_stdout_is_terminal()
{
    // isatty returns 1 only for a terminal; a pipe or file gives 0.
    return ::isatty(STDOUT_FILENO) == 1;
}

// POSIX narrow texts are taken to be UTF-8 already.
std::string ov_platform_ansi_to_utf8(const std::string& ansi)
{
    return ansi;
}
