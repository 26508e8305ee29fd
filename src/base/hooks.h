// The library's two hooks into its host: short status lines for people and machine-readable
// event lines. Both are called on the emitting thread after the hook mutex is released, so a
// hook may emit again; a hook must return at once (its caller may hold ov_kelvo_state_lock).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

using OvKelvoHook = void (*)(const std::string& text);

// Guards both hook pointers; plain mutex, never held during a hook call.
extern std::mutex ov_kelvo_hook_mutex;
// Status line receiver (the user interface's status bar); null until the host sets it.
extern OvKelvoHook ov_kelvo_status_hook;  // guarded by ov_kelvo_hook_mutex
// Event line receiver; null in this program.
extern OvKelvoHook ov_kelvo_log_hook;     // guarded by ov_kelvo_hook_mutex

// Unit separator that joins the fields of an event line.
constexpr char OV_KELVO_EVENT_SEP = '\x1F';
constexpr const char* OV_KELVO_EVENT_TAG = "[OV-KELVO]";
constexpr const char* OV_KELVO_BALANCE_TAG = "[OV-BALANCE]";

// Stores the status hook under the hook mutex; takes effect from the next emission.
void ov_kelvo_set_status_hook(OvKelvoHook hook);
// Stores the log hook under the hook mutex.
void ov_kelvo_set_log_hook(OvKelvoHook hook);

// Passes the text to the status hook when one is set, ending in exactly one line feed (added
// when missing, extra ones dropped). The only caller of the status hook.
void ov_kelvo_emit_status(const std::string& text);
// Passes the text to the log hook when one is set.
void ov_kelvo_emit_log(const std::string& text);

// tag US kind, then the fields with trailing empty ones left off (an empty field before a
// written one stays as nothing between two separators).
std::string ov_kelvo_event_line(const std::string& tag, const std::string& kind, const std::string& f1 = "",
                                const std::string& f2 = "", const std::string& f3 = "");
// Builds the event line and passes it to the log hook.
void ov_kelvo_emit_event(const std::string& tag, const std::string& kind, const std::string& f1 = "",
                         const std::string& f2 = "", const std::string& f3 = "");
// "[OV-BALANCE]" US balance US wallet id (the id written even when empty).
std::string ov_kelvo_balance_line(int64_t balance_sats, const std::string& wallet_id);

// Emits the "[OV-KELVO]" "error" event with the message and returns the message unchanged.
std::string ov_kelvo_report_error(const std::string& message);
// The report encryption keys are never available here: false with "Connect Kelvo".
bool ov_kelvo_load_encryption_keys(const std::string& report, std::string& err);
