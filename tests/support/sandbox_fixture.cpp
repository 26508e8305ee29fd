/*
 * Reads the endpoints file that the sandbox chain's fixture wrote, builds settings that point
 * every service at those URLs, and sends requests to the sandbox's control routes. ov_sandbox_read
 * has to succeed first, because the settings and both control calls take their URLs from the
 * OvSandbox it fills. Control requests go to control + "/_sandbox/" + route with a 30-second
 * timeout. Their answers are parsed as JSON without throwing: a body that is not JSON becomes an
 * error string holding its first 200 characters.
 */
#include "support/sandbox_fixture.h"

#include "net/http.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

using nlohmann::json;

namespace {

// Seconds given to both control requests.
constexpr int control_timeout_s = 30;

// The value of "NAME=value" lines of the file, by name.
std::string line_value(const std::string& text, const std::string& name)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(name + "=", 0) == 0) return line.substr(name.size() + 1);
    }
    return {};
}

// The port of "http://127.0.0.1:PORT..." or 0.
int url_port(const std::string& url)
{
    size_t host = url.find("://");
    size_t colon = host == std::string::npos ? std::string::npos : url.find(':', host + 3);
    return colon == std::string::npos ? 0 : std::atoi(url.c_str() + colon + 1);
}

bool parse_answer(const std::string& body, json& out, std::string& error)
{
    // The third argument, false, turns a parse failure into a discarded value instead of an
    // exception.
    out = json::parse(body, nullptr, false);
    if (!out.is_discarded()) return true;
    error = "the sandbox answered no JSON: " + body.substr(0, 200);
    return false;
}

} // namespace

// Items of the comma-separated list that have no '=' or an unknown key are skipped, and a repeated
// key keeps its last URL. On failure the fields already filled are not reset.
bool ov_sandbox_read(const std::string& file, OvSandbox& sandbox, std::string& error)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "no sandbox endpoints file " + file + " (the CTest fixture sandbox_start writes it)";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string list = line_value(text.str(), "ZT_LOOPBACK_ENDPOINTS");
    std::istringstream items(list);
    std::string item;
    while (std::getline(items, item, ',')) {
        size_t eq = item.find('=');
        if (eq == std::string::npos) continue;
        std::string key = item.substr(0, eq), url = item.substr(eq + 1);
        if (key == "home") sandbox.home = url;
        else if (key == "woc") sandbox.woc = url;
        else if (key == "onesat") sandbox.onesat = url;
        else if (key == "arc") sandbox.arc = url;
        else if (key == "product") sandbox.product = url;
    }
    sandbox.control = line_value(text.str(), "ZT_SANDBOX_CONTROL");
    // All six URLs must be non-empty. The message names the file but not which endpoint is
    // missing.
    for (const std::string* url : {&sandbox.home, &sandbox.woc, &sandbox.onesat, &sandbox.arc, &sandbox.product,
                                   &sandbox.control}) {
        if (url->empty()) {
            error = "the sandbox endpoints file " + file + " lacks an endpoint";
            return false;
        }
    }
    return true;
}

OvSettings ov_sandbox_settings(const OvSandbox& sandbox)
{
    OvSettings s = ov_settings_builtin();
    s.home_host = "home.invalid";
    s.home_ipv4 = "127.0.0.1";
    s.home_port = url_port(sandbox.home);
    s.home_base = sandbox.home;
    s.woc_base = sandbox.woc;
    s.onesat_host = sandbox.onesat;
    s.onesat_base = sandbox.onesat + "/api";
    s.arc_base = sandbox.arc;
    s.product_page = sandbox.product;
    return s;
}

bool ov_sandbox_post(const OvSandbox& sandbox, const std::string& route, const json& body, json& out,
                     std::string& error)
{
    std::string answer;
    if (!ov_kelvo_http_post_json(sandbox.control + "/_sandbox/" + route, body.dump(), answer, error,
                                 control_timeout_s, 1))
        return false;
    return parse_answer(answer, out, error);
}

bool ov_sandbox_get(const OvSandbox& sandbox, const std::string& route, json& out, std::string& error)
{
    std::string answer;
    if (!ov_kelvo_http_get(sandbox.control + "/_sandbox/" + route, answer, error, control_timeout_s, false))
        return false;
    return parse_answer(answer, out, error);
}
