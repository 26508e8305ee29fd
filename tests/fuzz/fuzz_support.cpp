/*
 * Shuts every fuzz program in, once per process. A fresh mkdtemp folder under TMPDIR, or /tmp,
 * becomes the home, config and local-data folders, and a fixed protection key is placed there.
 * libcurl is then started and every handle is hooked so that name lookup and sockets fail.
 * Settings naming only loopback port 9 are also put in force. The folder is removed at process
 * exit. The helpers turn inputs into text and write files, and both init and the writer abort when
 * they cannot set the scene.
 */
#include "fuzz_support.h"

#include "base/settings.h"
#include "net/http.h"
#include "platform/platform.h"

#include <curl/curl.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Empty until zt_fuzz_init runs, and it also serves as that function's done-once flag.
std::string scratch;

// A closed port on loopback: should a request ever get past the hook, it still ends here.
const char* const kDeadEnd = "http://127.0.0.1:9";

int refuse_lookup(void*, void*, void*)
{
    // A non-zero return from the resolver-start callback makes libcurl abandon the transfer before
    // any name is resolved.
    return 1;
}

curl_socket_t refuse_socket(void*, curlsocktype, curl_sockaddr*)
{
    // Returning CURL_SOCKET_BAD fails the connection before any socket is opened.
    return CURL_SOCKET_BAD;
}

void refuse_network(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_RESOLVER_START_FUNCTION, refuse_lookup);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, refuse_socket);
}

void dead_end_settings()
{
    OvSettings s = ov_settings_builtin();
    s.home_ipv4 = "127.0.0.1";
    s.home_port = 9;
    s.home_base = s.woc_base = s.onesat_host = s.arc_base = s.product_page = kDeadEnd;
    s.onesat_base = std::string(kDeadEnd) + "/api";
    // Aborts rather than fuzzing with the built-in endpoints still in force.
    if (!ov_settings_set_for_test(s)) {
        std::fprintf(stderr, "fuzz: loopback settings refused\n");
        std::abort();
    }
}

void make_scratch()
{
    std::string base;
    if (!ov_platform_getenv("TMPDIR", base) || base.empty()) base = "/tmp";
    std::string pattern = base + "/zt-fuzz-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) {
        std::fprintf(stderr, "fuzz: no scratch folder under %s\n", base.c_str());
        std::abort();
    }
    scratch = name.data();
    std::atexit([] {
        // The error_code form keeps remove_all from throwing during exit.
        std::error_code ec;
        std::filesystem::remove_all(scratch, ec);
    });
}

// The protection key file as the platform layer wants it: 32 bytes, mode 0600, folder 0700.
void place_protect_key()
{
    const std::string folder = scratch + "/config/zelmar-tovani";
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    zt_fuzz_write(folder + "/protect.key", std::string(32, static_cast<char>(kZtFuzzProtectKeyByte)));
    ::chmod((folder + "/protect.key").c_str(), 0600);
}

} // namespace

void zt_fuzz_init()
{
    if (!scratch.empty()) return;
    make_scratch();
    ov_platform_setenv("LOCALAPPDATA", scratch.c_str());
    ov_platform_setenv("XDG_CONFIG_HOME", (scratch + "/config").c_str());
    ov_platform_setenv("HOME", (scratch + "/home").c_str());
    ov_platform_setenv("ZT_LOOPBACK_ENDPOINTS", nullptr);
    place_protect_key();
    // Runs before the hook and settings, so libcurl is set up before any handle can exist.
    curl_global_init(CURL_GLOBAL_ALL);
    ov_kelvo_http_set_handle_hook(refuse_network);
    dead_end_settings();
}

const std::string& zt_fuzz_scratch()
{
    return scratch;
}

std::string zt_fuzz_text(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

void zt_fuzz_write(const std::string& path, const std::string& bytes)
{
    std::error_code ec;
    // A folder that cannot be made is not reported here; the open then fails and the state check
    // below catches it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so a failed open, write or flush all lead to the abort.
    if (!out) {
        std::fprintf(stderr, "fuzz: cannot write %s\n", path.c_str());
        std::abort();
    }
}
