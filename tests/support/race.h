// Readers against a writer, for the tests that ThreadSanitizer judges: the readers loop on
// their threads while the writer runs once on the test's thread.
#pragma once

#include <cstdint>
#include <functional>

// Runs read() over and over on `threads` threads while write() runs once on the calling
// thread; write starts only after every reader has read once, so that the two overlap.
// Returns the number of reads made.
int64_t ov_test_race(int threads, const std::function<void()>& read, const std::function<void()>& write);
