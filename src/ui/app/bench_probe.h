// The benchmark build's probe: how long the start takes to the first full paint, and how long
// each dispatched message keeps the window thread, by kind. Written on exit as JSON to the
// file named by ZT_UI_BENCH_OUT. Window thread only.
#pragma once

#include <windows.h>

// Before the main window is created (its creation is timed as one handler).
void ui_bench_start();
// Right after the main window is shown.
void ui_bench_shown();
// Translates and dispatches one message, timing it.
void ui_bench_dispatch(const MSG& msg);
// Writes the figures.
void ui_bench_write();
