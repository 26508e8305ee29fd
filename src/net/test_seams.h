// The net layer's test seams: the hook the tests' loopback guard puts on every libcurl
// handle, the back-off sleep, and plain-http redirects between loopback fakes. Production
// code never calls these; the module headers carry only the product API. Any thread.
#pragma once

#include <curl/curl.h>

#include <string>

using OvKelvoHttpHandleHook = void (*)(CURL* handle);
using OvKelvoHttpSleep = void (*)(int ms);

// Installs a function run on every handle once the policy is set, before its request (null
// removes it).
void ov_kelvo_http_set_handle_hook(OvKelvoHttpHandleHook hook);
// Receives every number and text option set on a handle here, the value written as decimal
// or as the text (null removes it); the tests read the policy back through it.
using OvKelvoHttpOptionHook = void (*)(CURL* handle, CURLoption option, const std::string& value);
void ov_kelvo_http_set_option_hook_for_test(OvKelvoHttpOptionHook hook);
// Replaces the back-off sleep (null restores the real sleep).
void ov_kelvo_http_set_sleep_for_test(OvKelvoHttpSleep sleep);
// Lets redirects go to plain http too; refused (false) unless the settings in force are
// the loopback override, and ignored by any request made while they are not.
bool ov_kelvo_http_allow_http_redirects_for_test(bool allow);
