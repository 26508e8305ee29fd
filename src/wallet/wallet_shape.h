// The wallet object this program writes: built from the held wallet, and laid over the file
// as Kelvo last wrote it so that only the keys this program owns change.
#pragma once

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "base/held.h"

// Entries of the file's "ord_owned" and "contacts" lists as this program last loaded or saved
// them, by identity key; tells an entry Kelvo added since then from one this program removed.
struct OvKelvoListBaseline {
    std::set<std::string> ords;
    std::set<std::string> contacts;
};

// One "ord_owned" entry: origin, txid, vout and created always; the other texts when
// non-empty; hidden when true.
nlohmann::json ov_kelvo_local_ord_json(const LocalOrd& ord);
// The wallet object of the held wallet (HD or single-key shape). Holds secrets: the caller
// wipes it. Caller holds ov_kelvo_state_lock.
nlohmann::json ov_kelvo_wallet_held_json();
// The identity keys of a wallet object's two lists.
OvKelvoListBaseline ov_kelvo_list_baseline_of(const nlohmann::json& wallet);
// Lays the held object over the wallet object read from the file: the keys this program owns
// take the held values, Kelvo's keys stay, and list entries Kelvo added since the baseline
// (every entry not held, when baseline is null) are kept after the held ones. False, changing
// nothing, when the file holds another wallet (other mnemonic or key). Caller holds
// ov_kelvo_state_lock.
bool ov_kelvo_wallet_merge(nlohmann::json& file, const nlohmann::json& held, const OvKelvoListBaseline* baseline);
