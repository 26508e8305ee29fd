// TEMPORARY stand-in for the shared fake-service harness (see home_fake_tmp.h).
#include "support/home_fake_tmp.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using socket_t = SOCKET;
// One close name and failed-socket value for Winsock and POSIX alike, so the code below is shared.
static void close_socket(socket_t s) { closesocket(s); }
static const socket_t kBadSocket = INVALID_SOCKET;
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using socket_t = int;
static void close_socket(socket_t s) { close(s); }
static const socket_t kBadSocket = -1;
#endif

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

// Shared by the test thread and the accept thread: mutex guards routes and requests, and the
// accept loop polls stopping.
struct TmpFakeServer {
    socket_t listener = kBadSocket;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::thread thread;
    std::mutex mutex;  // guards routes and requests
    // Keyed by "METHOD target" with the query kept in target, so a route matches only that exact
    // text.
    std::map<std::string, TmpFakeReply> routes;
    std::vector<std::string> requests;
};

namespace {

// Codes other than the four listed get the reason phrase "Status".
const char* reason_of(int status)
{
    switch (status) {
    case 200: return "OK";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
    }
}

void send_all(socket_t s, const std::string& data)
{
    size_t sent = 0;
    while (sent < data.size()) {
        int n = send(s, data.data() + sent, static_cast<int>(data.size() - sent), 0);
        // An error or closed peer ends sending early without reporting it.
        if (n <= 0) return;
        sent += static_cast<size_t>(n);
    }
}

std::string read_head(socket_t s)
{
    std::string head;
    char buf[1024];
    // Stops at the blank line ending the headers, at 64 KiB, or when the peer closes; body bytes
    // read along with the head are ignored, since no body is ever read.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        int n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
    }
    return head;
}

void serve_one(TmpFakeServer* server, socket_t client)
{
    std::string head = read_head(client);
    std::string line = head.substr(0, head.find("\r\n"));
    size_t sp1 = line.find(' '), sp2 = line.rfind(' ');
    std::string method = sp1 == std::string::npos ? line : line.substr(0, sp1);
    // "GET /a?b=1 HTTP/1.1" gives method "GET" and target "/a?b=1"; a line with fewer than two
    // spaces gives target "".
    std::string target = (sp1 == std::string::npos || sp2 <= sp1) ? "" : line.substr(sp1 + 1, sp2 - sp1 - 1);
    TmpFakeReply reply = tmp_fake_reply(404, "{\"error\":\"not found\"}");
    {
        std::lock_guard<std::mutex> guard(server->mutex);
        // Logged before the lookup, so unmatched requests appear too and get the 404 JSON reply.
        server->requests.push_back(method + " " + target);
        auto it = server->routes.find(method + " " + target);
        if (it != server->routes.end()) reply = it->second;
    }
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
    out += "Content-Type: " + reply.content_type + "\r\n";
    if (!reply.location.empty()) out += "Location: " + reply.location + "\r\n";
    // Connection: close plus the close below means each connection serves one request.
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
    send_all(client, out);
    close_socket(client);
}

void accept_loop(TmpFakeServer* server)
{
    while (!server->stopping.load()) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(server->listener, &readable);
        // The 20 ms timeout lets the loop recheck stopping while idle; connections are served one
        // at a time on this thread.
        timeval wait{0, 20000};
        int ready = select(static_cast<int>(server->listener) + 1, &readable, nullptr, nullptr, &wait);
        if (ready <= 0) continue;
        socket_t client = accept(server->listener, nullptr, nullptr);
        if (client == kBadSocket) continue;
        serve_one(server, client);
    }
}

} // namespace

TmpFakeReply tmp_fake_reply(int status, const std::string& body, const std::string& content_type)
{
    TmpFakeReply r;
    r.status = status;
    r.body = body;
    r.content_type = content_type;
    return r;
}

TmpFakeServer* tmp_fake_start()
{
#ifdef _WIN32
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return nullptr;
#endif
    auto* server = new TmpFakeServer;
    server->listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, read back by getsockname.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // Any failed step closes what was opened and returns nullptr.
    if (server->listener == kBadSocket || bind(server->listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(server->listener, 64) != 0 ||
        getsockname(server->listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (server->listener != kBadSocket) close_socket(server->listener);
        delete server;
        return nullptr;
    }
    server->port = ntohs(addr.sin_port);
    server->thread = std::thread(accept_loop, server);
    return server;
}

void tmp_fake_stop(TmpFakeServer* server)
{
    // A null server, as a failed start returns, is ignored.
    if (!server) return;
    // Join waits up to one select timeout plus any request being served; the listener is closed
    // only afterwards, so the loop never selects on a closed socket.
    server->stopping.store(true);
    server->thread.join();
    close_socket(server->listener);
    delete server;
}

std::string tmp_fake_base(TmpFakeServer* server) { return "http://127.0.0.1:" + std::to_string(server->port); }

void tmp_fake_route(TmpFakeServer* server, const std::string& method, const std::string& target,
                    const TmpFakeReply& reply)
{
    std::lock_guard<std::mutex> guard(server->mutex);
    // Setting the same method and target again replaces the earlier reply.
    server->routes[method + " " + target] = reply;
}

std::vector<std::string> tmp_fake_requests(TmpFakeServer* server)
{
    std::lock_guard<std::mutex> guard(server->mutex);
    // A copy taken under the lock, safe to read while the server keeps logging.
    return server->requests;
}

void tmp_fake_clear_requests(TmpFakeServer* server)
{
    std::lock_guard<std::mutex> guard(server->mutex);
    server->requests.clear();
}
