// The wallet file's contacts list and the normalisation of a contact's destination.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// Without leading and trailing spaces, tabs, CRs and LFs (only these four bytes).
std::string ov_kelvo_trim(const std::string& text);
// Trimmed, leading '@'/'$' removed, trimmed again; an address (over 25 bytes, starting "1")
// unchanged, anything else lower-cased with "@" + the family's paymail domain cut off.
std::string ov_kelvo_contact_dest_normalize(const std::string& text);
// Replaces ov_kelvo_contacts with the object's "contacts" (dest normalised, note trimmed and
// cut to 80 bytes on a character boundary, empty dests dropped). False, leaving no contacts,
// when a "dest" or "note" holds another JSON kind. Caller holds ov_kelvo_state_lock.
bool ov_kelvo_contacts_from_json(const nlohmann::json& wallet);
// Sets "contacts" from ov_kelvo_contacts (no member when there are none; "note" only when
// non-empty). Caller holds ov_kelvo_state_lock.
void ov_kelvo_contacts_to_json(nlohmann::json& wallet);
