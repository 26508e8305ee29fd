// The sandbox chain (tools/sandbox) that CTest's fixture started on the host: where it listens,
// read from the endpoints file the fixture wrote in the build tree, the settings that point
// every service at it, and its /_sandbox/ control routes.
#pragma once

#include "base/settings.h"

#include <nlohmann/json.hpp>

#include <string>

struct OvSandbox {
    std::string home;     // the five endpoints, as ZT_LOOPBACK_ENDPOINTS names them
    std::string woc;      // WhatsOnChain base, with /v1/bsv/main
    std::string onesat;   // 1Sat host (the API under /api)
    std::string arc;
    std::string product;
    std::string control;  // base of the /_sandbox/ routes
};

// Reads the endpoints file (ZT_LOOPBACK_ENDPOINTS=... and ZT_SANDBOX_CONTROL=... lines); false
// with the reason when it is missing or lacks an endpoint.
bool ov_sandbox_read(const std::string& file, OvSandbox& sandbox, std::string& error);
// Settings whose every endpoint is the sandbox; the home host is pinned to its port on 127.0.0.1.
OvSettings ov_sandbox_settings(const OvSandbox& sandbox);
// POST of a JSON body to /_sandbox/<route>, and GET of /_sandbox/<route>; the answer parsed
// into out. False with the reason on a failed request or an answer that is not JSON.
bool ov_sandbox_post(const OvSandbox& sandbox, const std::string& route, const nlohmann::json& body,
                     nlohmann::json& out, std::string& error);
bool ov_sandbox_get(const OvSandbox& sandbox, const std::string& route, nlohmann::json& out, std::string& error);
