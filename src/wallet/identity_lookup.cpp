/*
 * Looks up a handle's identity key on the family home server through a bsvalias id URL, and caches
 * each answer per name and domain for a fixed lifetime. ov_identity_pubkey_for_handle normalises
 * and checks the handle, and refuses when the record's paymail claims that name on another domain.
 * It answers from the cache when the entry is fresh. Otherwise it makes one pinned GET and reduces
 * the answer to a compressed key with ov_identity_answer_key. ov_identity_pubkey_matches compares
 * a given key with that lookup after converting it to the same compressed form. Only successful
 * lookups are stored.
 */
#include "wallet/identity_lookup.h"

#include "base/clock.h"
#include "base/settings.h"
#include "base/text.h"
#include "chain/address.h"
#include "chain/hex.h"
#include "net/http.h"
#include "wallet/record_text.h"

#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr int64_t kCacheLifetimeNs = 1800LL * 1000 * 1000 * 1000;  // 30 minutes
constexpr size_t kMaxBodyBytes = 64 * 1024;  // a key answer is tiny; a flood is not an answer
constexpr int kTimeoutSeconds = 15;

std::mutex identity_cache_mutex;  // guards identity_cache; never nested in another lock
// Keyed by lower-case name, "@" and lower-case paymail domain; entries are overwritten, and only
// the test hook removes them.
std::map<std::string, OvIdentityCacheEntry> identity_cache;

// The compressed hex of a key given as hex text, or "".
std::string compressed_key_of(const std::string& hex)
{
    std::vector<uint8_t> bytes;
    // Text that is not hex gives "" without trying to read a key.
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
    // Name and domain are compared ignoring case, so a paymail domain "Home.Example" is not
    // foreign to a home domain "home.example".
    return !n.empty() && n == lower_string(handle) && lower_string(domain) != lower_string(s.paymail_domain);
}

bool cached_key(const std::string& cache_key, std::string& pubkey)
{
    std::lock_guard<std::mutex> guard(identity_cache_mutex);
    auto it = identity_cache.find(cache_key);
    // An entry is stale once its age reaches the lifetime: fetched at 0 ns, it serves until just
    // before 1800 s and is fetched again from then on.
    if (it == identity_cache.end() || ov_kelvo_steady_ns() - it->second.fetched_ns >= kCacheLifetimeNs) return false;
    pubkey = it->second.pubkey;
    return true;
}

void store_key(const std::string& cache_key, const std::string& pubkey)
{
    std::lock_guard<std::mutex> guard(identity_cache_mutex);
    // Overwrites any older entry for the key and restarts its age.
    identity_cache[cache_key] = OvIdentityCacheEntry{pubkey, ov_kelvo_steady_ns()};
}

} // namespace

bool ov_http_get_json_pinned(const std::string& url, nlohmann::json& out)
{
    // out is null from here on, so every false return leaves it null.
    out = nullptr;
    OvHttpOptions options;
    options.total_timeout_s = kTimeoutSeconds;
    options.body_cap = kMaxBodyBytes;
    // A key source follows no redirect: the answer must come from the pinned home host.
    options.max_redirects = 0;
    std::string body, error;
    OvHttpRequest request;
    if (!ov_http_open(request, url, body, options)) return false;
    long status = 0;
    if (!ov_http_perform(request, status, error) || status != 200 || body.empty()) return false;
    // With exceptions off, bad JSON yields a discarded value instead of throwing.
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
    // A missing "@", or one at the first or last byte of the trimmed text, leaves both parts
    // empty; "a@b@c" splits at the first into "a" and "b@c".
    if (at == std::string::npos || at == 0 || at + 1 == t.size()) return;
    name = t.substr(0, at);
    domain = t.substr(at + 1);
}

bool ov_identity_handle_is_label(const std::string& handle)
{
    // Only lower-case letters pass, so callers lower-case first; "." and ".." are refused as path
    // steps.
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
    const OvSettings s = ov_settings();
    if (paymail_claims_foreign_domain(normalized, paymail, s)) return {};
    const std::string name = lower_string(normalized);
    if (!ov_identity_handle_is_label(name)) return {};  // never put a stranger's bytes in the path
    // The domain is part of the key, so changing paymail_domain in the settings never reuses
    // another domain's answers.
    const std::string cache_key = name + "@" + lower_string(s.paymail_domain);
    std::string pubkey;
    // The mutex is released before the request below, so two threads may both fetch the same name;
    // the later store wins.
    if (cached_key(cache_key, pubkey)) return pubkey;

    const std::string url =
        s.home_base + "/api/bsvalias/id/" + ov_kelvo_url_encode(name) + "@" + ov_kelvo_url_encode(s.paymail_domain);
    nlohmann::json answer;
    if (!ov_http_get_json_pinned(url, answer)) return {};
    pubkey = ov_identity_answer_key(answer);
    // Empty answers are not cached, so a failed lookup is tried again on the next call.
    if (pubkey.empty()) return {};
    store_key(cache_key, pubkey);
    return pubkey;
}

std::string ov_identity_answer_key(const nlohmann::json& answer)
{
    std::string published = json_string_field(answer, "pubkey", "publicKey");
    if (published.empty()) return {};
    return compressed_key_of(published);
}

bool ov_identity_pubkey_matches(const std::string& handle, const std::string& pubkey_hex, const std::string& paymail)
{
    // The given key is converted first, so text that is not hex fails without a request, and an
    // uncompressed key compares equal to its compressed form.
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
