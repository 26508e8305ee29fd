#!/usr/bin/env bash
# Measures ZelmarTovani.exe (its benchmark build) under wine64 against the sandbox chain with
# the seeded book, in a Wine virtual desktop on a virtual display:
#   run 1: start to main window and to the first full paint, the longest handler by kind
#          (start-up, loads, ticks, busy animation), a second start while the first is
#          minimised, the window thread's answer time to probes, close;
#   run 2: close while the book request waits on the sandbox (exit code and time).
# Screenshots go to build/screenshots/mainwin-*.png. Needs the Windows build (build/windows).
# Usage: tools/ui-bench.sh [SECONDS of the settled phase, default 35]
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
SECONDS_SETTLED="${1:-35}"
BUILD="$ROOT/build/windows"
: "${ZT_WINDEPS:=$(cat /tmp/windeps.dir 2>/dev/null || true)}"
export ZT_WINDEPS
export WINEPREFIX="${WINEPREFIX:-${ZT_CACHE_DIR:-$HOME/.cache/zelmar-tovani}/wineprefix}"
RUN="$ROOT/build/ui-bench"
rm -rf "$RUN"
mkdir -p "$RUN/data1" "$RUN/data2" "$RUN/shots1" "$RUN/shots2" "$ROOT/build/screenshots"

node tools/sandbox/fixture.mjs start "$RUN/sandbox" book_seeded
trap 'node tools/sandbox/fixture.mjs stop "$RUN/sandbox"' EXIT
ENDPOINTS="$(sed -n 's/^ZT_LOOPBACK_ENDPOINTS=//p' "$RUN/sandbox/endpoints.env")"
CONTROL="$(sed -n 's/^ZT_SANDBOX_CONTROL=//p' "$RUN/sandbox/endpoints.env")"
control() { curl -sf -X POST "$CONTROL/_sandbox/$1" -H 'content-type: application/json' -d "$2" >/dev/null; }
winpath() { local p="$1"; echo "Z:${p//\//\\}"; }

run_bench() {  # data shots out seconds [second]
  flock "$WINEPREFIX.tests-lock" xvfb-run -a -s "-screen 0 1600x1000x24" \
    bash tools/wine-run.sh explorer /desktop=ztbench,1600x1000 "$(winpath "$BUILD/bench/zt_ui_window_bench.exe")" \
    "$(winpath "$BUILD/app/ZelmarTovaniBench.exe")" "$(winpath "$1")" "$ENDPOINTS" "$(winpath "$3")" \
    "$(winpath "$2")" "$4" ${5:-} || true
}

# Each book request answers after 1.5 s, so that a refresh shows the busy state.
control latency '{"service":"home","ms":1500}'
run_bench "$RUN/data1" "$RUN/shots1" "$RUN/run1.json" "$SECONDS_SETTLED" second
# Every book request waits a minute: the program is closed while the first one waits.
control latency '{"service":"home","ms":60000}'
run_bench "$RUN/data2" "$RUN/shots2" "$RUN/run2.json" 2
control latency '{"service":"home","ms":0}' || true

for f in "$RUN"/shots1/*.bmp; do
  [ -f "$f" ] && convert "$f" "$ROOT/build/screenshots/mainwin-$(basename "${f%.bmp}").png"
done
echo "== run 1 (start, refresh, second start, settled)"
cat "$RUN/run1.json.txt" 2>/dev/null || echo "(no report)"
echo "handlers: $(cat "$RUN/run1.json" 2>/dev/null || echo '(none written)')"
echo "== run 2 (close during a held book request)"
cat "$RUN/run2.json.txt" 2>/dev/null || echo "(no report)"

# The History and Chart windows with 2,000 rows, in one process of their own.
bash "$ROOT/tools/history-bench.sh"
