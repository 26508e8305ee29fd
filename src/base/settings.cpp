#include "base/settings.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "base/test_seams.h"
#include "platform/platform.h"

namespace {

using Snapshot = std::shared_ptr<const OvSettings>;

// The snapshot in force; null until the first read builds it. Read and replaced only through
// the atomic shared_ptr functions, so a reader never sees a half-written value and a
// snapshot lives on for as long as any reader still holds it.
Snapshot settings_in_force;

bool all_digits(const std::string& s)
{
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Host part of a URL: the authority between "://" and the next "/", "?", "#" or the end, less
// its port. Empty when the authority holds user info ("http://localhost:1@evil.com/" goes to
// evil.com), characters that resolvers read differently, a non-numeric port, or anything after
// the closing bracket of an IPv6 literal other than a port.
std::string url_host(const std::string& url)
{
    size_t start = url.find("://");
    if (start == std::string::npos) return {};
    start += 3;
    size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    for (char c : authority)
        if (c == '@' || c == '\\' || c == '%' || static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return {};
    size_t host_end = authority.size();
    if (!authority.empty() && authority[0] == '[') {
        size_t close = authority.find(']');
        if (close == std::string::npos) return {};
        host_end = close + 1;
    } else {
        host_end = std::min(authority.find(':'), authority.size());
    }
    if (host_end < authority.size()) {
        if (authority[host_end] != ':' || !all_digits(authority.substr(host_end + 1))) return {};
    }
    return authority.substr(0, host_end);
}

// One decimal octet 0-255 without leading zeros (a leading zero reads as octal elsewhere).
bool is_octet(const std::string& s)
{
    if (!all_digits(s) || s.size() > 3) return false;
    if (s.size() > 1 && s[0] == '0') return false;
    return std::atoi(s.c_str()) <= 255;
}

bool is_loopback_ipv4(const std::string& host)
{
    if (host.rfind("127.", 0) != 0) return false;
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        size_t dot = host.find('.', pos);
        std::string piece = host.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
        if (!is_octet(piece)) return false;
        if (part < 3 && dot == std::string::npos) return false;
        if (part == 3 && dot != std::string::npos) return false;
        pos = dot + 1;
    }
    return true;
}

bool endpoints_loopback(const OvSettings& s)
{
    for (const std::string* url : {&s.home_base, &s.woc_base, &s.onesat_host, &s.onesat_base, &s.arc_base,
                                   &s.product_page})
        if (!ov_settings_is_loopback_url(*url)) return false;
    return true;
}

// ZT_LOOPBACK_ENDPOINTS="home=URL,woc=URL,onesat=URL,arc=URL,product=URL" points a whole
// program at local fakes for demos. Any non-loopback URL makes the whole variable ignored.
OvSettings with_environment_override(OvSettings s)
{
    std::string list;
    if (!ov_platform_getenv("ZT_LOOPBACK_ENDPOINTS", list) || list.empty()) return s;
    OvSettings o = s;
    size_t pos = 0;
    while (pos <= list.size()) {
        size_t comma = list.find(',', pos);
        std::string item = list.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        size_t eq = item.find('=');
        if (eq == std::string::npos && !item.empty()) return s;  // a garbled variable is no override
        if (eq != std::string::npos) {
            std::string key = item.substr(0, eq), url = item.substr(eq + 1);
            while (!url.empty() && url.back() == '/') url.pop_back();
            if (!ov_settings_is_loopback_url(url)) return s;
            if (key == "home") o.home_base = url;
            else if (key == "woc") o.woc_base = url;
            else if (key == "onesat") { o.onesat_host = url; o.onesat_base = url + "/api"; }
            else if (key == "arc") o.arc_base = url;
            else if (key == "product") o.product_page = url;
            else return s;
        }
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    // Endpoints the variable did not name stay on the public services only in name: a demo
    // must not leak to them, so any unnamed endpoint makes the override void.
    if (!endpoints_loopback(o)) return s;
    o.loopback = true;
    return o;
}

} // namespace

OvSettings ov_settings_builtin()
{
    OvSettings s;
    s.home_host = "orvanet.net";
    s.home_ipv4 = "203.0.113.7";
    s.home_base = "https://orvanet.net";
    s.paymail_domain = "orvanet.net";
    s.woc_base = "https://api.whatsonchain.com/v1/bsv/main";
    s.onesat_host = "https://ordinals.gorillapool.io";
    s.onesat_base = "https://ordinals.gorillapool.io/api";
    s.arc_base = "https://arc.gorillapool.io";
    s.product_page = "https://orvanet.net/tovani/version.txt";
    s.house_address = "1NMgyntLeqA1vKVz6jXiTEp1EnSaEwe4Qt";
    s.book_oracle_address = "1Yb6MdzqAVsR4GmBk4b8sw7eqkAJF1w5m";
    s.report_fee_address = "1Dfo56DYYJMqNDDYPGr1xsYkMdygzLRxjL";
    s.report_oracle_address = "12NMxmZvbSrX3mmi4ZMw8avR3P8LrcNWh5";
    s.identity_oracle_address = "1EB8wWT4szH793XwgRAANBFEp2EyFTyQ22";
    s.architect_handle = "architect";
    s.art_tag_label = "OrvanetArtTag";
    s.house_games = {{
        {"blocks", "Z-Blocks", "arcade",
         {"1PSdfENVDW6gf2ksGzdsiz9aYxh5hLrRqA", "1AV3jSFoh5gPaWWzw4hPTebLMURiummMUD",
          "19hid7Cvf4A7eNvoS81E8UjCWNYYBEgDZj"}},
        {"raiders", "Z-Raiders", "raiders",
         {"1PAKX2GTZEn2mU6RVYSk9Cr2Jvak1vHHRm", "1LEVhiRWddQ9tBcTmuZ3pwwnaFfsCBmUoR",
          "12nMT4YnK87C5Wy38YnM2xXBpdGr954z7h"}},
        {"bricks", "Z-Bricks", "bricks",
         {"1KbhJwGmG7oK48kCesm1uymBmoGRRwAAbh", "167x64cgUM2FwrcuLzsmAWvHMpr7z9KDLL",
          "1HMMkzfbBZszdxuSTxSvwSLVYND8dV8Fu5"}},
    }};
    return s;
}

std::shared_ptr<const OvSettings> ov_settings()
{
    Snapshot current = std::atomic_load(&settings_in_force);
    if (current) return current;
    // First read: concurrent first readers may each build one; the first published wins and
    // every reader answers with it.
    Snapshot built = std::make_shared<const OvSettings>(with_environment_override(ov_settings_builtin()));
    if (std::atomic_compare_exchange_strong(&settings_in_force, &current, built)) return built;
    return current;
}

bool ov_settings_set_for_test(const OvSettings& s)
{
    if (!endpoints_loopback(s)) return false;
    auto next = std::make_shared<OvSettings>(s);
    next->loopback = true;
    std::atomic_store(&settings_in_force, Snapshot(std::move(next)));
    return true;
}

void ov_settings_reset()
{
    std::atomic_store(&settings_in_force, Snapshot());
}

bool ov_settings_is_loopback_url(const std::string& url)
{
    if (url.rfind("http://", 0) != 0 && url.rfind("https://", 0) != 0) return false;
    std::string host = url_host(url);
    return host == "localhost" || host == "[::1]" || is_loopback_ipv4(host);
}
