// The wallet library's one HTTP client over libcurl's easy interface: a GET and a JSON POST
// with rate-limit back-off, one JSON POST on a kept-alive connection, the pinning of the
// home server's host to its fixed IPv4 address, and the error texts of failed statuses.
// The program initialises libcurl once at start-up (tests in their environment); nothing
// here initialises it.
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
// Largest answer body accepted (16 MiB); a longer one fails the request.
constexpr size_t ov_kelvo_http_body_cap = 16u * 1024u * 1024u;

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

// libcurl write callback: appends size*count bytes to the std::string given as write data;
// refuses (returns 0) data that would take the text past ov_kelvo_http_body_cap.
size_t ov_curl_append_body(char* data, size_t size, size_t count, void* target);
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
// JSON POST on the record's kept-alive connection, 2 s limit, no retry; a transport failure
// other than a time-out drops the handle. Caller holds ov_kelvo_http_keepalive_mutex
// when the record is the process-wide one.
bool ov_kelvo_http_keepalive_post(OvKelvoHttpKeepAlive& record, const std::string& url, const std::string& json,
                                  std::string& response, std::string& error);

// Applies the test hook (if any; net/test_seams.h) to a handle. Every module that makes its
// own libcurl handle calls it once per handle, so the tests' loopback guard sees every request.
void ov_kelvo_http_guard_handle(CURL* handle);
