// The connect handshake with Kelvo and the way back: ask Kelvo to approve this app, bind the
// approved wallet and load it; or drop the binding and the held wallet.
#pragma once

#include <string>

// Result texts of ov_kelvo_connect besides "success".
constexpr const char* OV_CONNECT_NOT_APP = "error: connect is for apps, not the Kelvo vault.";
constexpr const char* OV_CONNECT_NO_REQUEST = "error: could not write connect request.";
constexpr const char* OV_CONNECT_NO_KELVO =
    "error: Kelvo is not running and Kelvo.exe was not found beside this program. "
    "Open Kelvo and try Connect again.";
constexpr const char* OV_CONNECT_NOT_STARTED = "error: Kelvo.exe could not be started. Open Kelvo and try Connect again.";
constexpr const char* OV_CONNECT_DENIED = "error: connect denied in Kelvo.";
constexpr const char* OV_CONNECT_TIMEOUT =
    "error: Kelvo did not approve in time. Open Kelvo.exe and try Connect again.";
constexpr const char* OV_CONNECT_LOCKED = "error: This wallet is locked. Open it in Kelvo.";
constexpr const char* OV_CONNECT_NOT_LOADED = "error: approved, but the wallet would not load.";
constexpr const char* OV_CONNECT_NOT_HD = "error: need an HD Kelvo wallet.";

// How the handshake waits for Kelvo's reply: `count` reads, each after `interval_ms`
// (defaults 500 ms and 120, about a minute). Values below 1 restore the defaults.
void ov_kelvo_connect_set_poll(int interval_ms, int count);
int ov_kelvo_connect_poll_interval_ms();
int ov_kelvo_connect_poll_count();

// The handshake: "success" when a bound HD wallet loads (before asking Kelvo or after its
// approval), else one of the error texts above, each also sent as an "error" event. Waits for
// Kelvo for up to the poll time; takes ov_kelvo_state_lock only while it loads, never while
// it waits. Run it on a worker thread.
std::string ov_kelvo_connect();
// Deletes this instance's bind file, forgets the bound id and wipes the held wallet, then
// sends the "status" event and the status line; always "success". Takes ov_kelvo_state_lock
// for the whole call.
std::string ov_kelvo_disconnect();
