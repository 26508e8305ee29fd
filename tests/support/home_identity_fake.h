// The home server's bsvalias identity endpoint on a loopback fake:
// GET /api/bsvalias/id/{handle}@{domain} answering a key document, an error or junk.
#pragma once

#include "support/home_fake_tmp.h"

#include <nlohmann/json.hpp>

#include <string>

// The request target the lookup sends for a handle (already a label) on a domain.
std::string home_identity_target(const std::string& handle, const std::string& domain);
// 200 with the JSON document, e.g. {"pubkey": hex} or {"publicKey": hex}.
void home_identity_publish(TmpFakeServer* fake, const std::string& handle, const std::string& domain,
                           const nlohmann::json& document);
// Any status and raw body (404 with JSON, an empty 200, a non-JSON 200, a redirect ...).
void home_identity_answer(TmpFakeServer* fake, const std::string& handle, const std::string& domain,
                          const TmpFakeReply& reply);
// How many identity requests the fake has seen, for any handle.
size_t home_identity_request_count(TmpFakeServer* fake);
// Points the settings in force at the fake (every endpoint), keeping the built-in paymail
// domain and home host; false when the settings refuse.
bool home_identity_use_fake(TmpFakeServer* fake);
