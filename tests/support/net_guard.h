// The loopback guard that every test program installs on the wallet library's HTTP client
// (through ov_kelvo_http_set_handle_hook) together with libcurl's global initialisation, and
// the read-back of the options the client set (through its option hook): a handle that is
// about to be used without certificate and host-name checks fails the running test.
#pragma once

#include <curl/curl.h>

#include <map>
#include <string>
#include <vector>

// True for 127.0.0.0/8 in dotted form, "::1" and "localhost".
bool ov_test_is_loopback_host(const std::string& host);
// Installs the guard's callbacks on a handle: a name lookup for a non-loopback host or a
// socket to a non-loopback peer is refused and fails the running test.
void ov_test_guard_handle(CURL* handle);

// The number and text options the HTTP client set up one request with, by option (values as
// decimal or text; pointer options are not recorded).
using OvTestHttpOptions = std::map<CURLoption, std::string>;
// Every request set up since the running test started, in order (a kept-alive handle gives
// one entry per request).
std::vector<OvTestHttpOptions> ov_test_http_requests();
// The latest of them, or an empty map.
OvTestHttpOptions ov_test_http_last_request();
void ov_test_http_requests_clear();
