#!/usr/bin/env bash
# Times the History and Chart windows under wine64 with 2,000 activity rows, in a Wine virtual
# desktop on a virtual display (bench/win/zt_ui_history_bench.cpp): opening from a finished
# history load, list redraw and resize, the Chart's opening and each range and mode switch,
# as medians of 20 runs. Needs no sandbox: every service points at a closed loopback port.
# Screenshots go to build/screenshots/histbench-*.png. Needs the Windows build (build/windows).
# Usage: tools/history-bench.sh [probe]   ("probe" adds where an open and a redraw spend their time)
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
BUILD="$ROOT/build/windows"
: "${ZT_WINDEPS:=$(cat /tmp/windeps.dir 2>/dev/null || true)}"
export ZT_WINDEPS
export WINEPREFIX="${WINEPREFIX:-${ZT_CACHE_DIR:-$HOME/.cache/zelmar-tovani}/wineprefix}"
RUN="$ROOT/build/history-bench"
rm -rf "$RUN"
mkdir -p "$RUN/shots" "$ROOT/build/screenshots"
winpath() { local p="$1"; echo "Z:${p//\//\\}"; }

flock "$WINEPREFIX.tests-lock" timeout 600 xvfb-run -a -s "-screen 0 1600x1000x24" \
  bash tools/wine-run.sh explorer /desktop=zthist,1600x1000 "$(winpath "$BUILD/bench/zt_ui_history_bench.exe")" \
  "$(winpath "$RUN/report.txt")" "$(winpath "$RUN/shots")" ${1:-} > "$RUN/wine.log" 2>&1 || true

for f in "$RUN"/shots/*.bmp; do
  [ -f "$f" ] && convert "$f" -alpha off "$ROOT/build/screenshots/histbench-$(basename "${f%.bmp}").png"
done
echo "== History and Chart, 2,000 rows, under wine64 (host: $(nproc) cores)"
cat "$RUN/report.txt" 2>/dev/null || echo "(no report)"
