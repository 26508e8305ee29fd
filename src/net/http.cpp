/*
 * Runs the wallet library's HTTP requests through libcurl easy handles made under one fixed
 * policy: protocols, certificate checks, redirect and body limits, time-outs, user agent and
 * home-host pinning. A request goes through ov_http_open, then any method options the caller sets,
 * then ov_http_perform, which frees the handle. ov_kelvo_http_get and ov_kelvo_http_post_json
 * repeat that cycle with HTTP 429 back-off, while ov_kelvo_http_keepalive_post reuses one
 * long-lived handle. The shared state here is the atomic test hooks and the process-wide
 * kept-alive record.
 */
#include "net/http.h"

#include "base/settings.h"
#include "base/text.h"
#include "net/test_seams.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

const char* const ov_kelvo_http_user_agent = "Orvanet-Kelvo/0.1";
const char* const ov_kelvo_http_429_text =
    "HTTP 429 \xE2\x80\x93 WhatsOnChain is rate-limiting. Wait a few seconds and try again.";

// Guards the record returned by ov_kelvo_http_keepalive; callers take it, and no function here
// locks it.
std::mutex ov_kelvo_http_keepalive_mutex;

namespace {

constexpr int keepalive_timeout_s = 2;
constexpr int min_total_timeout_s = 2;  // libcurl reads 0 as "never"
constexpr int get_retries_on_429 = 3;
constexpr int first_backoff_ms = 400;
constexpr size_t error_excerpt_bytes = 120;

// Function pointers behind atomic loads, so tests can swap them while requests run on other
// threads; null means no hook.
std::atomic<OvKelvoHttpHandleHook> handle_hook{nullptr};
std::atomic<OvKelvoHttpOptionHook> option_hook{nullptr};
std::atomic<OvKelvoHttpSleep> sleep_hook{nullptr};
std::atomic<bool> http_redirects_for_test{false};

void backoff_sleep(int retry)
{
    // The wait doubles per retry from 400 ms: retries 0, 1 and 2 wait 400, 800 and 1600 ms. The
    // shift stops growing at 10.
    ov_kelvo_http_pause(first_backoff_ms << std::min(retry, 10));
}

// Number and text options go through these, so the tests can read back what every handle got.
void note_option(CURL* h, CURLoption option, const std::string& value)
{
    OvKelvoHttpOptionHook hook = option_hook.load();
    if (hook) hook(h, option, value);
}

void put_long(CURL* h, CURLoption option, long value)
{
    curl_easy_setopt(h, option, value);
    note_option(h, option, std::to_string(value));
}

void put_size(CURL* h, CURLoption option, curl_off_t value)
{
    curl_easy_setopt(h, option, value);
    note_option(h, option, std::to_string(value));
}

void put_text(CURL* h, CURLoption option, const char* value)
{
    curl_easy_setopt(h, option, value);
    note_option(h, option, value);
}

bool is_loopback_ipv4(const std::string& ip)
{
    // Both must hold: the text starts with "127." and the settings treat an http URL on it as
    // loopback.
    return ip.rfind("127.", 0) == 0 && ov_settings_is_loopback_url("http://" + ip);
}

// True when the URL names the home host and the settings allow pinning it.
bool home_pin_applies(const OvSettings& s, const std::string& url)
{
    // A substring test: the home host text anywhere in the URL makes the pin apply, provided both
    // a host and an IPv4 address are configured.
    if (s.home_host.empty() || s.home_ipv4.empty() || url.find(s.home_host) == std::string::npos) return false;
    // Under the loopback override the pin may only lead to a loopback fake.
    return !s.loopback || is_loopback_ipv4(s.home_ipv4);
}

// Plain http exists only for the loopback fakes of tests and demos; the public services and
// the home server are always reached over https with certificate checks.
const char* allowed_protocols()
{
    return ov_settings()->loopback ? "http,https" : "https";
}

const char* redirect_protocols()
{
    bool http_too = http_redirects_for_test.load() && ov_settings()->loopback;
    return http_too ? "http,https" : "https";
}

size_t capped(size_t asked)
{
    // 0 means the default cap; any other value may only lower it, e.g. 1000 gives 1000 and 32 MiB
    // gives 16 MiB.
    return asked == 0 ? ov_kelvo_http_body_cap : std::min(asked, ov_kelvo_http_body_cap);
}

// The policy, set on every handle of the program, fresh or kept alive; the options choose
// only what the policy leaves open. The test hook runs last, on the finished handle.
void apply_policy(CURL* h, const std::string& url, OvHttpSink& sink, const OvHttpOptions& options)
{
    put_text(h, CURLOPT_URL, url.c_str());
    put_text(h, CURLOPT_PROTOCOLS_STR, allowed_protocols());
    put_long(h, CURLOPT_SSL_VERIFYPEER, 1L);
    put_long(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // The redirect count is clamped to 0..5, e.g. -1 becomes 0 (no following) and 9 becomes 5.
    const long redirects = std::max(0L, std::min(options.max_redirects, ov_kelvo_http_max_redirects));
    put_long(h, CURLOPT_FOLLOWLOCATION, redirects > 0 ? 1L : 0L);
    put_long(h, CURLOPT_MAXREDIRS, redirects);
    put_text(h, CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols());
    // The cap reaches libcurl both as MAXFILESIZE and through the write callback's own check.
    sink.cap = capped(options.body_cap);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, ov_curl_append_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    put_size(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.cap));
    put_long(h, CURLOPT_TIMEOUT, static_cast<long>(std::max(options.total_timeout_s, min_total_timeout_s)));
    put_long(h, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_s);
    put_long(h, CURLOPT_NOSIGNAL, 1L);  // requests run on many threads at once
    put_text(h, CURLOPT_USERAGENT, ov_kelvo_http_user_agent);
    OvKelvoHttpHandleHook hook = handle_hook.load();
    if (hook) hook(h);
}

void set_json_body(CURL* h, const std::string& json, curl_slist* headers)
{
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    // libcurl does not copy POSTFIELDS, so json must stay alive until the perform; the explicit
    // size avoids a strlen on the body.
    put_size(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, json.data());
}

OvCurlSlist json_header()
{
    return OvCurlSlist(curl_slist_append(nullptr, "Content-Type: application/json"));
}

std::string size_text(size_t bytes)
{
    constexpr size_t kib = 1024, mib = 1024 * 1024;
    // Picks the largest unit that divides exactly: 16 MiB gives "16 MiB", 2048 gives "2 KiB", 1536
    // gives "1536 bytes".
    if (bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    if (bytes % kib == 0) return std::to_string(bytes / kib) + " KiB";
    return std::to_string(bytes) + " bytes";
}

// libcurl's text for the failure, except that an over-long answer says so plainly (the write
// callback refusing data is the only write error these requests can have).
std::string transport_error(CURLcode rc, const OvHttpSink& sink)
{
    if (rc == CURLE_FILESIZE_EXCEEDED || rc == CURLE_WRITE_ERROR) {
        // The partial body is dropped and its memory released, so the caller's string does not
        // keep a refused oversized answer.
        sink.body->clear();
        sink.body->shrink_to_fit();
        return "response larger than " + size_text(sink.cap);
    }
    return curl_easy_strerror(rc);
}

long response_status(CURL* h)
{
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

bool status_ok(long status)
{
    return status >= 200 && status <= 299;
}

bool body_is_html(const std::string& body)
{
    return body.find("<html") != std::string::npos || body.find("<HTML") != std::string::npos ||
           body.find("<!DOCTYPE") != std::string::npos;
}

OvHttpOptions get_options(int timeout_s)
{
    OvHttpOptions o;
    o.total_timeout_s = timeout_s;
    o.max_redirects = ov_kelvo_http_max_redirects;
    return o;
}

OvHttpOptions post_options(int timeout_s)
{
    OvHttpOptions o;
    o.total_timeout_s = timeout_s;
    return o;
}

OvHttpOptions keepalive_options()
{
    OvHttpOptions o;
    o.total_timeout_s = keepalive_timeout_s;
    o.connect_timeout_s = keepalive_timeout_s;
    return o;
}

} // namespace

OvKelvoHttpKeepAlive& ov_kelvo_http_keepalive()
{
    // Never destroyed: the connection lives until the process ends, past libcurl's cleanup.
    static OvKelvoHttpKeepAlive* record = new OvKelvoHttpKeepAlive();
    return *record;
}

bool ov_http_open(OvHttpRequest& request, const std::string& url, std::string& body, const OvHttpOptions& options)
{
    body.clear();
    request.sink.body = &body;
    request.handle.reset(curl_easy_init());
    if (!request.handle) return false;
    apply_policy(request.handle.get(), url, request.sink, options);
    // A null pin means either no pin was needed or making it failed; the check below tells these
    // apart.
    request.pin = ov_kelvo_http_pin_home(request.handle.get(), url);
    // A request that should be pinned is not sent unpinned.
    if (!request.pin && home_pin_applies(*ov_settings(), url)) {
        request.handle.reset();
        return false;
    }
    return true;
}

bool ov_http_perform(OvHttpRequest& request, long& status, std::string& error)
{
    status = 0;
    CURLcode rc = curl_easy_perform(request.handle.get());
    // The status is read only on transport success, otherwise it stays 0. The handle is freed
    // before the pin list because it refers to that list.
    if (rc == CURLE_OK) status = response_status(request.handle.get());
    request.handle.reset();
    request.pin.reset();
    if (rc == CURLE_OK) return true;
    error = transport_error(rc, request.sink);
    return false;
}

size_t ov_curl_append_body(char* data, size_t size, size_t count, void* sink)
{
    auto* to = static_cast<OvHttpSink*>(sink);
    size_t n = size * count;
    // Computes the room left without underflow: cap 100, body 90 and a chunk of 20 give room 10,
    // so it returns 0, which libcurl reports as a write error.
    if (n > to->cap - std::min(to->body->size(), to->cap)) return 0;
    to->body->append(data, n);
    return n;
}

OvCurlSlist ov_kelvo_http_pin_home(CURL* handle, const std::string& url)
{
    if (!handle) return nullptr;
    const auto settings = ov_settings();  // one snapshot for every read below
    const OvSettings& s = *settings;
    if (!home_pin_applies(s, url)) return nullptr;
    std::string tail = ":" + std::to_string(s.home_port) + ":" + s.home_ipv4;
    OvCurlSlist list(curl_slist_append(nullptr, (s.home_host + tail).c_str()));
    if (!list) return nullptr;
    // If this append fails, list still owns the first entry and frees it on return.
    curl_slist* both = curl_slist_append(list.get(), ("www." + s.home_host + tail).c_str());
    if (!both) return nullptr;
    curl_easy_setopt(handle, CURLOPT_RESOLVE, list.get());
    put_long(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    return list;
}

std::string ov_kelvo_http_error_text(long status, const std::string& body)
{
    // A 429 always gets the fixed text; an empty or HTML body gives the bare status, e.g. a 502
    // page yields "HTTP 502".
    if (status == 429) return ov_kelvo_http_429_text;
    std::string head = "HTTP " + std::to_string(status);
    if (body.empty() || body_is_html(body)) return head;
    std::string excerpt = body;
    // Trailing newlines, carriage returns and spaces are stripped; a body of only those gives the
    // bare status.
    while (!excerpt.empty() && (excerpt.back() == '\n' || excerpt.back() == '\r' || excerpt.back() == ' '))
        excerpt.pop_back();
    if (excerpt.empty()) return head;
    // Cut at a character boundary, so a status text never ends in half a character.
    return head + " \xE2\x80\x93 " + ov_utf8_cut(excerpt, error_excerpt_bytes);
}

std::string ov_kelvo_url_encode(const std::string& text)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
        if (keep) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.push_back('%');
        // Two upper-case hex digits from the high and low nibble: a space (0x20) becomes "%20".
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

bool ov_kelvo_http_get(const std::string& url, std::string& body, std::string& error, int timeout_s, bool accept_404)
{
    // retry counts rate-limited answers only: the first try plus three retries make at most four
    // requests, and every other failure returns at once. Each pass opens a fresh handle, and
    // ov_http_open empties body.
    for (int retry = 0;; ++retry) {
        error.clear();
        OvHttpRequest request;
        if (!ov_http_open(request, url, body, get_options(timeout_s))) {
            error = "curl init failed";
            return false;
        }
        long status = 0;
        if (!ov_http_perform(request, status, error)) return false;
        if (status == 429) {
            if (retry < get_retries_on_429) {
                backoff_sleep(retry);
                continue;
            }
            error = ov_kelvo_http_429_text;
            return false;
        }
        if (status_ok(status) || (status == 404 && accept_404)) return true;
        error = ov_kelvo_http_error_text(status, body);
        return false;
    }
}

bool ov_kelvo_http_post_json(const std::string& url, const std::string& json, std::string& response,
                             std::string& error, int timeout_s, int attempts)
{
    response.clear();
    error.clear();
    // With attempts below 1 no request is made and the rate-limit text is reported.
    if (attempts < 1) {
        error = ov_kelvo_http_429_text;
        return false;
    }
    for (int attempt = 1;; ++attempt) {
        error.clear();
        OvCurlSlist headers = json_header();  // declared first: the handle refers to it
        OvHttpRequest request;
        if (!headers || !ov_http_open(request, url, response, post_options(timeout_s))) {
            response.clear();
            error = "curl init failed";
            return false;
        }
        set_json_body(request.handle.get(), json, headers.get());
        long status = 0;
        if (!ov_http_perform(request, status, error)) return false;
        if (status == 429) {
            if (attempt >= attempts) {
                error = ov_kelvo_http_429_text;
                return false;
            }
            // Attempt 1 maps to retry 0, so the waits match the GET's 400, 800 and 1600 ms.
            backoff_sleep(attempt - 1);
            continue;
        }
        if (status_ok(status)) return true;
        error = ov_kelvo_http_error_text(status, response);
        return false;
    }
}

bool ov_kelvo_http_keepalive_post(OvKelvoHttpKeepAlive& record, const std::string& url, const std::string& json,
                                  std::string& response, std::string& error)
{
    response.clear();
    error.clear();
    // The handle survives across calls to keep its connection. Every call reapplies the whole
    // policy to it, and the pin list is made only on the first use of a fresh handle.
    if (!record.handle) record.handle.reset(curl_easy_init());
    OvCurlSlist headers = json_header();
    if (!record.handle || !headers) {
        error = "curl init failed";
        return false;
    }
    CURL* h = record.handle.get();
    // The sink lives on this call's stack, which is why WRITEDATA is cleared below before
    // returning.
    OvHttpSink sink{&response};
    apply_policy(h, url, sink, keepalive_options());
    set_json_body(h, json, headers.get());
    put_long(h, CURLOPT_TCP_KEEPALIVE, 1L);
    if (!record.pin) record.pin = ov_kelvo_http_pin_home(h, url);
    CURLcode rc = curl_easy_perform(h);
    // Read before the error check, but used only when the transfer succeeded.
    long status = response_status(h);
    // The handle outlives this call; nothing it keeps may point at this call's locals.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_easy_setopt(h, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    headers.reset();
    if (rc != CURLE_OK) {
        // A time-out leaves the handle for the next call; any other failure (refused or lost
        // connection, resolve, TLS) starts the next call on a fresh handle.
        if (rc != CURLE_OPERATION_TIMEDOUT) {
            record.handle.reset();
            record.pin.reset();
        }
        error = transport_error(rc, sink);
        return false;
    }
    if (status_ok(status)) return true;
    error = ov_kelvo_http_error_text(status, response);
    return false;
}

void ov_kelvo_http_set_handle_hook(OvKelvoHttpHandleHook hook)
{
    handle_hook.store(hook);
}

void ov_kelvo_http_set_option_hook_for_test(OvKelvoHttpOptionHook hook)
{
    option_hook.store(hook);
}

void ov_kelvo_http_set_sleep_for_test(OvKelvoHttpSleep sleep)
{
    sleep_hook.store(sleep);
}

bool ov_kelvo_http_allow_http_redirects_for_test(bool allow)
{
    // Turning http redirects on is refused outside loopback mode; turning them off always
    // succeeds.
    if (allow && !ov_settings()->loopback) return false;
    http_redirects_for_test.store(allow);
    return true;
}

void ov_kelvo_http_pause(int ms)
{
    OvKelvoHttpSleep hook = sleep_hook.load();
    // A test sleep hook replaces the real wait entirely.
    if (hook) {
        hook(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
