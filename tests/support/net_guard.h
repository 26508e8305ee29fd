// The loopback guard that every test program installs on the wallet library's HTTP client
// (through ov_kelvo_http_set_handle_hook) together with libcurl's global initialisation.
#pragma once

#include <curl/curl.h>

#include <string>

// True for 127.0.0.0/8 in dotted form, "::1" and "localhost".
bool ov_test_is_loopback_host(const std::string& host);
// Installs the guard's callbacks on a handle: a name lookup for a non-loopback host or a
// socket to a non-loopback peer is refused and fails the running test.
void ov_test_guard_handle(CURL* handle);
