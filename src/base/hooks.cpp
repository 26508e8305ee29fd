#include "base/hooks.h"

std::mutex ov_kelvo_hook_mutex;
OvKelvoHook ov_kelvo_status_hook = nullptr;
OvKelvoHook ov_kelvo_log_hook = nullptr;

namespace {

// Copies the pointer under the mutex and calls it after the release, so a hook that emits
// again (or stores a hook) cannot deadlock on the hook mutex.
void call_hook(OvKelvoHook* slot, const std::string& text)
{
    OvKelvoHook hook = nullptr;
    {
        std::lock_guard<std::mutex> guard(ov_kelvo_hook_mutex);
        hook = *slot;
    }
    if (hook) hook(text);
}

// Status texts end in exactly one line feed (one added when missing, extra ones dropped), so
// the host can show or join the lines without looking at them.
std::string one_line_feed(const std::string& text)
{
    size_t end = text.size();
    while (end > 0 && text[end - 1] == '\n') --end;
    return text.substr(0, end) + '\n';
}

} // namespace

void ov_kelvo_set_status_hook(OvKelvoHook hook)
{
    std::lock_guard<std::mutex> guard(ov_kelvo_hook_mutex);
    ov_kelvo_status_hook = hook;
}

void ov_kelvo_set_log_hook(OvKelvoHook hook)
{
    std::lock_guard<std::mutex> guard(ov_kelvo_hook_mutex);
    ov_kelvo_log_hook = hook;
}

void ov_kelvo_emit_status(const std::string& text)
{
    call_hook(&ov_kelvo_status_hook, one_line_feed(text));
}

void ov_kelvo_emit_log(const std::string& text)
{
    call_hook(&ov_kelvo_log_hook, text);
}

std::string ov_kelvo_event_line(const std::string& tag, const std::string& kind, const std::string& f1,
                                const std::string& f2, const std::string& f3)
{
    std::string line = tag + OV_KELVO_EVENT_SEP + kind;
    if (f1.empty() && f2.empty() && f3.empty()) return line;
    line += OV_KELVO_EVENT_SEP + f1;
    if (f2.empty() && f3.empty()) return line;
    line += OV_KELVO_EVENT_SEP + f2;
    if (f3.empty()) return line;
    line += OV_KELVO_EVENT_SEP + f3;
    return line;
}

void ov_kelvo_emit_event(const std::string& tag, const std::string& kind, const std::string& f1,
                         const std::string& f2, const std::string& f3)
{
    ov_kelvo_emit_log(ov_kelvo_event_line(tag, kind, f1, f2, f3));
}

std::string ov_kelvo_balance_line(int64_t balance_sats, const std::string& wallet_id)
{
    return std::string(OV_KELVO_BALANCE_TAG) + OV_KELVO_EVENT_SEP + std::to_string(balance_sats) +
           OV_KELVO_EVENT_SEP + wallet_id;
}

std::string ov_kelvo_report_error(const std::string& message)
{
    ov_kelvo_emit_event(OV_KELVO_EVENT_TAG, "error", message);
    return message;
}

bool ov_kelvo_load_encryption_keys(const std::string& report, std::string& err)
{
    err = "Connect Kelvo";
    return false;
}
