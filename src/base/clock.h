// The steady clock behind every short-lived stamp of the wallet library (spent-outpoint
// grace, coin-cache and ordinal-cache freshness). Tests swap in their own clock so that
// time windows are checked to the nanosecond without sleeping.
#pragma once

#include <cstdint>

// Steady-clock time in nanoseconds (the test clock while one is set). Any thread.
int64_t ov_kelvo_steady_ns();
// Replaces the clock (tests only); nullptr restores the steady clock. Any thread.
void ov_kelvo_clock_set_for_test(int64_t (*now)());
