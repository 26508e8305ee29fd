// The wallet library's one HTTP client over libcurl's easy interface: the one policy every
// libcurl handle of the program is made under, a GET and a JSON POST with rate-limit
// back-off, one JSON POST on a kept-alive connection, the pinning of the home server's host
// to its fixed IPv4 address, and the error texts of failed statuses. The program initialises
// libcurl once at start-up (tests in their environment); nothing here initialises it.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

struct OvCurlEasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct OvCurlSlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using OvCurlEasy = std::unique_ptr<CURL, OvCurlEasyFree>;
using OvCurlSlist = std::unique_ptr<curl_slist, OvCurlSlistFree>;

// "Orvanet-Kelvo/0.1", the User-Agent of every request made here.
extern const char* const ov_kelvo_http_user_agent;
// The fixed text of a request that stayed rate-limited (it names WhatsOnChain for any service).
extern const char* const ov_kelvo_http_429_text;
// Largest answer body any request accepts (16 MiB); a longer one fails the request.
constexpr size_t ov_kelvo_http_body_cap = 16u * 1024u * 1024u;
// Most redirects any request follows.
constexpr long ov_kelvo_http_max_redirects = 5;

// The kept-alive POST connection: empty until first use, and again after a transport
// failure other than a time-out.
struct OvKelvoHttpKeepAlive {
    OvCurlSlist pin;    // resolve list of the home-host pin; declared first so it outlives the handle
    OvCurlEasy handle;  // reused from call to call so the connection stays open
};

// Guards the process-wide OvKelvoHttpKeepAlive (plain mutex; taken after ov_kelvo_state_lock).
extern std::mutex ov_kelvo_http_keepalive_mutex;
// The process-wide kept-alive record (never torn down); caller holds ov_kelvo_http_keepalive_mutex.
OvKelvoHttpKeepAlive& ov_kelvo_http_keepalive();

// Where one request's answer goes, and how many bytes of it are taken.
struct OvHttpSink {
    std::string* body = nullptr;
    size_t cap = ov_kelvo_http_body_cap;
};

// What one request chooses; the rest is the policy that every handle carries and no caller
// can loosen: certificate and host-name checks on, https only (plain http only to the
// loopback fakes of tests and demos), redirects only to https, the home host pinned, no
// signals, the User-Agent and the tests' loopback guard.
struct OvHttpOptions {
    int total_timeout_s = 12;                  // at least 2 s (libcurl reads 0 as "never")
    long connect_timeout_s = 8;
    size_t body_cap = ov_kelvo_http_body_cap;  // may only lower the cap (0 keeps it)
    long max_redirects = 0;                    // 0: a redirect is the answer; never more than 5
};

// One request in flight: its handle and what the handle points at. Filled in place by
// ov_http_open, since libcurl keeps the sink's address; so it is neither copied nor moved.
struct OvHttpRequest {
    OvHttpSink sink;
    OvCurlSlist pin;    // resolve list of the home-host pin; the handle refers to it
    OvCurlEasy handle;  // declared last so it is freed first
    OvHttpRequest() = default;
    OvHttpRequest(const OvHttpRequest&) = delete;
    OvHttpRequest& operator=(const OvHttpRequest&) = delete;
};

// Makes the request's handle under the policy with the caller's options, the answer going
// to body (emptied), the home host pinned when the URL names it. False when no handle, or a
// pin that the URL needs, could be made. The caller adds what its method needs and performs.
bool ov_http_open(OvHttpRequest& request, const std::string& url, std::string& body, const OvHttpOptions& options);
// Performs the opened request and frees its handle and pin. False on a transport failure
// with libcurl's text, or "response larger than <cap>" (the partial body dropped) when the
// answer passed the cap; otherwise true with the status.
bool ov_http_perform(OvHttpRequest& request, long& status, std::string& error);

// libcurl write callback with an OvHttpSink as write data: appends size*count bytes to the
// sink's body; refuses (returns 0) data that would take the body past the sink's cap.
size_t ov_curl_append_body(char* data, size_t size, size_t count, void* sink);
// Pins the home host and its www. form to the home IPv4 address (IPv4 only) when the URL
// names the home host; the list must outlive the request. Null when nothing was pinned.
OvCurlSlist ov_kelvo_http_pin_home(CURL* handle, const std::string& url);
// User-facing text for a failed HTTP status and its body.
std::string ov_kelvo_http_error_text(long status, const std::string& body);
// URL percent-encoding: keeps A-Z a-z 0-9 - . _ ~, writes every other byte as %XX.
std::string ov_kelvo_url_encode(const std::string& text);

// GET with up to three rate-limit retries (400, 800, 1600 ms); total time-out at least 2 s;
// redirects only to https, at most 5. A 404 succeeds only with accept_404.
bool ov_kelvo_http_get(const std::string& url, std::string& body, std::string& error, int timeout_s, bool accept_404);
// JSON POST (body sent unchanged, no redirects) with up to `attempts` tries on HTTP 429;
// total time-out at least 2 s.
bool ov_kelvo_http_post_json(const std::string& url, const std::string& json, std::string& response,
                             std::string& error, int timeout_s, int attempts);
// Waits ms milliseconds on the sleep the rate-limit back-off uses, so that the tests' sleep
// seam records every pause between requests (the confirmation polls pause through it too).
void ov_kelvo_http_pause(int ms);
// JSON POST on the record's kept-alive connection, 2 s limit, no retry; a transport failure
// other than a time-out drops the handle. Caller holds ov_kelvo_http_keepalive_mutex
// when the record is the process-wide one.
bool ov_kelvo_http_keepalive_post(OvKelvoHttpKeepAlive& record, const std::string& url, const std::string& json,
                                  std::string& response, std::string& error);
