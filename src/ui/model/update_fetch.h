// The update check's one request: the product page over the program's HTTP policy (https
// only, redirects too, at most 5; certificates always checked), its body capped at
// ui_update_body_cap. Runs on the update worker; blocks for up to 15 seconds.
#pragma once

#include <string>

// "ZelmarTovani/0.003", the User-Agent of this request.
extern const char* const ui_update_user_agent;
// The version the page at url announces in thousandths; -1 when the request fails (transport,
// time-out, a status outside 200..399, a body past the cap) or the page names none. Nothing
// found on the page is requested or opened.
int ui_update_fetch_version(const std::string& url);
