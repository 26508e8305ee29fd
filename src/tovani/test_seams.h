// The marketplace layer's test seams: emptying the process-wide caches between tests and
// reading their size. Production code never calls these; the module headers carry only the
// product API. Any thread.
#pragma once

#include "tovani/offer_fill.h"

#include <cstddef>

// Empties the post transaction cache (takes its mutex).
void tovani_tx_cache_clear_for_test();
// Entries in the post transaction cache.
size_t tovani_tx_cache_size_for_test();
// Empties the token metadata cache (takes the token metadata lock).
void tovani_token_meta_clear_for_test();
// Replaces the fill's wait for the explorer (takes its mutex).
void tovani_fill_settings_set_for_test(const TovaniFillSettings& settings);
