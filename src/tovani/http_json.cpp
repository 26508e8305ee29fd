/*
 * Wraps the HTTP client for the marketplace's GET requests. get_body sets the shared options and
 * performs the request, and the two public calls differ only in whether the body must parse as
 * JSON.
 */
#include "tovani/http_json.h"

#include "net/http.h"

namespace {

bool get_body(const std::string& url, std::string& body, long& status, int timeout_s)
{
    OvHttpOptions options;
    // Time-outs below 2 s are raised to 2: 0 becomes 2, while 12 stays 12.
    options.total_timeout_s = timeout_s < 2 ? 2 : timeout_s;
    options.connect_timeout_s = 8;
    options.body_cap = tovani_http_body_cap;
    options.max_redirects = ov_kelvo_http_max_redirects;
    OvHttpRequest request;
    if (!ov_http_open(request, url, body, options)) return false;
    std::string error;
    status = 0;
    return ov_http_perform(request, status, error);
}

} // namespace

bool tovani_http_get_json(const std::string& url, nlohmann::json& doc, int timeout_s)
{
    doc = nlohmann::json();
    std::string body;
    long status = 0;
    if (!get_body(url, body, status, timeout_s) || body.empty()) return false;
    // Parsed without exceptions and before the status is checked, so an error answer with a JSON
    // body still reaches doc.
    nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
    if (parsed.is_discarded()) return false;
    doc = std::move(parsed);
    return status >= 200 && status <= 299;
}

bool tovani_http_get_text(const std::string& url, std::string& body, int timeout_s)
{
    long status = 0;
    return get_body(url, body, status, timeout_s) && status >= 200 && status <= 299;
}
