// The bind file binds/(stem).json that ties this app instance to one registered wallet id,
// and the bound-id query that reads it afresh on every call.
#pragma once

#include <string>

// Each byte of the folder lower-cased when it is an ASCII letter or digit, else '_'; the last
// 96 characters when longer; "default" when empty.
std::string ov_kelvo_bind_file_stem(const std::string& instance);
// <data>/binds/(stem of ov_kelvo_app_instance).json; creates <data>/binds when missing.
std::string ov_kelvo_bind_path();
// The bind file's "wallet_id" when it is a text, else "" (missing, unparsable, other kinds).
std::string ov_kelvo_read_bind_id();
// Writes the bind file in place: "app", "instance" (as UTF-8) and "wallet_id". False when it
// cannot be written.
bool ov_kelvo_write_bind(const std::string& id);
// The bound wallet id. App mode: the bind file's id when it has the strict form and
// wallets.json lists it, else "". Before registration: ov_kelvo_wallet_id (taken under
// ov_kelvo_state_lock). Enters no registry section.
std::string ov_kelvo_bound_wallet_id();
// Binds this app to the id (app mode only, a strict-form id listed in wallets.json, else
// nothing): sets ov_kelvo_wallet_id under ov_kelvo_state_lock and writes the bind file.
// False when nothing was bound or the file could not be written (the binding then lives in
// memory only).
bool ov_kelvo_bind_wallet(const std::string& id);
