// The heap watch of the heap test program: while a thread watches, every block it allocates is
// remembered, and a block it frees is inspected for the marker first; after the run, the blocks
// still alive are inspected too. The program's replaced allocation functions call
// heap_watch_remember and heap_watch_forget. Nothing here allocates.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

struct HeapBlock {
    void* at;
    size_t size;
};

// What one watched run left: blocks freed holding the marker, and blocks still alive (other
// than the returned text) holding it.
struct HeapReport {
    size_t released_with_secret = 0;
    size_t kept_with_secret = 0;
    size_t untracked = 0;
};

// Only the thread that set heap_watching records or inspects; the table is touched by that
// thread alone.
constexpr size_t kHeapMaxBlocks = 1 << 14;
inline thread_local bool heap_watching = false;
inline HeapBlock heap_blocks[kHeapMaxBlocks];
inline size_t heap_block_count = 0;
inline size_t heap_blocks_untracked = 0;     // table full: the watch would be blind, which tests check
inline size_t heap_released_with_secret = 0; // blocks freed while still holding the marker
inline const char* heap_marker = "";         // the bytes a block must not hold when it dies
inline size_t heap_marker_len = 0;

inline bool heap_holds_marker(const void* at, size_t size)
{
    const char* begin = static_cast<const char*>(at);
    return heap_marker_len > 0 &&
           std::search(begin, begin + size, heap_marker, heap_marker + heap_marker_len) != begin + size;
}

inline void heap_watch_remember(void* at, size_t size)
{
    if (heap_block_count == kHeapMaxBlocks) {
        ++heap_blocks_untracked;
        return;
    }
    heap_blocks[heap_block_count++] = HeapBlock{at, size};
}

inline void heap_watch_forget(void* at)
{
    for (size_t i = 0; i < heap_block_count; ++i) {
        if (heap_blocks[i].at != at) continue;
        if (heap_holds_marker(heap_blocks[i].at, heap_blocks[i].size)) ++heap_released_with_secret;
        heap_blocks[i] = heap_blocks[--heap_block_count];
        return;
    }
}

// Runs work (which returns a text) under the watch for the marker; the marker text must
// outlive the call.
template <typename Work> HeapReport heap_watch(const std::string& marker, Work work, std::string& result)
{
    heap_marker = marker.data();
    heap_marker_len = marker.size();
    heap_block_count = 0;
    heap_released_with_secret = 0;
    heap_blocks_untracked = 0;
    heap_watching = true;
    result = work();
    heap_watching = false;
    HeapReport report;
    report.released_with_secret = heap_released_with_secret;
    report.untracked = heap_blocks_untracked;
    for (size_t i = 0; i < heap_block_count; ++i)
        if (heap_blocks[i].at != result.data() && heap_holds_marker(heap_blocks[i].at, heap_blocks[i].size))
            ++report.kept_with_secret;
    return report;
}
