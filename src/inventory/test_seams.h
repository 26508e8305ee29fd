// The inventory layer's test seams: what a test may watch or swap in. Production code never
// calls these; the module headers carry only the product API. Any thread.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>

// Called after the name seeding wiped what one wallet file left in memory (the text and the
// parsed value, both already wiped), on every return path. Null removes it.
using OvKelvoSeedWipeHook = void (*)(const std::string& text, const nlohmann::json& doc);
void ov_kelvo_seed_set_wipe_hook_for_test(OvKelvoSeedWipeHook hook);

// Replaces the wallet save of the inbox ingest (null restores ov_kelvo_wallet_save).
using OvKelvoWalletSaveFn = bool (*)();
void ov_kelvo_inbox_set_save_for_test(OvKelvoWalletSaveFn save);

// Asked before the parallel-for starts its thread number `index` (0-based); false makes that
// start fail as if the system refused a thread. Null restores real starts.
using OvKelvoThreadStartGate = bool (*)(size_t index);
void ov_kelvo_parallel_for_set_thread_start_for_test(OvKelvoThreadStartGate gate);

// Forgets every explorer cache entry, the transactions kept across runs included.
void ov_kelvo_chain_caches_reset_for_test();

// Called on the lots run's thread as each phase begins, with the phase's name ("end" once the
// run has released the wallet lock, before it lets the next run in), so that a test can act
// between phases and a benchmark can time them. "wallet", "watch", "assembly", "spend",
// "content", "names", "unspent", "gone" and "save" begin with ov_kelvo_state_lock held;
// "snapshot", "index", "recent", "trace", "certificates" and "end" without it. Every phase runs
// inside ov_kelvo_lots_mutex, so the phases of two runs never interleave. The recent explorer
// histories are read during "index", beside the listings; "recent" only takes in what they
// found. Null removes it.
using OvKelvoLotsPhaseHook = void (*)(const char* phase);
void ov_kelvo_lots_set_phase_hook_for_test(OvKelvoLotsPhaseHook hook);
