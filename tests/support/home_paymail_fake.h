// The home server's paymail routes on an OvFakeService: POST /api/paymail/claim, which checks
// a claim the way the home server does (its fields, and the identity signature over the claim
// text rebuilt here from the body) and keeps one owner per alias, and GET
// /api/paymail/quota/{pubkey}, which answers the role set for that key.
#pragma once

#include "support/fake_service.h"

#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

struct OvFakePaymailHome {
    std::mutex mutex;                           // guards everything below
    std::map<std::string, std::string> roles;   // identity key -> role; unlisted keys get {}
    std::map<std::string, std::string> owners;  // alias -> identity key of its accepted claim
    std::vector<nlohmann::json> accepted;       // bodies of accepted claims, oldest first
    std::vector<std::string> refusals;          // "error" texts of refused claims

    std::vector<nlohmann::json> accepted_claims()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return accepted;
    }
};

// The claim text as the home server rebuilds it from a claim body.
std::string ov_fake_paymail_claim_text(const nlohmann::json& body);
// Routes both paths of the fake to the home state. A claim answers 400 {"error"} for a missing
// field or a signature that does not verify, 409 {"error": "alias taken"} when another key owns
// the alias, else 200 {"ok": true}. Queued answers on the same routes still come first.
void ov_fake_paymail_serve(OvFakeService& fake, const std::shared_ptr<OvFakePaymailHome>& home);
