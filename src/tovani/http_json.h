// The marketplace's GET with a JSON answer: https only (loopback fakes aside), at most 5
// redirects and those only to https, an 8 s connect time-out, a capped body, and the home
// host pinned to its address. Any thread; keeps no state.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

// Largest answer the marketplace reads (a post transaction with a large offer stays far below).
constexpr size_t tovani_http_body_cap = 8u * 1024u * 1024u;

// True when the answer's status is 2xx and its non-empty body parses as JSON. A body that
// parses is kept in doc also for another status; doc is null otherwise.
bool tovani_http_get_json(const std::string& url, nlohmann::json& doc, int timeout_s);
// The same GET taking the body as text (the transaction's /hex answer); true for a 2xx status.
bool tovani_http_get_text(const std::string& url, std::string& body, int timeout_s);
