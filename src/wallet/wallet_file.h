// The bound wallet's file: where it lives, reading it through its envelopes, the locked test,
// and saving the held wallet over it without losing what Kelvo wrote there.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

// wallets/(id)/wallet.json of ov_kelvo_wallet_id, or the legacy <data>/orvanet_kelvo.json when
// no id is bound; "" when the id is not in the strict form. Caller holds ov_kelvo_state_lock.
std::string ov_kelvo_wallet_path();
// Reads, parses and opens the wallet file into value (a plain wallet object, or the object an
// "OV-REST1" envelope holds; "OV-LOCK1" only with a held file key). Every text read or
// decrypted is wiped. Caller holds ov_kelvo_state_lock.
bool ov_kelvo_wallet_read(const std::string& path, nlohmann::json& value);
// True when the current wallet has a ".seal" marker or its file is an "OV-LOCK1" envelope.
// Caller holds ov_kelvo_state_lock.
bool ov_kelvo_wallet_locked();
// Writes the ".seal" copy (an "OV-LOCK1" envelope of the text) beside the current wallet file;
// false without a held file key. Caller holds ov_kelvo_state_lock.
bool ov_kelvo_write_seal(const std::string& text);

// Records which list entries of the wallet object at path this program holds now; the wallet
// load calls it after filling the held lists, so that a later save can tell entries Kelvo
// added from ones this program removed. Caller holds ov_kelvo_state_lock.
void ov_kelvo_wallet_baseline_set(const std::string& path, const nlohmann::json& wallet);
// Saves the held wallet: inside the registry section (false without its byte lock) it re-reads
// the file, changes only the keys this program owns and writes it back as "OV-REST1" through
// the side file. False without a bound id, when the file exists but does not open, or when it
// now holds another wallet. Caller holds ov_kelvo_state_lock.
bool ov_kelvo_wallet_save();
// The load's re-save of a plain file: writes exactly the text read as "OV-REST1", unless the
// file changed since it was read; a failed re-seal is reported through the status hook (the
// load goes on). Always true. Caller holds ov_kelvo_state_lock.
bool ov_kelvo_wallet_persist(bool was_plain, const std::string& path, const std::string& text);
