/*
 * Serves the home server's claim and quota routes from one shared OvFakePaymailHome, and every
 * handler works under its mutex. A claim is checked in a fixed order: JSON object, string fields,
 * integer ts, signature, alias owner. It is then either recorded in owners and accepted, or its
 * error is logged in refusals and answered.
 */
#include "support/home_paymail_fake.h"

#include "chain/message.h"
#include "support/fake_shapes.h"

using nlohmann::json;

namespace {

// Yields an empty string when the key is absent or not a string, so the claim text and the checks
// below never throw on odd bodies.
std::string text_of(const json& body, const char* key)
{
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Callers already hold home.mutex, so the refusal log and the claim maps change together.
OvFakeAnswer refuse(OvFakePaymailHome& home, int status, const std::string& error)
{
    home.refusals.push_back(error);
    return ov_fake_json({{"error", error}}, status);
}

OvFakeAnswer answer_claim(OvFakePaymailHome& home, const OvFakeRequest& request)
{
    // Parsing without exceptions yields a discarded value on junk, which the object check below
    // then refuses with 400.
    const json body = json::parse(request.body, nullptr, false);
    std::lock_guard<std::mutex> guard(home.mutex);
    if (!body.is_object()) return refuse(home, 400, "body is not a JSON object");
    // The first missing or non-string field in this order names the error, so a body lacking both
    // alias and sig answers "missing alias".
    for (const char* key : {"alias", "pubkey", "address", "avatar", "sig"})
        if (!body.contains(key) || !body[key].is_string()) return refuse(home, 400, std::string("missing ") + key);
    if (!body.contains("ts") || !body["ts"].is_number_integer()) return refuse(home, 400, "missing ts");
    const std::string pubkey = text_of(body, "pubkey");
    if (!ov_verify_message_signature(ov_fake_paymail_claim_text(body), pubkey, text_of(body, "sig")))
        return refuse(home, 400, "bad signature");
    const std::string alias = text_of(body, "alias");
    auto owner = home.owners.find(alias);
    // The same key claiming its alias again is accepted and appended to accepted once more; only a
    // different key gets 409.
    if (owner != home.owners.end() && owner->second != pubkey) return refuse(home, 409, "alias taken");
    home.owners[alias] = pubkey;
    home.accepted.push_back(body);
    return ov_fake_json({{"ok", true}});
}

OvFakeAnswer answer_quota(OvFakePaymailHome& home, const OvFakeRequest& request)
{
    // The key is the rest of the path after the quota prefix, taken as it is, without decoding.
    const std::string key = request.path.substr(std::string(ov_fake_home_paymail_quota).size());
    std::lock_guard<std::mutex> guard(home.mutex);
    auto role = home.roles.find(key);
    if (role == home.roles.end()) return ov_fake_json(json::object());
    return ov_fake_json({{"role", role->second}});
}

} // namespace

std::string ov_fake_paymail_claim_text(const json& body)
{
    // With alias "bob", pubkey "P", address "A", an empty avatar and ts 5, the text is
    // "OV-PAYMAIL-CLAIM|bob|P|A||5"; adding ordAddress "O" gives "OV-PAYMAIL-CLAIM|bob|P|A||O|5".
    std::string text = "OV-PAYMAIL-CLAIM|" + text_of(body, "alias") + "|" + text_of(body, "pubkey") + "|" +
                       text_of(body, "address") + "|" + text_of(body, "avatar") + "|";
    const std::string ord = text_of(body, "ordAddress");
    const std::string vb_pub = text_of(body, "vbPub");
    const std::string vb_address = text_of(body, "vbAddress");
    // The three extra fields go in only when both vbPub and vbAddress are set, with ord possibly
    // empty; otherwise ord alone goes in when set.
    if (!vb_pub.empty() && !vb_address.empty()) text += ord + "|" + vb_pub + "|" + vb_address + "|";
    else if (!ord.empty()) text += ord + "|";
    const auto ts = body.find("ts");
    return text + (ts != body.end() && ts->is_number_integer() ? std::to_string(ts->get<int64_t>()) : "");
}

void ov_fake_paymail_serve(OvFakeService& fake, const std::shared_ptr<OvFakePaymailHome>& home)
{
    // Each handler captures its own copy of the shared_ptr, so the home state lives as long as the
    // routes that use it.
    fake.set_handler(ov_fake_route("POST", ov_fake_home_paymail_claim),
                     [home](const OvFakeRequest& request) { return answer_claim(*home, request); });
    fake.set_handler(ov_fake_prefix("GET", ov_fake_home_paymail_quota),
                     [home](const OvFakeRequest& request) { return answer_quota(*home, request); });
}
