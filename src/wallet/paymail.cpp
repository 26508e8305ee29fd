/*
 * Keeps the wallet's paymail name in step with the label registry and the home host.
 * settle_paymail normalizes the held alias, adopts the registry's label for the identity key when
 * none is held, re-registers it locally and names the wallet after it; ov_kelvo_handle runs it
 * once per wallet generation, alias and key. Claims to the host are signed text posted as JSON,
 * and a key over the claimed data stops a repeat refresh from posting while the same claim is in
 * flight or after it was accepted. The quota request stores the host's role for the identity as
 * the registry's host role, which sets the local label quota.
 */
#include "wallet/paymail.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <set>

#include "base/held.h"
#include "base/held_view.h"
#include "base/hooks.h"
#include "base/secure.h"
#include "base/settings.h"
#include "base/text.h"
#include "chain/json_text.h"
#include "net/http.h"
#include "wallet/identity.h"
#include "wallet/json_io.h"
#include "wallet/label_registry.h"
#include "wallet/registry_files.h"
#include "wallet/wallet_file.h"
#include "wallet/wallet_load.h"
#include "wallet/wallet_meta.h"

using nlohmann::json;

std::mutex ov_kelvo_paymail_claim_mutex;
// Key of the last claim the host accepted; the same data is not posted again until one of its
// parts changes.
std::string ov_kelvo_last_paymail_claim;

namespace {

constexpr int kClaimTimeoutS = 25;
constexpr int kClaimAttempts = 4;
constexpr int kGetTimeoutS = 12;

// Generation, alias and identity key of the last settled alias (guarded by
// ov_kelvo_state_lock): the handle settles an alias once, not at every look, since settling
// writes the label registry and names the wallets.json entry.
std::string handle_settled;

// The generation comes first, so a wallet reload settles again even when alias and key stay the
// same.
std::string handle_marker()
{
    return std::to_string(ov_kelvo_wallet_generation.load()) + "|" + ov_kelvo_paymail_alias + "|" +
           ov_kelvo_identity_pub;
}

// Change keys of claims being sent now (guarded by ov_kelvo_paymail_claim_mutex): a second
// status refresh with the same data waits for the first one's answer instead of posting again.
std::set<std::string> claims_in_flight;

std::string full_paymail(const std::string& alias)
{
    return alias + "@" + ov_settings()->paymail_domain;
}

struct VbKey {
    std::string pub;
    std::string address;
};

// The VB key's public parts; both empty when it cannot be derived (the claim goes without them).
VbKey vb_public_parts()
{
    VbKey vb;
    std::string priv, error;
    // The public key is lower-cased, matching the lower-cased identity key in the claim.
    if (ov_kelvo_vb_key(vb.pub, priv, vb.address, error)) vb.pub = lower_string(vb.pub);
    // The private key is wiped whether or not the derivation succeeded.
    ov_wipe(priv);
    // A half result is dropped, so the claim text and body carry both VB parts or neither.
    if (vb.pub.empty() || vb.address.empty()) vb = VbKey{};
    return vb;
}

json claim_body(const std::string& alias, const std::string& pubkey, const std::string& address,
                const std::string& avatar, const std::string& ord_address, const VbKey& vb, int64_t ts,
                const std::string& sig)
{
    json body = {{"alias", alias}, {"pubkey", pubkey}, {"address", address},
                 {"avatar", avatar}, {"ts", ts},         {"sig", sig}};
    // The optional members appear exactly when ov_kelvo_paymail_claim_text puts them into the
    // signed text.
    if (!ord_address.empty()) body["ordAddress"] = ord_address;
    if (!vb.pub.empty()) {
        body["vbPub"] = vb.pub;
        body["vbAddress"] = vb.address;
    }
    return body;
}

void report_unsaved_wallet()
{
    ov_kelvo_emit_status("error: the wallet file could not be saved; the paymail name is kept for this session.");
}

} // namespace

std::string json_error_text(const std::string& body)
{
    json doc;
    // The whole answer must parse, so an answer that is not JSON gives "" and the caller falls
    // back to the transport error.
    if (!ov_json_parse_whole(body, doc)) return {};
    return ov_json_text(doc, "error");
}

std::string ov_kelvo_paymail_claim_text(const std::string& alias, const std::string& pubkey,
                                        const std::string& address, const std::string& avatar,
                                        const std::string& ord_address, const std::string& vb_pub,
                                        const std::string& vb_address, int64_t ts)
{
    // Example: alias bob, key P, address A, no avatar or ord, VB parts V and W, ts 100 give
    // "OV-PAYMAIL-CLAIM|bob|P|A|||V|W|100"; without VB parts the empty ord slot is left out:
    // "OV-PAYMAIL-CLAIM|bob|P|A||100".
    std::string text = "OV-PAYMAIL-CLAIM|" + alias + "|" + pubkey + "|" + address + "|" + avatar + "|";
    if (!vb_pub.empty() && !vb_address.empty())
        text += ord_address + "|" + vb_pub + "|" + vb_address + "|";
    else if (!ord_address.empty())
        text += ord_address + "|";
    return text + std::to_string(ts);
}

std::string claim_paymail(const std::string& alias_in, const std::string& pubkey_in, const std::string& address,
                          const std::string& avatar, const std::string& ord_address)
{
    // Only normalize_alias, not the stricter label form the registry uses.
    const std::string alias = normalize_alias(alias_in);
    const std::string pubkey = lower_string(pubkey_in);
    if (alias.empty() || pubkey.empty()) return "need alias and pubkey";
    const VbKey vb = vb_public_parts();
    const int64_t ts = static_cast<int64_t>(std::time(nullptr));
    const std::string text =
        ov_kelvo_paymail_claim_text(alias, pubkey, address, avatar, ord_address, vb.pub, vb.address, ts);

    std::string signer_pub, sig, error;
    if (!ov_kelvo_identity_sign(text, signer_pub, sig, error))
        return error.empty() ? "could not sign paymail claim" : error;
    signer_pub = lower_string(signer_pub);
    // An empty signer key is not checked; only a different non-empty one stops the claim.
    if (!signer_pub.empty() && signer_pub != pubkey) return "identity pubkey mismatch";

    const std::string body = ov_json_dump(claim_body(alias, pubkey, address, avatar, ord_address, vb, ts, sig), -1);
    std::string answer;
    const std::string url = ov_settings()->home_base + "/api/paymail/claim";
    if (ov_kelvo_http_post_json(url, body, answer, error, kClaimTimeoutS, kClaimAttempts)) return {};
    // The host's "error" member comes first, then the transport error, then a fixed message.
    std::string refused = json_error_text(answer);
    if (refused.empty()) refused = error;
    return refused.empty() ? "paymail host refused" : refused;
}

void ov_kelvo_claim_paymail_if_changed(const std::string& alias, const std::string& pubkey,
                                       const std::string& address, const std::string& avatar,
                                       const std::string& ord_address)
{
    if (alias.empty() || pubkey.empty()) return;
    const std::string key = alias + "|" + address + "|" + ord_address + "|" + avatar + "|vb1";
    {
        std::lock_guard<std::mutex> guard(ov_kelvo_paymail_claim_mutex);
        // Skips data the host already accepted and data whose claim is still being posted by
        // another refresh.
        if (key == ov_kelvo_last_paymail_claim || claims_in_flight.count(key)) return;
        claims_in_flight.insert(key);
    }
    // Errors are dropped: the next status refresh simply tries again.
    const bool accepted = claim_paymail(alias, pubkey, address, avatar, ord_address).empty();
    // The mutex is not held during the post and is taken again only to record the outcome; a
    // refused claim leaves the last key unchanged, so the same data is tried on the next refresh.
    std::lock_guard<std::mutex> guard(ov_kelvo_paymail_claim_mutex);
    claims_in_flight.erase(key);
    if (accepted) ov_kelvo_last_paymail_claim = key;
}

namespace {

void settle_paymail(bool emit)
{
    // Only a wallet with ov_kelvo_hd set and a held identity key has a paymail to settle.
    if (!ov_kelvo_hd || ov_kelvo_identity_pub.empty()) return;
    ov_kelvo_paymail_alias = normalize_alias(ov_kelvo_paymail_alias);
    const bool adopted = ov_kelvo_paymail_alias.empty();
    if (adopted) {
        ov_kelvo_paymail_alias = ov_paymail_label_for_pubkey(ov_kelvo_identity_pub);
        if (ov_kelvo_paymail_alias.empty()) return;
    }
    // The local claim's message is not checked; the wallet is named after the alias either way.
    ov_paymail_claim_label(ov_kelvo_paymail_alias, ov_kelvo_identity_pub, ov_kelvo_main_address);
    ov_kelvo_name_wallet_after_alias(ov_kelvo_wallet_id);
    // Only an alias adopted from the registry is new to the wallet, so only then is the wallet
    // saved and the event sent.
    if (!adopted) return;
    if (!ov_kelvo_wallet_save()) report_unsaved_wallet();
    if (emit) ov_kelvo_emit_event(OV_KELVO_EVENT_TAG, "paymail", full_paymail(ov_kelvo_paymail_alias));
}

} // namespace

void ov_kelvo_ensure_paymail(bool emit)
{
    settle_paymail(emit);
    ov_kelvo_held_view_publish();
}

void ov_kelvo_announce_paymail()
{
    ov_kelvo_load_wallet_meta();
    ov_kelvo_ensure_paymail(true);
    if (!ov_kelvo_identity_pub.empty()) ov_paymail_set_avatar();
    const std::string field = ov_kelvo_paymail_alias.empty() ? std::string() : full_paymail(ov_kelvo_paymail_alias);
    // An empty field is sent when no alias is held.
    ov_kelvo_emit_event(OV_KELVO_EVENT_TAG, "paymail", field);
}

std::string ov_kelvo_handle()
{
    // try_to_lock keeps this from waiting on a worker: while the lock is busy the last published
    // handle is returned.
    std::unique_lock<std::recursive_mutex> hold(ov_kelvo_state_lock, std::try_to_lock);
    if (!hold.owns_lock()) return ov_kelvo_held_view()->handle;  // a worker holds it across a request
    if (!ov_kelvo_wallet_load()) return {};
    if (handle_marker() != handle_settled) ov_kelvo_ensure_paymail(false);
    // Taken after settling, since an adopted alias changes the marker; this way the next call does
    // not settle again.
    handle_settled = handle_marker();
    ov_kelvo_held_view_publish();
    return ov_kelvo_paymail_alias;
}

std::string ov_kelvo_paymail()
{
    const std::string handle = ov_kelvo_handle();
    return handle.empty() ? std::string() : full_paymail(handle);
}

bool ov_kelvo_https_get(const std::string& url, std::string& body, std::string& error)
{
    body.clear();
    error.clear();
    OvHttpOptions options;
    options.total_timeout_s = kGetTimeoutS;
    options.max_redirects = ov_kelvo_http_max_redirects;
    OvHttpRequest request;
    if (!ov_http_open(request, url, body, options)) {
        error = "curl init failed";
        return false;
    }
    long status = 0;
    if (!ov_http_perform(request, status, error)) return false;
    // Any status outside 200 to 299 fails with "HTTP n" as the error; body still holds the answer.
    if (status >= 200 && status <= 299) return true;
    error = "HTTP " + std::to_string(status);
    return false;
}

void ov_kelvo_paymail_quota()
{
    std::string key;
    {
        // Scoped so the network request below runs without ov_kelvo_state_lock.
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        if (!ov_kelvo_wallet_load()) return;
        key = lower_string(ov_kelvo_identity_pub);
    }
    if (key.empty()) return;
    std::string body, error, role;
    if (!ov_kelvo_https_get(ov_settings()->home_base + "/api/paymail/quota/" + key, body, error)) return;
    // A failed request or an answer that is not understood leaves the stored host role as it is.
    if (ov_kelvo_paymail_quota_role(body, role)) ov_paymail_set_host_role(role);
}

bool ov_kelvo_paymail_quota_role(const std::string& body, std::string& role)
{
    role.clear();
    json doc;
    if (!ov_json_parse_whole(body, doc) || !doc.is_object()) return false;
    auto it = doc.find("role");
    // An absent role is a valid answer with an empty role, which makes ov_paymail_set_host_role
    // remove the stored one.
    if (it == doc.end()) return true;
    if (!it->is_string()) return false;
    role = it->get<std::string>();
    return true;
}
