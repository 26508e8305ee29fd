/*
 * A small HTTP/1.1 server on loopback for network tests. start binds port 0 and runs an accept
 * thread that polls the listener and starts one serving thread per connection; each serving thread
 * reads request heads and bodies, logs every request, picks an answer from the scripted routes and
 * writes it, keeping the connection open between requests. Routes, the log, the open sockets and
 * the thread list are shared under mutex_, and stopping_ is checked by every loop. stop sets
 * stopping_, shuts the open sockets, wakes delayed answers and joins all threads. The file also
 * builds settings that point every service base at the fake and records the HTTP client's back-off
 * sleeps.
 */
#include "support/fake_service.h"
#include "base/test_seams.h"
#include "support/fake_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
using Sock = SOCKET;
const Sock bad_sock = INVALID_SOCKET;
const int send_flags = 0;
void close_sock(Sock s) { closesocket(s); }
void shutdown_sock(Sock s) { shutdown(s, SD_BOTH); }
// Windows takes the time-out as a DWORD of milliseconds and POSIX as a timeval: 5000 ms becomes {5
// s, 0 µs}.
void set_send_timeout(Sock s, int ms)
{
    DWORD value = static_cast<DWORD>(ms);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&value), sizeof(value));
}
void network_start()
{
    // The function-local static runs WSAStartup once per process, however many services start.
    static bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    (void)started;
}
#else
using Sock = int;
const Sock bad_sock = -1;
const int send_flags = MSG_NOSIGNAL;  // a client that hung up must not kill the test program
void close_sock(Sock s) { close(s); }
void shutdown_sock(Sock s) { shutdown(s, SHUT_RDWR); }
void set_send_timeout(Sock s, int ms)
{
    timeval value{ms / 1000, (ms % 1000) * 1000};
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof(value));
}
void network_start() {}
#endif

// Accept and read loops wait at most this long in select, so a stop is noticed within about 20 ms.
constexpr int poll_ms = 20;
// A client that stops reading (a body cap, a time-out) must not leave an answer thread blocked
// in send for ever: wine does not always wake a blocked send when the socket is shut down.
constexpr int send_timeout_ms = 5000;

Sock to_sock(uintptr_t s) { return static_cast<Sock>(s); }
uintptr_t from_sock(Sock s) { return static_cast<uintptr_t>(s); }

// Used for request times measured from start, in nanoseconds.
int64_t steady_ns()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Returns false on time-out and on error alike; the first argument of select is needed on POSIX
// and ignored by Winsock.
bool readable(Sock s, int ms)
{
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval tv{ms / 1000, (ms % 1000) * 1000};
    return select(static_cast<int>(s) + 1, &set, nullptr, nullptr, &tv) > 0;
}

// Sends in pieces of at most 1 MiB so the length fits the int that send takes; a send returning 0
// or less, including on the send time-out, fails the whole call.
bool send_all(Sock s, const std::string& data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        size_t chunk = std::min<size_t>(data.size() - sent, 1 << 20);
        int n = send(s, data.data() + sent, static_cast<int>(chunk), send_flags);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// ASCII-only lowering, used for header names and for the compared values of expect and connection.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// Trims spaces and tabs only; an all-blank string gives an empty one.
std::string trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(" \t");
    return s.substr(a, b - a + 1);
}

// Statuses not listed still go out with their number, just with a generic reason phrase.
const char* reason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Request line and headers of one request head (without the blank line).
bool parse_head(const std::string& head, OvFakeRequest& request)
{
    // The request line is split at its first two spaces: "GET /a?b=1 HTTP/1.1" gives method GET,
    // path /a and query b=1. A line without two spaces fails. Header names are trimmed and
    // lowered, values trimmed, lines without a colon skipped, and repeated headers kept in order.
    size_t line_end = head.find("\r\n");
    std::string line = head.substr(0, line_end);
    size_t sp1 = line.find(' ');
    size_t sp2 = line.find(' ', sp1 == std::string::npos ? sp1 : sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) return false;
    request.method = line.substr(0, sp1);
    std::string target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t q = target.find('?');
    request.path = target.substr(0, q);
    request.query = q == std::string::npos ? std::string() : target.substr(q + 1);
    // With no CRLF the head is just the request line, so no headers are read.
    size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string h = head.substr(pos, end - pos);
        size_t colon = h.find(':');
        if (colon != std::string::npos)
            request.headers.emplace_back(lower(trim(h.substr(0, colon))), trim(h.substr(colon + 1)));
        pos = end + 2;
    }
    return true;
}

// Status 404 with body "x" and no headers gives "HTTP/1.1 404 Not Found\r\nContent-Length:
// 1\r\n\r\nx". no_length drops the length and adds Connection: close, since the body then ends
// when the connection closes.
std::string answer_text(const OvFakeAnswer& answer)
{
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " " + reason(answer.status) + "\r\n";
    for (const auto& h : answer.headers) out += h.first + ": " + h.second + "\r\n";
    if (!answer.no_length) out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    if (answer.close_after || answer.no_length) out += "Connection: close\r\n";
    out += "\r\n";
    out += answer.body;
    return out;
}

// An empty method or query in the route matches any; a prefix route needs the path to start with
// route.path (rfind at 0), and otherwise the path must be equal.
bool route_matches(const OvFakeRoute& route, const OvFakeRequest& request)
{
    if (!route.method.empty() && route.method != request.method) return false;
    bool path_ok = route.prefix ? request.path.rfind(route.path, 0) == 0 : request.path == route.path;
    if (!path_ok) return false;
    return route.query.empty() || route.query == request.query;
}

// Two routes with equal fields share one Route entry, so queued answers, a handler and a default
// set for the same route combine.
bool same_route(const OvFakeRoute& a, const OvFakeRoute& b)
{
    return a.method == b.method && a.path == b.path && a.prefix == b.prefix && a.query == b.query;
}

} // namespace

// Names are compared exactly and parse_head stored them lowered, so callers pass lowercase names;
// the first match wins and a missing header gives an empty string.
std::string OvFakeRequest::header(const std::string& name) const
{
    for (const auto& h : headers)
        if (h.first == name) return h.second;
    return {};
}

// Items are split at '&' and the name is the part before '='; no percent-decoding is done. For
// query "a=1&b", param("a") is "1" and param("b") is empty, like a missing name. The loop bound
// pos <= size also checks a trailing empty item.
std::string OvFakeRequest::param(const std::string& name) const
{
    size_t pos = 0;
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        std::string item = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        size_t eq = item.find('=');
        if (item.substr(0, eq) == name) return eq == std::string::npos ? std::string() : item.substr(eq + 1);
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return {};
}

OvFakeRoute ov_fake_route(const std::string& method, const std::string& path, const std::string& query)
{
    OvFakeRoute r;
    r.method = method;
    r.path = path;
    r.query = query;
    return r;
}

OvFakeRoute ov_fake_prefix(const std::string& method, const std::string& prefix)
{
    OvFakeRoute r;
    r.method = method;
    r.path = prefix;
    r.prefix = true;
    return r;
}

// Text answers always carry a text/plain Content-Type header.
OvFakeAnswer ov_fake_text(int status, const std::string& body)
{
    OvFakeAnswer a;
    a.status = status;
    a.body = body;
    a.headers.emplace_back("Content-Type", "text/plain");
    return a;
}

// The document is dumped without indentation and sent as application/json.
OvFakeAnswer ov_fake_json(const nlohmann::json& doc, int status)
{
    OvFakeAnswer a;
    a.status = status;
    a.body = doc.dump();
    a.headers.emplace_back("Content-Type", "application/json");
    return a;
}

// Requests that no route answers get a 404 with an empty body until set_fallback changes it.
OvFakeService::OvFakeService()
{
    fallback_.status = 404;
}

// Stopping here joins every thread before the members they use are destroyed.
OvFakeService::~OvFakeService()
{
    stop();
}

std::string OvFakeService::base() const
{
    return "http://127.0.0.1:" + std::to_string(port_);
}

// Port 0 lets the system pick a free port, which getsockname reads back into port_. stopping_ is
// cleared before the accept thread starts, so a service can be started again after stop.
bool OvFakeService::start()
{
    network_start();
    Sock s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == bad_sock) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 || listen(s, 64) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close_sock(s);
        return false;
    }
    port_ = ntohs(addr.sin_port);
    listener_ = from_sock(s);
    listening_ = true;
    started_ns_ = steady_ns();
    stopping_ = false;
    acceptor_ = std::thread([this] { accept_loop(); });
    return true;
}

// The order matters: stopping_ is set and the open sockets shut down under the lock so blocked
// reads and sends end, the condition variable wakes delayed answers, and the acceptor is joined
// before threads_ is taken so that no thread is added after the swap. Serving threads are joined
// outside the lock because each takes mutex_ when it ends.
void OvFakeService::stop()
{
    if (!listening_) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (uintptr_t s : open_) shutdown_sock(to_sock(s));
    }
    stop_cv_.notify_all();
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        threads.swap(threads_);
    }
    for (std::thread& t : threads) t.join();
    close_sock(to_sock(listener_));
    listening_ = false;
}

void OvFakeService::accept_loop()
{
    // Polling with readable lets the loop see stopping_ between waits. Each socket gets
    // TCP_NODELAY and the send time-out, and a connection number that requests carry. stopping_ is
    // checked again under the lock, so a socket accepted while stop runs is closed instead of
    // being left out of open_.
    Sock listener = to_sock(listener_);
    while (!stopping_) {
        if (!readable(listener, poll_ms)) continue;
        Sock s = accept(listener, nullptr, nullptr);
        if (s == bad_sock) continue;
        int one = 1;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof(one));
        set_send_timeout(s, send_timeout_ms);
        int number = ++connections_;
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_) {
            close_sock(s);
            return;
        }
        open_.push_back(from_sock(s));
        threads_.emplace_back([this, s, number] { serve(from_sock(s), number); });
    }
}

// Returns true when the delay passed and false as soon as stop is requested, so delayed answers do
// not hold up stop.
bool OvFakeService::wait_or_stop(int delay_ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    return !stop_cv_.wait_for(lock, std::chrono::milliseconds(delay_ms), [this] { return stopping_.load(); });
}

// Serves requests one after another on one connection; buffer keeps bytes read past one request
// for the next one. read_more gives false on close, error or stop, which ends the loop. A missing
// Content-Length gives a length of 0. The request is logged before its answer is chosen, so a
// handler sees it in the log. A drop closes without answering. The socket leaves open_ under the
// lock before it is closed, so stop never shuts a closed socket.
void OvFakeService::serve(uintptr_t raw, int number)
{
    Sock s = to_sock(raw);
    std::string buffer;
    auto read_more = [&]() {
        while (!stopping_) {
            if (!readable(s, poll_ms)) continue;
            char chunk[65536];
            int n = recv(s, chunk, sizeof(chunk), 0);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
            return true;
        }
        return false;
    };
    for (;;) {
        size_t head_end;
        bool open = true;
        while (open && (head_end = buffer.find("\r\n\r\n")) == std::string::npos) open = read_more();
        if (!open) break;
        OvFakeRequest request;
        if (!parse_head(buffer.substr(0, head_end), request)) break;
        buffer.erase(0, head_end + 4);
        // strtoul of an empty or non-numeric header is 0, so such a request has an empty body.
        size_t length = std::strtoul(request.header("content-length").c_str(), nullptr, 10);
        if (lower(request.header("expect")) == "100-continue" && buffer.size() < length &&
            !send_all(s, "HTTP/1.1 100 Continue\r\n\r\n"))
            break;
        while (open && buffer.size() < length) open = read_more();
        if (!open) break;
        request.body = buffer.substr(0, length);
        buffer.erase(0, length);
        request.connection = number;
        // Milliseconds since start, e.g. a request 2.5 s after start gets at_ms 2500.
        request.at_ms = (steady_ns() - started_ns_) / 1000000;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            log_.push_back(request);
        }
        OvFakeAnswer answer = answer_for(request);
        if (answer.delay_ms > 0 && !wait_or_stop(answer.delay_ms)) break;
        if (answer.drop || !send_all(s, answer_text(answer))) break;
        if (answer.close_after || answer.no_length || lower(request.header("connection")) == "close") break;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < open_.size(); ++i) {
        if (open_[i] != raw) continue;
        open_.erase(open_.begin() + static_cast<ptrdiff_t>(i));
        break;
    }
    close_sock(s);
}

// Callers hold mutex_. Entries are held by unique_ptr so the returned reference stays valid when
// routes_ grows.
OvFakeService::Route& OvFakeService::route_for(const OvFakeRoute& match)
{
    for (auto& r : routes_)
        if (same_route(r->match, match)) return *r;
    routes_.push_back(std::make_unique<Route>());
    routes_.back()->match = match;
    return *routes_.back();
}

void OvFakeService::queue(const OvFakeRoute& route, const OvFakeAnswer& answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    route_for(route).queued.push_back(answer);
}

void OvFakeService::set_handler(const OvFakeRoute& route, OvFakeHandler handler)
{
    std::lock_guard<std::mutex> lock(mutex_);
    route_for(route).handler = std::move(handler);
}

void OvFakeService::set_default(const OvFakeRoute& route, const OvFakeAnswer& answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Route& r = route_for(route);
    r.has_default = true;
    r.fallback = answer;
}

void OvFakeService::set_fallback(const OvFakeAnswer& answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    fallback_ = answer;
}

void OvFakeService::clear_routes()
{
    std::lock_guard<std::mutex> lock(mutex_);
    routes_.clear();
}

// Routes are tried in the order they were first set. For the first match, queued answers are used
// first, one per request in order; then its handler; then its default. A matching route with none
// of these lets the search go on to later routes, and with no answer found the service-wide
// fallback is returned.
OvFakeAnswer OvFakeService::answer_for(const OvFakeRequest& request)
{
    OvFakeHandler handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& r : routes_) {
            if (!route_matches(r->match, request)) continue;
            if (!r->queued.empty()) {
                OvFakeAnswer a = r->queued.front();
                r->queued.pop_front();
                return a;
            }
            if (r->handler) {
                handler = r->handler;
                break;
            }
            if (r->has_default) return r->fallback;
        }
        // The handler is copied, so the call runs without mutex_ even if routes change meanwhile.
        if (!handler) return fallback_;
    }
    // Outside the lock: a handler may read the log or script further answers.
    return handler(request);
}

// Returns a copy of the log, so the caller can read it while requests keep arriving.
std::vector<OvFakeRequest> OvFakeService::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

std::vector<OvFakeRequest> OvFakeService::requests_to(const std::string& method, const std::string& path) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<OvFakeRequest> out;
    for (const OvFakeRequest& r : log_)
        if (r.method == method && r.path == path) out.push_back(r);
    return out;
}

void OvFakeService::clear_log()
{
    std::lock_guard<std::mutex> lock(mutex_);
    log_.clear();
}

// Starts from the built-in settings and points every service base, the home port and the product
// page at this service; home_ipv4 is set to loopback.
OvSettings ov_fake_settings(const OvFakeService& service)
{
    OvSettings s = ov_settings_builtin();
    const std::string b = service.base();
    s.home_host = "home.invalid";
    s.home_ipv4 = "127.0.0.1";
    s.home_port = service.port();
    s.home_base = b;
    s.woc_base = b + "/v1/bsv/main";
    s.onesat_host = b;
    s.onesat_base = b + "/api";
    s.arc_base = b + "/arc";
    s.product_page = b + "/tovani/version.txt";
    return s;
}

// A refused install is reported as a test failure instead of throwing, so the test still runs and
// fails.
OvFakeSettingsScope::OvFakeSettingsScope(const OvFakeService& service)
{
    if (!ov_settings_set_for_test(ov_fake_settings(service))) ADD_FAILURE() << "fake settings refused";
}

// Restores the settings for later tests.
OvFakeSettingsScope::~OvFakeSettingsScope()
{
    ov_settings_reset();
}

namespace {
// One record for the whole test program; OvFakeTest clears it in SetUp.
std::mutex sleeps_mutex;  // guards recorded_sleeps
std::vector<int> recorded_sleeps;
} // namespace

std::vector<int> ov_test_sleeps()
{
    std::lock_guard<std::mutex> lock(sleeps_mutex);
    return recorded_sleeps;
}

void ov_test_clear_sleeps()
{
    std::lock_guard<std::mutex> lock(sleeps_mutex);
    recorded_sleeps.clear();
}

// Appends under the same mutex that ov_test_sleeps and ov_test_clear_sleeps take.
void ov_test_record_sleep(int ms)
{
    std::lock_guard<std::mutex> lock(sleeps_mutex);
    recorded_sleeps.push_back(ms);
}
