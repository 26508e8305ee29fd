// The clocks of the wallet library. The steady clock is behind every short-lived stamp
// (spent-outpoint grace, coin-cache and ordinal-cache freshness, the change-coin grace); the
// Unix clock tells the expiry of claims written in Unix seconds. Tests swap in their own
// clocks (base/test_seams.h) so that time windows are checked to the nanosecond or second
// without sleeping.
#pragma once

#include <cstdint>

// Steady-clock time in nanoseconds (the test clock while one is set). Any thread.
int64_t ov_kelvo_steady_ns();
// Unix time in whole seconds (the test clock while one is set). Any thread.
int64_t ov_kelvo_unix_now();
