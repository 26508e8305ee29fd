/*
 * Starts the reader threads, runs the writer once the readers are under way, then stops and joins
 * them and returns the total count of reads.
 */
#include "support/race.h"

#include <atomic>
#include <thread>
#include <vector>

int64_t ov_test_race(int threads, const std::function<void()>& read, const std::function<void()>& write)
{
    std::atomic<bool> done{false};
    std::atomic<int> started{0};
    std::atomic<int64_t> reads{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < threads; ++i) {
        readers.emplace_back([&] {
            read();
            reads.fetch_add(1);
            // Counted only after a first read, so the writer, which waits for every thread here,
            // always overlaps at least one read per thread.
            started.fetch_add(1);
            while (!done.load()) {
                read();
                reads.fetch_add(1);
            }
        });
    }
    while (started.load() < threads) std::this_thread::yield();
    write();
    done.store(true);
    for (std::thread& t : readers) t.join();
    return reads.load();
}
