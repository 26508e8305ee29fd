/*
 * Each clock first reads an atomically stored test function pointer and calls it when one is set.
 * Otherwise it reads the standard steady or system clock, truncated to nanoseconds or whole
 * seconds. The setters replace the pointer, or clear it with nullptr, from any thread.
 */
#include "base/clock.h"

#include <atomic>
#include <chrono>

#include "base/test_seams.h"

namespace {

std::atomic<int64_t (*)()> test_clock{nullptr};
std::atomic<int64_t (*)()> test_unix_clock{nullptr};

} // namespace

int64_t ov_kelvo_steady_ns()
{
    if (int64_t (*now)() = test_clock.load()) return now();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void ov_kelvo_clock_set_for_test(int64_t (*now)())
{
    test_clock.store(now);
}

int64_t ov_kelvo_unix_now()
{
    if (int64_t (*now)() = test_unix_clock.load()) return now();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void ov_kelvo_unix_clock_set_for_test(int64_t (*now)())
{
    test_unix_clock.store(now);
}
