#include "wallet/identity_lookup.h"

#include "base/clock.h"
#include "base/settings.h"
#include "base/text.h"
#include "chain/address.h"
#include "chain/hex.h"
#include "net/http.h"
#include "wallet/record_text.h"
#include "wallet/test_seams.h"

#include <curl/curl.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

constexpr int64_t kCacheLifetimeNs = 1800LL * 1000 * 1000 * 1000;  // 30 minutes
constexpr size_t kMaxBodyBytes = 64 * 1024;  // a key answer is tiny; a flood is not an answer
constexpr long kTimeoutSeconds = 15;

std::mutex identity_cache_mutex;  // guards identity_cache; never nested in another lock
std::map<std::string, OvIdentityCacheEntry> identity_cache;

size_t append_capped(char* data, size_t size, size_t count, void* target)
{
    std::string* body = static_cast<std::string*>(target);
    size_t n = size * count;
    if (body->size() + n > kMaxBodyBytes) return 0;  // aborts the transfer
    body->append(data, n);
    return n;
}

// The home host is pinned to its address, except under loopback settings whose pin would
// lead away from the loopback fakes.
bool pin_applies(const OvSettings& s)
{
    if (s.home_host.empty() || s.home_ipv4.empty()) return false;
    return !s.loopback || ov_settings_is_loopback_url("http://" + s.home_ipv4 + "/");
}

// The compressed hex of a key given as hex text, or "".
std::string compressed_key_of(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    if (!ov_hex_decode_text(hex, bytes)) return {};
    return ov_pubkey_compressed_hex(bytes);
}

// A record that claims this very name on a foreign paymail domain must not borrow the
// family's key for the name.
bool paymail_claims_foreign_domain(const std::string& handle, const std::string& paymail, const OvSettings& s)
{
    if (paymail.empty()) return false;
    std::string name, domain;
    ov_split_paymail(paymail, name, domain);
    if (name.empty() || domain.empty()) return false;
    std::string n = lower_string(ov_normalize_handle(name));
    return !n.empty() && n == lower_string(handle) && lower_string(domain) != lower_string(s.paymail_domain);
}

bool cached_key(const std::string& cache_key, std::string& pubkey)
{
    std::lock_guard<std::mutex> guard(identity_cache_mutex);
    auto it = identity_cache.find(cache_key);
    if (it == identity_cache.end() || ov_kelvo_steady_ns() - it->second.fetched_ns >= kCacheLifetimeNs) return false;
    pubkey = it->second.pubkey;
    return true;
}

void store_key(const std::string& cache_key, const std::string& pubkey)
{
    std::lock_guard<std::mutex> guard(identity_cache_mutex);
    identity_cache[cache_key] = OvIdentityCacheEntry{pubkey, ov_kelvo_steady_ns()};
}

} // namespace

bool ov_http_get_json_pinned(const std::string& url, nlohmann::json& out)
{
    out = nullptr;
    const auto settings = ov_settings();  // one snapshot for every read below
    const OvSettings& s = *settings;
    OvCurlSlist resolve;  // declared first: it must outlive the handle that refers to it
    if (pin_applies(s)) {
        const std::string entry = s.home_host + ":" + std::to_string(s.home_port) + ":" + s.home_ipv4;
        resolve.reset(curl_slist_append(nullptr, entry.c_str()));
        if (!resolve) return false;  // an unpinned key request is not worth sending
    }
    OvCurlEasy curl(curl_easy_init());
    if (!curl) return false;
    std::string body;
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &append_capped);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);  // called from many threads at once
    // A key source follows no redirect: the answer must come from the pinned home host.
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, s.loopback ? "http,https" : "https");
    if (resolve) curl_easy_setopt(curl.get(), CURLOPT_RESOLVE, resolve.get());
    ov_kelvo_http_guard_handle(curl.get());
    CURLcode rc = curl_easy_perform(curl.get());
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    curl.reset();
    if (rc != CURLE_OK || status != 200 || body.empty()) return false;
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return false;
    out = std::move(parsed);
    return true;
}

void ov_split_paymail(const std::string& text, std::string& name, std::string& domain)
{
    name.clear();
    domain.clear();
    std::string t = ov_trim_space(text);
    size_t at = t.find('@');
    if (at == std::string::npos || at == 0 || at + 1 == t.size()) return;
    name = t.substr(0, at);
    domain = t.substr(at + 1);
}

bool ov_identity_handle_is_label(const std::string& handle)
{
    if (handle.empty() || handle.size() > 64 || handle == "." || handle == "..") return false;
    for (char c : handle) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!ok) return false;
    }
    return true;
}

std::string ov_identity_pubkey_for_handle(const std::string& handle, const std::string& paymail)
{
    const std::string normalized = ov_normalize_handle(handle);
    if (normalized.empty()) return {};
    const auto settings = ov_settings();  // one snapshot for every read below
    const OvSettings& s = *settings;
    if (paymail_claims_foreign_domain(normalized, paymail, s)) return {};
    const std::string name = lower_string(normalized);
    if (!ov_identity_handle_is_label(name)) return {};  // never put a stranger's bytes in the path
    const std::string cache_key = name + "@" + lower_string(s.paymail_domain);
    std::string pubkey;
    if (cached_key(cache_key, pubkey)) return pubkey;

    const std::string url =
        s.home_base + "/api/bsvalias/id/" + ov_kelvo_url_encode(name) + "@" + ov_kelvo_url_encode(s.paymail_domain);
    nlohmann::json answer;
    if (!ov_http_get_json_pinned(url, answer)) return {};
    std::string published = json_string_field(answer, "pubkey", "publicKey");
    if (published.empty()) return {};
    pubkey = compressed_key_of(published);
    if (pubkey.empty()) return {};
    store_key(cache_key, pubkey);
    return pubkey;
}

bool ov_identity_pubkey_matches(const std::string& handle, const std::string& pubkey_hex, const std::string& paymail)
{
    std::string given = compressed_key_of(pubkey_hex);
    if (given.empty()) return false;
    std::string published = ov_identity_pubkey_for_handle(handle, paymail);
    return !published.empty() && published == given;
}

void ov_identity_cache_clear_for_test()
{
    std::lock_guard<std::mutex> guard(identity_cache_mutex);
    identity_cache.clear();
}
