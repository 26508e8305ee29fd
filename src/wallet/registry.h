// Registration of this app with the wallet registry at start-up, and the one-time move of
// Kelvo's legacy single-wallet file into the registry.
#pragma once

#include <string>

// Registration state: written only by ov_kelvo_register_app, on the window thread before any
// worker starts; read-only afterwards, so read without a lock.
extern bool ov_kelvo_app_mode;            // false until registration
extern std::string ov_kelvo_app_name;     // the app id, "App" when empty was given
extern std::string ov_kelvo_app_instance; // the instance folder as narrow text, "." when empty

// Start-up registration (instance folder, app id): migrates the legacy file, then binds the
// bind file's id when it is registered; a bind file naming an id that is not leaves the app
// unbound and the file unchanged. Only when the bind file names no wallet (missing, unparsable,
// no text "wallet_id" or an empty one) is the sole registered wallet bound (writing the bind
// file). Sets ov_kelvo_wallet_id under ov_kelvo_state_lock after leaving the section.
void ov_kelvo_register_app(const std::string& instance, const std::string& app);
// Moves <data>/orvanet_kelvo.json to wallets/(new id)/wallet.json and registers it as
// "Wallet 1", when the registry is readable and empty and the section holds the byte lock.
// Takes the registry section itself.
void ov_kelvo_migrate_legacy_wallet();
// <data>/orvanet_kelvo.json.
std::string ov_kelvo_legacy_wallet_path();
// The instance folder as UTF-8 for JSON: unchanged when it already is UTF-8, else converted
// from the ANSI code page.
std::string ov_kelvo_app_instance_utf8();
