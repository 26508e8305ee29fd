// Every test program initialises libcurl once and guards the wallet library's requests: a
// request may name only a loopback host (or the home host pinned to loopback) and may open
// sockets only to loopback peers. Anything else is refused and fails the running test. The
// options the client sets are recorded per request, so tests can read the policy back, and a
// request set up with certificate or host-name checks off fails the running test too.
#include "support/net_guard.h"

#include "net/http.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::mutex seen_mutex;                          // guards seen and open_request
std::vector<OvTestHttpOptions> seen;            // one entry per request set up
std::unordered_map<CURL*, size_t> open_request; // handle -> its latest entry in seen

bool loopback_ipv4(const std::string& host)
{
    if (host.rfind("127.", 0) != 0) return false;
    int dots = 0;
    for (char c : host) {
        if (c == '.') ++dots;
        else if (c < '0' || c > '9') return false;
    }
    return dots == 3;
}

// Host of a URL: between "://" (or the start) and the next "/", "?", "#" or port colon.
std::string url_host(const std::string& url)
{
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    if (start < url.size() && url[start] == '[') {
        size_t close = url.find(']', start);
        return close == std::string::npos ? std::string() : url.substr(start + 1, close - start - 1);
    }
    size_t end = url.find_first_of(":/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string peer_text(const curl_sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = {0};
    if (address->family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address->addr);
        inet_ntop(AF_INET, const_cast<in_addr*>(&in->sin_addr), text, sizeof(text));
    } else if (address->family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address->addr);
        inet_ntop(AF_INET6, const_cast<in6_addr*>(&in6->sin6_addr), text, sizeof(text));
    }
    return text;
}

// Runs before any name is looked up, for the first URL and for every redirect hop; the home
// host pinned to loopback never gets here (its address comes from the resolve list).
int refuse_outside_resolves(void*, void*, void* handle)
{
    char* url = nullptr;
    curl_easy_getinfo(static_cast<CURL*>(handle), CURLINFO_EFFECTIVE_URL, &url);
    std::string host = url_host(url ? url : "");
    if (ov_test_is_loopback_host(host)) return 0;
    ADD_FAILURE() << "request to a non-loopback host: " << host;
    return 1;
}

curl_socket_t refuse_outside_peers(void*, curlsocktype, curl_sockaddr* address)
{
    std::string peer = peer_text(address);
    if (!ov_test_is_loopback_host(peer)) {
        ADD_FAILURE() << "connection to a non-loopback address: " << peer;
        return CURL_SOCKET_BAD;
    }
    return socket(address->family, address->socktype, address->protocol);
}

bool tls_checks_on(CURLoption option, const std::string& value)
{
    if (option == CURLOPT_SSL_VERIFYPEER) return value == "1";
    if (option == CURLOPT_SSL_VERIFYHOST) return value == "2";
    return true;
}

// Every request starts with its URL; the options after it on the same handle are its own.
void record_option(CURL* handle, CURLoption option, const std::string& value)
{
    if (!tls_checks_on(option, value)) ADD_FAILURE() << "TLS check switched off: option " << option << " = " << value;
    std::lock_guard<std::mutex> lock(seen_mutex);
    auto open = open_request.find(handle);
    if (option == CURLOPT_URL || open == open_request.end()) {
        seen.emplace_back();
        open = open_request.insert_or_assign(handle, seen.size() - 1).first;
    }
    seen[open->second][option] = value;
}

// Runs once the client has set a handle up: the checks must be on before anything is sent.
void check_policy_then_guard(CURL* handle)
{
    OvTestHttpOptions options;
    {
        std::lock_guard<std::mutex> lock(seen_mutex);
        auto open = open_request.find(handle);
        if (open != open_request.end()) options = seen[open->second];
    }
    if (options[CURLOPT_SSL_VERIFYPEER] != "1" || options[CURLOPT_SSL_VERIFYHOST] != "2")
        ADD_FAILURE() << "request set up without certificate and host-name checks";
    if (options[CURLOPT_PROTOCOLS_STR].empty() || options[CURLOPT_REDIR_PROTOCOLS_STR].empty())
        ADD_FAILURE() << "request set up without its protocol limits";
    ov_test_guard_handle(handle);
}

class ClearRequestsPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { ov_test_http_requests_clear(); }
};

class NetEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        curl_global_init(CURL_GLOBAL_ALL);
        ov_kelvo_http_set_option_hook_for_test(record_option);
        ov_kelvo_http_set_handle_hook(check_policy_then_guard);
        ::testing::UnitTest::GetInstance()->listeners().Append(new ClearRequestsPerTest);
    }
    void TearDown() override
    {
        ov_kelvo_http_set_handle_hook(nullptr);
        ov_kelvo_http_set_option_hook_for_test(nullptr);
        curl_global_cleanup();
    }
};

::testing::Environment* const net_environment = ::testing::AddGlobalTestEnvironment(new NetEnvironment);

} // namespace

bool ov_test_is_loopback_host(const std::string& host)
{
    return host == "localhost" || host == "::1" || loopback_ipv4(host);
}

void ov_test_guard_handle(CURL* handle)
{
    curl_easy_setopt(handle, CURLOPT_RESOLVER_START_FUNCTION, refuse_outside_resolves);
    curl_easy_setopt(handle, CURLOPT_RESOLVER_START_DATA, handle);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, refuse_outside_peers);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, nullptr);
}

std::vector<OvTestHttpOptions> ov_test_http_requests()
{
    std::lock_guard<std::mutex> lock(seen_mutex);
    return seen;
}

OvTestHttpOptions ov_test_http_last_request()
{
    std::lock_guard<std::mutex> lock(seen_mutex);
    return seen.empty() ? OvTestHttpOptions() : seen.back();
}

void ov_test_http_requests_clear()
{
    std::lock_guard<std::mutex> lock(seen_mutex);
    seen.clear();
    open_request.clear();
}
