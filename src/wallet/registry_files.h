// wallets.json, Kelvo's list of registered wallets: reading it, replacing it atomically,
// the wallet ids it names and the wallet file path of an id. Ids that come from files are
// used in paths only in the strict form [A-Za-z0-9_-]{1,64}.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// One registered wallet as listed for callers.
struct OvKelvoWalletEntry {
    std::string id;
    std::string name;
};

// How wallets.json read: absent, parsed (an object whose "wallets" is an array or absent),
// or present but unreadable, unparsable, not an object or with a "wallets" that is no array.
// Only the first two may be written over.
enum class OvKelvoRegistryRead { missing, ok, unreadable };

// <data>/wallets.json.
std::string ov_kelvo_wallets_path();
// wallets.json as read into out, always an object whose "wallets" is an array. No lock taken.
OvKelvoRegistryRead ov_kelvo_read_wallets(nlohmann::json& out);
// The object of ov_kelvo_read_wallets alone.
nlohmann::json ov_kelvo_load_wallets();
// Replaces wallets.json atomically (indent 2, one newline, CR LF). Caller is inside the
// registry section; false without writing when the section lacks the byte lock.
bool ov_kelvo_save_wallets(const nlohmann::json& registry);

// True when the id has the strict form: 1 to 64 letters, digits, '_' or '-'.
bool ov_kelvo_wallet_id_form_ok(const std::string& id);
// True when an object element of the registry's "wallets" has exactly this text "id".
bool ov_kelvo_wallet_id_listed(const nlohmann::json& registry, const std::string& id);
// True when the id has the strict form and wallets.json (read now) lists it. No lock taken.
bool ov_kelvo_wallet_id_registered(const std::string& id);
// <data>/wallets/(id)/wallet.json; "" for an empty id or one not in the strict form. Creates nothing.
std::string ov_kelvo_wallet_file_for_id(const std::string& id);
// "w" and the milliseconds since 1970 (system clock).
std::string ov_kelvo_new_id();

// Registered wallets with a strict-form id, in file order, duplicates kept; a missing or
// empty name is the id. Enters the registry section.
std::vector<OvKelvoWalletEntry> ov_kelvo_list_wallets();
// Name of the first listed entry with this id, else the id itself. Enters the registry section.
std::string ov_kelvo_wallet_display_name(const std::string& id);
// Names every entry with this id after the held paymail alias; writes only when a name
// changes. Takes ov_kelvo_state_lock briefly (before the section), then the section.
void ov_kelvo_name_wallet_after_alias(const std::string& id);
