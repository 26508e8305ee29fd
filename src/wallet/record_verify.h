// Whether a family signed record is authentic: its fields obey the rules of its kind
// (Pexmar trade records, gate and button records, ordinary records), its signature verifies
// over its canonical text, and, where the kind asks for it, the key is the identity key the
// home server publishes for its author. Keeps no state; the only lock taken is the identity
// cache mutex inside the lookup; safe on many threads at once. Never throws.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// True when the record is authentic; false for a non-object, a broken rule, a bad
// signature or a failed identity lookup alike.
bool ov_record_verify(const nlohmann::json& record);
// The field and signature rules of an ordinary record, without the identity-key match.
bool ov_record_verify_channel_post(const nlohmann::json& record);
// True when the text may be the protocol of an app-located record: 1 to 32 of A-Z, a-z,
// 0-9, "_", "-", and no reserved family protocol name in any case.
bool ov_is_user_channel_name(const std::string& name);
