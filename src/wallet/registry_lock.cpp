#include "wallet/registry_lock.h"

#include <atomic>
#include <mutex>

#include "base/data_dir.h"
#include "base/hooks.h"
#include "platform/platform.h"

namespace {

std::recursive_mutex registry_mutex;
int registry_depth = 0;          // guarded by registry_mutex
OvFileLock registry_file_lock;   // guarded by registry_mutex; held only at depth >= 1
bool registry_file_locked = false;  // guarded by registry_mutex
std::atomic<int> lock_timeout_ms{5000};

const char* const BUSY_TEXT =
    "Could not lock the wallet registry (wallets.lock); going on without writing to it.\n";

} // namespace

std::string ov_kelvo_registry_lock_path()
{
    return ov_base_dir() + "/wallets.lock";
}

void ov_kelvo_registry_set_lock_timeout_ms(int ms)
{
    lock_timeout_ms = ms < 0 ? 0 : ms;
}

int ov_kelvo_registry_lock_timeout_ms()
{
    return lock_timeout_ms;
}

void ov_kelvo_registry_lock()
{
    registry_mutex.lock();
    if (++registry_depth != 1) return;
    std::string err;
    registry_file_locked =
        ov_platform_lock_byte0(ov_kelvo_registry_lock_path(), lock_timeout_ms, registry_file_lock, err);
    // A bounded wait instead of blocking forever: a stuck Kelvo must not freeze the window
    // thread. The caller goes on without writing; the user learns why from the status line.
    if (!registry_file_locked) ov_kelvo_emit_status(BUSY_TEXT);
}

void ov_kelvo_registry_unlock()
{
    if (registry_depth == 1) {
        if (registry_file_locked) ov_platform_unlock_byte0(registry_file_lock);
        registry_file_locked = false;
    }
    if (registry_depth > 0) --registry_depth;
    registry_mutex.unlock();
}

bool ov_kelvo_registry_may_write()
{
    std::lock_guard<std::recursive_mutex> guard(registry_mutex);
    return registry_depth > 0 && registry_file_locked;
}
