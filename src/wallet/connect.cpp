#include "wallet/connect.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "base/held.h"
#include "base/hooks.h"
#include "wallet/connect_files.h"
#include "wallet/file_io.h"
#include "wallet/kelvo_app.h"
#include "wallet/paymail.h"
#include "wallet/registry.h"
#include "wallet/registry_bind.h"
#include "wallet/registry_files.h"
#include "wallet/test_seams.h"
#include "wallet/wallet_file.h"
#include "wallet/wallet_load.h"
#include "wallet/wallet_wipe.h"

namespace {

constexpr int DEFAULT_INTERVAL_MS = 500;
constexpr int DEFAULT_COUNT = 120;

std::atomic<int> poll_interval_ms{DEFAULT_INTERVAL_MS};
std::atomic<int> poll_count{DEFAULT_COUNT};
std::atomic<OvKelvoConnectWait> poll_wait{nullptr};

void wait_before_read()
{
    const int ms = poll_interval_ms.load();
    if (OvKelvoConnectWait wait = poll_wait.load()) {
        wait(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Step before asking Kelvo: an app still bound to a loadable HD wallet is connected already.
// A held single-key wallet is not connected, so Kelvo is asked for another one.
bool bound_wallet_ready()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    if (ov_kelvo_wallet_id.empty() || !ov_kelvo_wallet_load() || !ov_kelvo_hd) return false;
    ov_kelvo_announce_paymail();
    return true;
}

// Reads the reply until it decides or the polls run out. A reply that does not parse is read
// again at the next poll (Kelvo may still be writing it); only one still unreadable after the
// last poll counts as a denial.
OvKelvoReply wait_for_reply(const std::string& request)
{
    OvKelvoReply reply;
    const int count = poll_count.load();
    for (int i = 0; i < count; ++i) {
        wait_before_read();
        reply = ov_kelvo_connect_reply_state(request);
        if (reply.state == OvKelvoReplyState::ok || reply.state == OvKelvoReplyState::denied) return reply;
    }
    if (reply.state == OvKelvoReplyState::unreadable) reply.state = OvKelvoReplyState::denied;
    return reply;
}

std::string refused(const char* why, const char* result)
{
    ov_kelvo_emit_event(OV_KELVO_EVENT_TAG, "connect-denied", why);
    return ov_kelvo_report_error(result);
}

// Loads the approved wallet in place of whatever was held. The id is bound (bind file) once
// it loads as an HD wallet, or when it does not load at all, so that unlocking it in Kelvo and
// connecting again needs no second approval. A single-key wallet is refused and the binding
// stays as it was.
std::string load_approved(const std::string& id)
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    const std::string previous = ov_kelvo_wallet_id;
    ov_kelvo_wallet_id = id;
    ov_kelvo_wipe_held_wallet();
    if (!ov_kelvo_wallet_load()) {
        ov_kelvo_bind_wallet(id);
        return ov_kelvo_report_error(ov_kelvo_wallet_locked() ? OV_CONNECT_LOCKED : OV_CONNECT_NOT_LOADED);
    }
    if (!ov_kelvo_hd) {
        ov_kelvo_wipe_held_wallet();
        ov_kelvo_wallet_id = previous;
        return ov_kelvo_report_error(OV_CONNECT_NOT_HD);
    }
    // A bind file that cannot be written leaves the binding in memory for this run.
    ov_kelvo_bind_wallet(id);
    ov_kelvo_announce_paymail();
    ov_kelvo_emit_status("Connected to Kelvo wallet " + ov_kelvo_wallet_display_name(id) + "\n");
    return "success";
}

// An approval names the chosen wallet; one that names none keeps the current binding. Only an
// id in the strict form that wallets.json lists is ever bound or loaded.
std::string finish_approved(const std::string& approved_id)
{
    std::string id = approved_id;
    if (id.empty()) {
        std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
        id = ov_kelvo_wallet_id;
    }
    if (!ov_kelvo_wallet_id_registered(id)) return ov_kelvo_report_error(OV_CONNECT_NOT_LOADED);
    return load_approved(id);
}

// Raises or starts Kelvo; without a Kelvo to answer, the request is withdrawn and the connect
// ends now instead of waiting out the polls.
bool show_kelvo(const std::string& request, std::string& error)
{
    const OvKelvoShown shown = ov_kelvo_show_wallet_app_result();
    if (shown == OvKelvoShown::raised || shown == OvKelvoShown::started) return true;
    ov_kelvo_remove_file(ov_kelvo_connect_request_path(request));
    error = shown == OvKelvoShown::not_found ? OV_CONNECT_NO_KELVO : OV_CONNECT_NOT_STARTED;
    return false;
}

} // namespace

void ov_kelvo_connect_set_poll(int interval_ms, int count)
{
    poll_interval_ms = interval_ms >= 1 ? interval_ms : DEFAULT_INTERVAL_MS;
    poll_count = count >= 1 ? count : DEFAULT_COUNT;
}

int ov_kelvo_connect_poll_interval_ms()
{
    return poll_interval_ms.load();
}

int ov_kelvo_connect_poll_count()
{
    return poll_count.load();
}

void ov_kelvo_connect_set_wait_for_test(OvKelvoConnectWait wait)
{
    poll_wait = wait;
}

std::string ov_kelvo_connect()
{
    if (!ov_kelvo_app_mode) return ov_kelvo_report_error(OV_CONNECT_NOT_APP);
    if (bound_wallet_ready()) return "success";
    const std::string request = ov_kelvo_write_connect_request();
    if (request.empty()) return ov_kelvo_report_error(OV_CONNECT_NO_REQUEST);
    std::string error;
    if (!show_kelvo(request, error)) return ov_kelvo_report_error(error);
    ov_kelvo_emit_event(OV_KELVO_EVENT_TAG, "connect-pending", "Approve the connect in Kelvo.");
    ov_kelvo_emit_status("Waiting for Kelvo to approve this app...\n");
    const OvKelvoReply reply = wait_for_reply(request);
    switch (reply.state) {
    case OvKelvoReplyState::ok:
        return finish_approved(reply.wallet_id);
    case OvKelvoReplyState::denied:
        return refused("denied", OV_CONNECT_DENIED);
    default:
        return refused("timeout", OV_CONNECT_TIMEOUT);
    }
}

std::string ov_kelvo_disconnect()
{
    std::lock_guard<std::recursive_mutex> hold(ov_kelvo_state_lock);
    if (ov_kelvo_app_mode) {
        ov_kelvo_remove_file(ov_kelvo_bind_path());  // a missing file is fine
        ov_kelvo_wallet_id.clear();
    }
    ov_kelvo_wipe_held_wallet();
    ov_kelvo_emit_event(OV_KELVO_EVENT_TAG, "status");
    ov_kelvo_emit_status("This app is no longer connected to a Kelvo wallet.\n");
    return "success";
}
