/*
 * Runs a callback for each index of a range on a few threads. They share one Job on the caller's
 * stack, which stays valid because every thread is joined before ov_kelvo_parallel_for returns.
 * Indices are handed out one at a time from an atomic counter, so faster threads take more of
 * them.
 */
#include "inventory/parallel_for.h"

#include "inventory/test_seams.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A test gate that is asked before each thread start.
std::atomic<OvKelvoThreadStartGate> g_gate{nullptr};

struct Job {
    std::atomic<uint64_t> next{0};
    uint64_t n = 0;
    const std::function<void(uint64_t)>* fn = nullptr;
};

void call_guarded(const std::function<void(uint64_t)>& fn, uint64_t i)
{
    try {
        fn(i);
    } catch (...) {
        // The callback owns its errors; one that escapes must not end the process.
    }
}

void drain(Job& job)
{
    // Each fetch_add hands out one index, and a thread stops at the first index at or past n. With
    // n 10 and 4 threads, every index from 0 to 9 is taken exactly once.
    for (uint64_t i = job.next.fetch_add(1); i < job.n; i = job.next.fetch_add(1)) call_guarded(*job.fn, i);
}

bool start_thread(std::vector<std::thread>& threads, Job& job, size_t index)
{
    OvKelvoThreadStartGate gate = g_gate.load();
    if (gate && !gate(index)) return false;
    try {
        threads.emplace_back([&job] { drain(job); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace

void ov_kelvo_parallel_for_set_thread_start_for_test(OvKelvoThreadStartGate gate) { g_gate.store(gate); }

void ov_kelvo_parallel_for(uint64_t n, uint32_t k, const std::function<void(uint64_t)>& fn)
{
    if (n == 0 || !fn) return;
    if (n == 1 || k <= 1) {
        for (uint64_t i = 0; i < n; ++i) call_guarded(fn, i);
        return;
    }
    Job job;
    job.n = n;
    job.fn = &fn;
    // For example, n 3 and k 4 start 3 threads, while n 10 and k 4 start 4.
    const uint64_t want = n < k ? n : k;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(want));
    // Stops at the first failed start. The threads already running drain the rest of the range,
    // because the counter is shared.
    for (uint64_t t = 0; t < want; ++t)
        if (!start_thread(threads, job, static_cast<size_t>(t))) break;
    // With no thread started, the caller takes every index itself.
    if (threads.empty()) drain(job);
    for (std::thread& th : threads) th.join();
}
