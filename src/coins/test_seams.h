// The coins layer's test seams. Production code never calls these; the module headers carry
// only the product API.
#pragma once

#include <cstddef>

// Called on the refreshing thread just before it starts fetch thread number `index` of a run;
// a hook that throws std::system_error makes that start fail as a refused thread would. Null
// removes it. Set it while no refresh runs.
using OvKelvoRefreshStartHook = void (*)(size_t index);
void ov_kelvo_refresh_set_start_hook_for_test(OvKelvoRefreshStartHook hook);
