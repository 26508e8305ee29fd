// This machine's own record of paymail labels, orvanet_paymail.json in the data folder: which
// label belongs to which identity key (with the addresses and avatar last seen for it), the
// label claimed last ("self"), the user's host role and the avatar of each identity. Every
// operation re-reads the file first and writes it back, atomically, only when its content
// changed. Keys of the file that this program does not know are kept as they are. A value of
// an unexpected JSON kind ("pubkey", "ord", "avatar", "ordAddress", "self", "host_role" that
// is no text) reads as the empty text.
#pragma once

#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

// Guards the in-memory registry document and the file. Plain mutex; ov_kelvo_state_lock may be
// held when it is taken, never the other way round; no registry operation calls another one
// while holding it.
extern std::mutex ov_paymail_mutex;

// <data>/orvanet_paymail.json.
std::string ov_paymail_registry_path();
// userinfo/orvanet_paymail.json below the working folder, read once when the file is missing.
std::string ov_paymail_legacy_path();

// Leading '@', '$' and spaces and trailing spaces, CRs and LFs removed, cut before the first
// remaining '@', ASCII lower-cased. No lock.
std::string normalize_alias(std::string alias);
// Label form: normalize_alias, then only a-z 0-9 '_' '-' '.' kept. No lock.
std::string ov_paymail_normalize_label(std::string text);
// Labels per identity for a host role (compared lower-cased): -1 (no limit) for "architect",
// 20 for "dev", 10 for anything else. No lock.
int ov_paymail_quota_for_role(std::string role);
// True for 26 to 35 bytes beginning with "1" and holding no '_' (an address, not an outpoint). No lock.
bool ov_is_address_text(const std::string& text);

// Replaces the document by the file's first JSON value (an empty object when the file is
// missing or does not hold an object); copies the legacy file over when the file is missing.
// Caller holds ov_paymail_mutex.
void ov_paymail_registry_load();
// Writes the document (indent 2, CR LF) atomically when it differs from what the file holds;
// true when the file holds it afterwards. Never writes over a file that exists but could not
// be read or does not parse (another program may be halfway through writing it): false, and
// the file stays byte for byte. Caller holds ov_paymail_mutex.
bool ov_paymail_registry_save();
// A copy of the document as last loaded or changed. Caller holds ov_paymail_mutex.
nlohmann::json ov_paymail_registry_document();

// The label this machine holds for the identity key: "self" when it is the key's, else the
// key's smallest label in byte order; "" when none. Takes ov_paymail_mutex.
std::string ov_paymail_label_for_pubkey(const std::string& pubkey);
// Registers the alias's label for the identity key (with the main address): "" on success, else
// the message for a bad label, a missing key, a label of another key, a reached quota or a
// failed or refused write ("could not write paymail registry"). An existing entry keeps its
// other keys. Takes ov_paymail_mutex.
std::string ov_paymail_claim_label(const std::string& alias, const std::string& pubkey, const std::string& address);
// Stores the host role ("dev", "agent", "operator", "architect"; anything else removes it).
// Takes ov_paymail_mutex.
void ov_paymail_set_host_role(const std::string& role);
// Stores the ordinals receive address on every label of the held identity key. Takes
// ov_kelvo_state_lock briefly to read the key, then ov_paymail_mutex.
void ov_paymail_set_ord_address(const std::string& address);
// Stores the held avatar for the held identity key (on its labels and under "avatars"): "" or a
// message. Takes ov_kelvo_state_lock briefly to read them, then ov_paymail_mutex.
std::string ov_paymail_set_avatar();
