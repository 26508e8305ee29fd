// The benchmarks' way to the sandbox chain: the endpoints file the sandbox wrote, settings that
// point every service at it, and its /_sandbox/ control routes.
#pragma once

#include "base/settings.h"
#include "base/test_seams.h"
#include "net/http.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

// Returns the text after "name=" on the first line of text that starts with it, or an empty string
// when no line does; the "=" is part of the test, so "ZT_SANDBOX_CONTROLX=" does not match
// "ZT_SANDBOX_CONTROL".
inline std::string line_value(const std::string& text, const std::string& name)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    return {};
}

inline std::string endpoint(const std::string& list, const std::string& key)
{
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ','))
        if (item.rfind(key + "=", 0) == 0) return item.substr(key.size() + 1);
    return {};
}

// The reply text is discarded; only success counts, and a failure prints the route and error to
// standard error.
inline bool control(const std::string& base, const std::string& route, const std::string& body)
{
    std::string answer, error;
    const bool ok = ov_kelvo_http_post_json(base + "/_sandbox/" + route, body, answer, error, 30, 1);
    if (!ok) std::fprintf(stderr, "sandbox %s: %s\n", route.c_str(), error.c_str());
    return ok;
}

// An unreadable or incomplete file leaves control_base empty, and then the short-circuit returns
// false without installing the settings.
inline bool use_sandbox(const std::string& file, std::string& control_base)
{
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string list = line_value(text.str(), "ZT_LOOPBACK_ENDPOINTS");
    control_base = line_value(text.str(), "ZT_SANDBOX_CONTROL");
    OvSettings s = ov_settings_builtin();
    s.home_host = "home.invalid";
    s.home_ipv4 = "127.0.0.1";
    s.home_base = endpoint(list, "home");
    s.woc_base = endpoint(list, "woc");
    s.onesat_host = endpoint(list, "onesat");
    // Derived from the onesat entry, so a missing entry leaves just "/api".
    s.onesat_base = s.onesat_host + "/api";
    s.arc_base = endpoint(list, "arc");
    s.product_page = endpoint(list, "product");
    return !control_base.empty() && ov_settings_set_for_test(s);
}

} // namespace bench
