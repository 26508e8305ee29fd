// A hand-set steady clock for tests of time windows: set `now`, no sleeping.
#pragma once

#include "base/clock.h"
#include "base/test_seams.h"

#include <atomic>
#include <cstdint>

struct FakeClock {
    static inline std::atomic<int64_t> now{1'000'000'000'000};

    FakeClock() { ov_kelvo_clock_set_for_test(&read); }
    ~FakeClock() { ov_kelvo_clock_set_for_test(nullptr); }
    static int64_t read() { return now.load(); }
};

// A hand-set Unix clock (whole seconds) for tests of expiries.
struct FakeUnixClock {
    static inline std::atomic<int64_t> now{1'700'000'000};

    FakeUnixClock() { ov_kelvo_unix_clock_set_for_test(&read); }
    ~FakeUnixClock() { ov_kelvo_unix_clock_set_for_test(nullptr); }
    static int64_t read() { return now.load(); }
};
