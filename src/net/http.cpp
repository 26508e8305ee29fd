#include "net/http.h"

#include "base/settings.h"
#include "net/test_seams.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

const char* const ov_kelvo_http_user_agent = "Orvanet-Kelvo/0.1";
const char* const ov_kelvo_http_429_text =
    "HTTP 429 \xE2\x80\x93 WhatsOnChain is rate-limiting. Wait a few seconds and try again.";

std::mutex ov_kelvo_http_keepalive_mutex;

namespace {

constexpr long connect_timeout_s = 8;
constexpr long keepalive_timeout_s = 2;
constexpr int min_total_timeout_s = 2;  // libcurl reads 0 as "never"
constexpr long max_redirects = 5;
constexpr int get_retries_on_429 = 3;
constexpr int first_backoff_ms = 400;
const char* const too_large_text = "response larger than 16 MiB";

std::atomic<OvKelvoHttpHandleHook> handle_hook{nullptr};
std::atomic<OvKelvoHttpSleep> sleep_hook{nullptr};
std::atomic<bool> http_redirects_for_test{false};

void backoff_sleep(int retry)
{
    int ms = first_backoff_ms << std::min(retry, 10);
    OvKelvoHttpSleep hook = sleep_hook.load();
    if (hook) {
        hook(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool is_loopback_ipv4(const std::string& ip)
{
    return ip.rfind("127.", 0) == 0 && ov_settings_is_loopback_url("http://" + ip);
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

void set_common(CURL* h, const std::string& url, std::string& body, int total_s, long connect_s)
{
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, allowed_protocols());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, ov_curl_append_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(ov_kelvo_http_body_cap));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(std::max(total_s, min_total_timeout_s)));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connect_s);
    curl_easy_setopt(h, CURLOPT_USERAGENT, ov_kelvo_http_user_agent);
    ov_kelvo_http_guard_handle(h);
}

void set_json_body(CURL* h, const std::string& json, curl_slist* headers)
{
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, json.data());
}

OvCurlSlist json_header()
{
    return OvCurlSlist(curl_slist_append(nullptr, "Content-Type: application/json"));
}

// libcurl's text for the failure, except that an over-long answer says so plainly (the write
// callback refusing data is the only write error these requests can have).
std::string transport_error(CURLcode rc, std::string& body)
{
    if (rc == CURLE_FILESIZE_EXCEEDED || rc == CURLE_WRITE_ERROR) {
        body.clear();
        body.shrink_to_fit();
        return too_large_text;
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

} // namespace

OvKelvoHttpKeepAlive& ov_kelvo_http_keepalive()
{
    // Never destroyed: the connection lives until the process ends, past libcurl's cleanup.
    static OvKelvoHttpKeepAlive* record = new OvKelvoHttpKeepAlive();
    return *record;
}

size_t ov_curl_append_body(char* data, size_t size, size_t count, void* target)
{
    auto* text = static_cast<std::string*>(target);
    size_t n = size * count;
    if (n > ov_kelvo_http_body_cap - std::min(text->size(), ov_kelvo_http_body_cap)) return 0;
    text->append(data, n);
    return n;
}

OvCurlSlist ov_kelvo_http_pin_home(CURL* handle, const std::string& url)
{
    if (!handle) return nullptr;
    const auto settings = ov_settings();  // one snapshot for every read below
    const OvSettings& s = *settings;
    if (s.home_host.empty() || url.find(s.home_host) == std::string::npos) return nullptr;
    // Under the loopback override the pin may only lead to a loopback fake.
    if (s.loopback && !is_loopback_ipv4(s.home_ipv4)) return nullptr;
    std::string tail = ":" + std::to_string(s.home_port) + ":" + s.home_ipv4;
    OvCurlSlist list(curl_slist_append(nullptr, (s.home_host + tail).c_str()));
    if (!list) return nullptr;
    curl_slist* both = curl_slist_append(list.get(), ("www." + s.home_host + tail).c_str());
    if (!both) return nullptr;
    curl_easy_setopt(handle, CURLOPT_RESOLVE, list.get());
    curl_easy_setopt(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    return list;
}

std::string ov_kelvo_http_error_text(long status, const std::string& body)
{
    if (status == 429) return ov_kelvo_http_429_text;
    std::string head = "HTTP " + std::to_string(status);
    if (body.empty() || body_is_html(body)) return head;
    std::string excerpt = body;
    while (!excerpt.empty() && (excerpt.back() == '\n' || excerpt.back() == '\r' || excerpt.back() == ' '))
        excerpt.pop_back();
    if (excerpt.empty()) return head;
    if (excerpt.size() > 120) excerpt.resize(120);
    return head + " \xE2\x80\x93 " + excerpt;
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
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

bool ov_kelvo_http_get(const std::string& url, std::string& body, std::string& error, int timeout_s, bool accept_404)
{
    for (int retry = 0;; ++retry) {
        body.clear();
        error.clear();
        OvCurlEasy h(curl_easy_init());
        if (!h) {
            error = "curl init failed";
            return false;
        }
        set_common(h.get(), url, body, timeout_s, connect_timeout_s);
        curl_easy_setopt(h.get(), CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h.get(), CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(h.get(), CURLOPT_MAXREDIRS, max_redirects);
        curl_easy_setopt(h.get(), CURLOPT_REDIR_PROTOCOLS_STR, redirect_protocols());
        OvCurlSlist pin = ov_kelvo_http_pin_home(h.get(), url);
        CURLcode rc = curl_easy_perform(h.get());
        long status = response_status(h.get());
        h.reset();
        pin.reset();
        if (rc != CURLE_OK) {
            error = transport_error(rc, body);
            return false;
        }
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
    if (attempts < 1) {
        error = ov_kelvo_http_429_text;
        return false;
    }
    for (int attempt = 1;; ++attempt) {
        response.clear();
        error.clear();
        OvCurlEasy h(curl_easy_init());
        OvCurlSlist headers = json_header();
        if (!h || !headers) {
            error = "curl init failed";
            return false;
        }
        set_common(h.get(), url, response, timeout_s, connect_timeout_s);
        set_json_body(h.get(), json, headers.get());
        OvCurlSlist pin = ov_kelvo_http_pin_home(h.get(), url);
        CURLcode rc = curl_easy_perform(h.get());
        long status = response_status(h.get());
        h.reset();
        headers.reset();
        pin.reset();
        if (rc != CURLE_OK) {
            error = transport_error(rc, response);
            return false;
        }
        if (status == 429) {
            if (attempt >= attempts) {
                error = ov_kelvo_http_429_text;
                return false;
            }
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
    if (!record.handle) record.handle.reset(curl_easy_init());
    OvCurlSlist headers = json_header();
    if (!record.handle || !headers) {
        error = "curl init failed";
        return false;
    }
    CURL* h = record.handle.get();
    set_common(h, url, response, keepalive_timeout_s, keepalive_timeout_s);
    set_json_body(h, json, headers.get());
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    if (!record.pin) record.pin = ov_kelvo_http_pin_home(h, url);
    CURLcode rc = curl_easy_perform(h);
    long status = response_status(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    headers.reset();
    if (rc != CURLE_OK) {
        // A time-out leaves the handle for the next call; any other failure (refused or lost
        // connection, resolve, TLS) starts the next call on a fresh handle.
        if (rc != CURLE_OPERATION_TIMEDOUT) {
            record.handle.reset();
            record.pin.reset();
        }
        error = transport_error(rc, response);
        return false;
    }
    if (status_ok(status)) return true;
    error = ov_kelvo_http_error_text(status, response);
    return false;
}

void ov_kelvo_http_guard_handle(CURL* handle)
{
    OvKelvoHttpHandleHook hook = handle_hook.load();
    if (hook && handle) hook(handle);
}

void ov_kelvo_http_set_handle_hook(OvKelvoHttpHandleHook hook)
{
    handle_hook.store(hook);
}

void ov_kelvo_http_set_sleep_for_test(OvKelvoHttpSleep sleep)
{
    sleep_hook.store(sleep);
}

bool ov_kelvo_http_allow_http_redirects_for_test(bool allow)
{
    if (allow && !ov_settings()->loopback) return false;
    http_redirects_for_test.store(allow);
    return true;
}
