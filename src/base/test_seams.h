// The base layer's test seams: what a test may swap in (the clock, the settings in force).
// Production code never calls these; the module headers carry only the product API.
#pragma once

#include <cstdint>

#include "base/settings.h"

// Replaces the clock behind ov_kelvo_steady_ns; nullptr restores the steady clock. Any thread.
void ov_kelvo_clock_set_for_test(int64_t (*now)());
// Replaces the clock behind ov_kelvo_unix_now; nullptr restores the system clock. Any thread.
void ov_kelvo_unix_clock_set_for_test(int64_t (*now)());

// Publishes a new settings snapshot; every endpoint must be loopback, else false and the
// settings in force stay. Readers holding the old snapshot keep it intact. Any thread.
bool ov_settings_set_for_test(const OvSettings& s);
// Publishes the built-in values again (with any environment override, read anew). Any thread.
void ov_settings_reset();
