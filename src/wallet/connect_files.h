// The two files of the connect handshake with Kelvo: this program's request
// connect/(id).req.json and Kelvo's reply connect/(id).rep.json under the data folder, and
// the parked-wallets folder. Neither file is covered by the registry section.
#pragma once

#include <string>

// What a reply file says when read now.
enum class OvKelvoReplyState {
    pending,     // no reply file yet
    unreadable,  // a file that cannot be opened or does not parse yet (Kelvo may be writing it)
    ok,          // approved; wallet_id is the approved id ("" when Kelvo named none)
    denied,      // "ok" false, or a complete reply of the wrong shape
};

struct OvKelvoReply {
    OvKelvoReplyState state = OvKelvoReplyState::pending;
    std::string wallet_id;
};

// A request id: "w", the milliseconds since 1970 and "-" with 8 random hex digits, so two
// requests of one millisecond (or of two processes) never share a file.
std::string ov_kelvo_new_request_id();
// <data>/connect/(id).req.json and .rep.json.
std::string ov_kelvo_connect_request_path(const std::string& id);
std::string ov_kelvo_connect_reply_path(const std::string& id);

// Writes a new request ("app", "exe" when known, "id", "instance", "ts"; indent 2, replaced in
// one step so Kelvo never sees half a request) and returns its id; "" when app mode is off or
// the file cannot be written. No lock.
std::string ov_kelvo_write_connect_request();
// Reads the reply of the request without acting on it. No lock.
OvKelvoReply ov_kelvo_connect_reply_state(const std::string& id);
// The reply as "pending" (also while unreadable), "ok" or "denied"; binds nothing: the
// handshake binds the approved id only once its wallet has loaded as an HD wallet. No lock.
std::string ov_kelvo_read_connect_reply(const std::string& id);

// <data>/parked, created with its parents when missing (errors ignored).
std::string ov_kelvo_parked_dir();
