/*
 * Decides whether a signed record is authentic by sending it to one of three rule sets. Records
 * whose protocol is "OV-Pexmar" get the trade rules. Records of a gate type get the handle-key
 * rules. Every other record gets the channel-post field rules and then a match of its key against
 * the actor's published identity key. On all three paths, signature_covers_canonical_text rebuilds
 * the canonical text from the record and verifies the record's key and signature over it. Nothing
 * is kept between calls.
 */
#include "wallet/record_verify.h"

#include "base/text.h"
#include "chain/address.h"
#include "chain/hex.h"
#include "chain/message.h"
#include "wallet/identity_lookup.h"
#include "wallet/record_text.h"

#include <vector>

namespace {

std::string text_of(const nlohmann::json& r, const char* key) { return json_string_field(r, key); }
std::string pubkey_of(const nlohmann::json& r) { return json_string_field(r, "pubkey", "publicKey"); }
std::string sig_of(const nlohmann::json& r) { return json_string_field(r, "sig", "signature"); }

// The canonical text is empty only for a button record whose user-info cannot be signed;
// a signature over the empty text proves nothing about such a record.
bool signature_covers_canonical_text(const nlohmann::json& r)
{
    const std::string text = ov_record_canonical_message(r);
    if (text.empty()) return false;
    return ov_verify_message_signature(text, pubkey_of(r), sig_of(r));
}

// Trading records of the sibling app stand on their signature alone unless they name a
// paymail; then the key must be the actor's published one.
bool verify_pexmar(const nlohmann::json& r)
{
    const std::string type = text_of(r, "type");
    if (type.size() < 3 || type.compare(0, 3, "nt_") != 0) return false;
    if (pubkey_of(r).empty() || sig_of(r).empty()) return false;
    if (text_of(r, "location") != "pexmar") return false;
    if (json_int_field(r, "ts") <= 0) return false;
    // The signature is checked before any paymail identity lookup, so a badly signed record fails
    // without one.
    if (!signature_covers_canonical_text(r)) return false;
    const std::string paymail = text_of(r, "paymail");
    if (paymail.empty()) return true;
    return ov_identity_pubkey_matches(text_of(r, "actor"), pubkey_of(r), paymail);
}

// Gate and button records are keyed by their handle (there is no actor).
bool verify_gate(const nlohmann::json& r)
{
    const std::string handle = text_of(r, "handle");
    if (handle.empty() || pubkey_of(r).empty() || sig_of(r).empty()) return false;
    if (text_of(r, "origin").empty() || text_of(r, "path").empty() || text_of(r, "nonce").empty()) return false;
    if (!signature_covers_canonical_text(r)) return false;
    std::vector<uint8_t> bytes;
    // The record's hex key is decoded and re-encoded through ov_pubkey_compressed_hex, and only
    // that result is compared. Hex that does not decode, or bytes that give an empty key, fail
    // before the handle lookup.
    if (!ov_hex_decode_text(pubkey_of(r), bytes)) return false;
    const std::string key = ov_pubkey_compressed_hex(bytes);
    if (key.empty()) return false;
    // An exact string comparison with the key published for the handle; an empty lookup result can
    // never equal the non-empty key.
    return ov_identity_pubkey_for_handle(handle, "") == key;
}

// The protocols accepted for records whose location is not "app". Matching is exact, case
// included, so "ov-art" is not a family protocol here.
bool is_family_protocol(const std::string& protocol)
{
    static const char* const names[] = {"VKR-Relay", "OV-Art", "OV-Tovani", "OV-Identity", "OV-Phone", "OV-Kelvo-App"};
    for (const char* n : names)
        if (protocol == n) return true;
    return false;
}

// Posts that speak for their handle must be written by that handle.
bool type_needs_actor_as_handle(const std::string& type)
{
    // Only these five types must have an actor that is the same handle as "handle". Other types
    // may carry a different actor.
    return type == "message" || type == "thread_reply" || type == "whisper" || type == "react" || type == "np";
}

} // namespace

bool ov_is_user_channel_name(const std::string& name)
{
    if (name.empty() || name.size() > 32) return false;
    for (char c : name) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return false;
    }
    // The list is lower-case and is compared with the lower-cased name, so "OV-Art" and "ov-art"
    // are both refused. "ov-pexmar" is reserved too, though it is not among the family protocols.
    static const char* const reserved[] = {"vkr-relay", "ov-art",       "ov-tovani", "ov-identity",
                                           "ov-phone",  "ov-kelvo-app", "ov-pexmar"};
    const std::string lowered = lower_string(name);
    for (const char* r : reserved)
        if (lowered == r) return false;
    return true;
}

bool ov_record_verify_channel_post(const nlohmann::json& r)
{
    if (!r.is_object()) return false;
    const std::string protocol = text_of(r, "protocol");
    // A record located in "app" needs a user channel name as its protocol; any other location
    // needs a family protocol. For example, protocol "OV-Art" with location "app" fails, because
    // the reserved check lower-cases it to "ov-art".
    if (text_of(r, "location") == "app" ? !ov_is_user_channel_name(protocol) : !is_family_protocol(protocol))
        return false;
    const std::string type = text_of(r, "type");
    const std::string handle = text_of(r, "handle");
    const std::string actor = text_of(r, "actor");
    if (type.empty() || handle.empty() || actor.empty()) return false;
    std::string channel = text_of(r, "channel");
    // With no "channel" the location stands in for it; only a whisper may have neither.
    if (channel.empty()) channel = text_of(r, "location");
    if (channel.empty() && type != "whisper") return false;
    if (pubkey_of(r).empty() || sig_of(r).empty()) return false;
    // Both sides are normalised and lower-cased, so a difference only in letter case between actor
    // and handle still passes.
    if (type_needs_actor_as_handle(type) &&
        lower_string(ov_normalize_handle(actor)) != lower_string(ov_normalize_handle(handle)))
        return false;
    if (json_int_field(r, "ts") <= 0) return false;
    return signature_covers_canonical_text(r);
}

bool ov_record_verify(const nlohmann::json& r)
{
    if (!r.is_object()) return false;
    // The protocol test comes first, so a Pexmar record with a gate type is still judged by the
    // Pexmar rules.
    if (text_of(r, "protocol") == "OV-Pexmar") return verify_pexmar(r);
    if (ov_record_is_gate_type(text_of(r, "type"))) return verify_gate(r);
    if (!ov_record_verify_channel_post(r)) return false;
    // Ordinary records always need the actor's published key; the paymail passed may be empty.
    return ov_identity_pubkey_matches(text_of(r, "actor"), pubkey_of(r), text_of(r, "paymail"));
}
