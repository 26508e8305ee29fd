// The clocks of the wallet library. The steady clock is behind every short-lived stamp
// (spent-outpoint grace, coin-cache and ordinal-cache freshness, the change-coin grace); the
// Unix clock tells the expiry of claims written in Unix seconds. Tests swap in their own
// clocks so that time windows are checked to the nanosecond or second without sleeping.
#pragma once

#include <cstdint>

// Steady-clock time in nanoseconds (the test clock while one is set). Any thread.
int64_t ov_kelvo_steady_ns();
// Replaces the clock (tests only); nullptr restores the steady clock. Any thread.
void ov_kelvo_clock_set_for_test(int64_t (*now)());

// Unix time in whole seconds (the test clock while one is set). Any thread.
int64_t ov_kelvo_unix_now();
// Replaces the Unix clock (tests only); nullptr restores the system clock. Any thread.
void ov_kelvo_unix_clock_set_for_test(int64_t (*now)());
