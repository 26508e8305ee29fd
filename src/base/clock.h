// The steady clock behind every short-lived stamp of the wallet library (spent-outpoint
// grace, coin-cache and ordinal-cache freshness). Tests swap in their own clock
// (base/test_seams.h) so that time windows are checked to the nanosecond without sleeping.
#pragma once

#include <cstdint>

// Steady-clock time in nanoseconds (the test clock while one is set; base/test_seams.h).
// Any thread.
int64_t ov_kelvo_steady_ns();
