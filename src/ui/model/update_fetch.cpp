/*
 * Fetches the product page once with fixed time-outs and a limit of 5 redirects. It gathers the
 * body through curl_append_capped and returns what parse_product_page_version reads from it. A
 * failed open, a failed transfer or a status outside 200..399 each give -1.
 */
#include "ui/model/update_fetch.h"

#include "net/http.h"
#include "ui/model/update_page.h"

const char* const ui_update_user_agent = "ZelmarTovani/0.003";

int ui_update_fetch_version(const std::string& url)
{
    OvHttpOptions options;
    options.total_timeout_s = 15;
    options.connect_timeout_s = 8;
    options.max_redirects = 5;
    // The policy's own cap refuses an announced length past the limit before any byte arrives.
    options.body_cap = ui_update_body_cap + 1;
    std::string body;
    OvHttpRequest request;
    if (!ov_http_open(request, url, body, options)) return -1;
    // These options are set after ov_http_open, so this callback is the one in force. Once the
    // body passes ui_update_body_cap it returns 0, the transfer aborts and ov_http_perform fails.
    curl_easy_setopt(request.handle.get(), CURLOPT_WRITEFUNCTION, curl_append_capped);
    curl_easy_setopt(request.handle.get(), CURLOPT_WRITEDATA, static_cast<void*>(&body));
    curl_easy_setopt(request.handle.get(), CURLOPT_USERAGENT, ui_update_user_agent);
    long status = 0;
    std::string error;
    if (!ov_http_perform(request, status, error)) return -1;
    if (status < 200 || status > 399) return -1;
    return parse_product_page_version(body);
}
