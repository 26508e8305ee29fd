// The user interface model's test seams. Production code never calls these.
#pragma once

// While set, ui_start_worker refuses every start (as when the system has no thread left).
void ui_refuse_worker_starts_for_test(bool refuse);
// Drops every queued worker result.
void ui_queue_clear_for_test();
