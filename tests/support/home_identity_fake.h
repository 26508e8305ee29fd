// The home server's bsvalias identity endpoint on the fake service:
// GET /api/bsvalias/id/{handle}@{domain} answering a key document ({"pubkey": ...} or
// {"publicKey": ...}, compressed or uncompressed), an error, an empty body or junk.
#pragma once

#include "support/fake_service.h"

#include <nlohmann/json.hpp>

#include <string>

// The request path the lookup sends for a handle (already a label) on a domain.
std::string home_identity_path(const std::string& handle, const std::string& domain);
// Every lookup of the handle answers 200 with the JSON document.
void home_identity_publish(OvFakeService& fake, const std::string& handle, const std::string& domain,
                           const nlohmann::json& document);
// Every lookup of the handle answers with this (404 with JSON, an empty 200, a non-JSON
// 200, a redirect ...).
void home_identity_answer(OvFakeService& fake, const std::string& handle, const std::string& domain,
                          const OvFakeAnswer& answer);
// The identity requests logged so far, for any handle.
size_t home_identity_request_count(const OvFakeService& fake);
