// The registry section: a process-wide recursive mutex and, at the outermost entry, an
// exclusive lock on byte 0 of <data>/wallets.lock shared with Kelvo and the family's apps.
// The byte lock is waited for a bounded time; without it the section still runs (reads are
// fine) but nothing may write the shared registry files.
#pragma once

#include <string>

// Enters the section (blocking on the in-process mutex; at depth 1 also the byte lock, waiting
// at most the lock time-out and reporting a time-out through the status hook).
// Lock order: ov_kelvo_state_lock may be held on entry; never take it inside the section.
void ov_kelvo_registry_lock();
// Leaves the section; at depth 1 releases the byte lock.
void ov_kelvo_registry_unlock();
// True when this thread is inside the section and its outermost entry holds the byte lock,
// i.e. the shared registry files may be written. Call only inside the section.
bool ov_kelvo_registry_may_write();

// How long the outermost entry waits for the byte lock (default 5000 ms).
void ov_kelvo_registry_set_lock_timeout_ms(int ms);
int ov_kelvo_registry_lock_timeout_ms();
// Path of the inter-process lock file, <data>/wallets.lock.
std::string ov_kelvo_registry_lock_path();

// Scoped entry: constructing enters the section, destruction leaves it on every path.
struct OvKelvoRegistrySection {
    OvKelvoRegistrySection() { ov_kelvo_registry_lock(); }
    ~OvKelvoRegistrySection() { ov_kelvo_registry_unlock(); }
    OvKelvoRegistrySection(const OvKelvoRegistrySection&) = delete;
    OvKelvoRegistrySection& operator=(const OvKelvoRegistrySection&) = delete;
    bool may_write() const { return ov_kelvo_registry_may_write(); }
};
