// A small fan-out: one callback per index of a range, on at most k threads that take indices
// from one atomic counter. Keeps no state between calls.
#pragma once

#include <cstdint>
#include <functional>

// Calls fn once for every index 0..n-1 and returns when all calls and threads have ended.
// n 1 or k at most 1: in order on the calling thread. Otherwise min(n, k) threads; when one
// cannot start, the threads already started take the remaining indices (or, with none
// started, the calling thread does). An exception thrown by fn is dropped with its index.
void ov_kelvo_parallel_for(uint64_t n, uint32_t k, const std::function<void(uint64_t)>& fn);
