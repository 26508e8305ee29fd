// A scriptable HTTP/1.1 service on 127.0.0.1 that stands in for the chain services and the
// home server in tests. Each route (method and path, or a path prefix, optionally one exact
// query) answers from a queue of scripted answers, then from its handler, then from its
// default answer; unmatched requests get the fallback (404). Every request is logged and
// every accepted connection counted; connections stay open between requests (keep-alive).
// Handlers run on the connection's thread, so a handler can serve a whole simulated service.
#pragma once

#include "base/settings.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using OvFakeHeaders = std::vector<std::pair<std::string, std::string>>;

struct OvFakeRequest {
    std::string method;
    std::string path;    // without the query
    std::string query;   // after "?", still percent-encoded; "" when none
    OvFakeHeaders headers;  // names lower-cased
    std::string body;
    int connection = 0;  // 1-based number of the accepted connection it arrived on
    int64_t at_ms = 0;   // steady-clock milliseconds since the service started

    // The first header of that (lower-case) name, or "".
    std::string header(const std::string& name) const;
    // The raw value of one query parameter, or "" when absent.
    std::string param(const std::string& name) const;
};

struct OvFakeAnswer {
    int status = 200;
    std::string body;
    OvFakeHeaders headers;       // extra headers (Content-Length is added unless no_length)
    int delay_ms = 0;            // wait before answering
    bool drop = false;           // close the connection without answering
    bool close_after = false;    // answer with "Connection: close", then close
    bool no_length = false;      // no Content-Length: the body ends when the connection closes
};

using OvFakeHandler = std::function<OvFakeAnswer(const OvFakeRequest&)>;

struct OvFakeRoute {
    std::string method;  // "" matches any method
    std::string path;
    bool prefix = false; // path is a prefix of the request's path
    std::string query;   // when not "", the request's query must equal it
};

// Route builders: exact path, path prefix.
OvFakeRoute ov_fake_route(const std::string& method, const std::string& path, const std::string& query = "");
OvFakeRoute ov_fake_prefix(const std::string& method, const std::string& prefix);
// Answer builders.
OvFakeAnswer ov_fake_text(int status, const std::string& body);
OvFakeAnswer ov_fake_json(const nlohmann::json& doc, int status = 200);

class OvFakeService {
public:
    OvFakeService();
    ~OvFakeService();
    OvFakeService(const OvFakeService&) = delete;
    OvFakeService& operator=(const OvFakeService&) = delete;

    // Listens on 127.0.0.1 at a free port; false when the socket could not be set up.
    bool start();
    // Closes every connection and joins every thread (also done by the destructor).
    void stop();
    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string base() const;

    // Scripted answers are used once each, in order; then the handler, then the default.
    void queue(const OvFakeRoute& route, const OvFakeAnswer& answer);
    void set_handler(const OvFakeRoute& route, OvFakeHandler handler);
    void set_default(const OvFakeRoute& route, const OvFakeAnswer& answer);
    // Answer for requests no route takes (404 with an empty body unless set).
    void set_fallback(const OvFakeAnswer& answer);
    // Forgets every route with its queued answers (the log stays).
    void clear_routes();

    std::vector<OvFakeRequest> requests() const;
    // Logged requests with this method and exact path.
    std::vector<OvFakeRequest> requests_to(const std::string& method, const std::string& path) const;
    int connections() const { return connections_.load(); }
    void clear_log();

private:
    struct Route {
        OvFakeRoute match;
        std::deque<OvFakeAnswer> queued;
        OvFakeHandler handler;
        bool has_default = false;
        OvFakeAnswer fallback;
    };

    Route& route_for(const OvFakeRoute& match);
    OvFakeAnswer answer_for(const OvFakeRequest& request);
    void accept_loop();
    void serve(uintptr_t sock, int number);
    bool wait_or_stop(int delay_ms);

    mutable std::mutex mutex_;  // guards routes_, fallback_, log_, threads_, open_
    std::vector<std::unique_ptr<Route>> routes_;
    OvFakeAnswer fallback_;
    std::vector<OvFakeRequest> log_;
    std::vector<std::thread> threads_;
    std::vector<uintptr_t> open_;
    std::condition_variable stop_cv_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> connections_{0};
    std::thread acceptor_;
    uintptr_t listener_ = 0;
    bool listening_ = false;
    int port_ = 0;
    int64_t started_ns_ = 0;
};

// Settings whose every endpoint is the fake: WhatsOnChain under /v1/bsv/main, the 1Sat API
// under /api, ARC under /arc, the product page under /tovani; the home host is the
// never-resolving name "home.invalid", pinned to 127.0.0.1 at the fake's port.
OvSettings ov_fake_settings(const OvFakeService& service);

// Puts the fake's settings in force for its lifetime, then restores the built-in ones.
struct OvFakeSettingsScope {
    explicit OvFakeSettingsScope(const OvFakeService& service);
    ~OvFakeSettingsScope();
};
