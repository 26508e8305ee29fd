#!/usr/bin/env bash
# The one test command: installs what is missing, then builds and runs every test of
# both targets: native, native under ASan+UBSan, the fuzz programs (tools/fuzz.sh), and
# Windows under wine64.
# Every stage runs even when an earlier one failed; the exit status is non-zero when
# any stage failed. A ThreadSanitizer pass runs too unless ZT_TSAN=0.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
CACHE_ROOT="${ZT_CACHE_DIR:-$HOME/.cache/zelmar-tovani}"
export WINEPREFIX="${WINEPREFIX:-$CACHE_ROOT/wineprefix}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$(nproc)}"

LOG_DIR="$ROOT/build/logs"
mkdir -p "$LOG_DIR"
FAILED=()
SUMMARIES=()
START=$SECONDS

section() { printf '\n==================== %s ====================\n' "$*"; }
elapsed() { printf '%dm%02ds' $(( (SECONDS - $1) / 60 )) $(( (SECONDS - $1) % 60 )); }

# Runs a preset's tests (the given command, ctest by default), keeping ctest's summary
# lines for the end.
run_ctest() {
  local preset="$1" log="$LOG_DIR/ctest-$1.log" rc
  shift
  if [ "$#" -eq 0 ]; then set -- ctest --preset "$preset"; fi
  "$@" 2>&1 | tee "$log"
  rc=${PIPESTATUS[0]}
  SUMMARIES+=("--- $preset (exit $rc)")
  SUMMARIES+=("$(sed -n '/tests passed\|No tests were found\|The following tests FAILED/,$p' "$log")")
  return "$rc"
}

# configure + build + tests for one preset; a failing step ends that preset only.
run_preset() {
  local preset="$1" t=$SECONDS
  shift
  section "$preset: configure"
  cmake --preset "$preset" || { FAILED+=("$preset (configure)"); return; }
  section "$preset: build"
  cmake --build --preset "$preset" || { FAILED+=("$preset (build)"); return; }
  section "$preset: test"
  run_ctest "$preset" "$@" || FAILED+=("$preset (tests)")
  printf '%s took %s\n' "$preset" "$(elapsed "$t")"
}

# Under a virtual display, since Windows programs may open windows; one program at a time,
# since programs side by side in one wine prefix have hung in socket calls. wine leaves its
# server behind for a few seconds: let it end while Xvfb still runs. (A string, not a
# function: xvfb-run is a dash script, which drops exported bash functions.)
WINDOWS_CTEST='rc=0
ctest --preset windows -j1 || rc=$?
timeout 60 /usr/lib/wine/wineserver64 -w || /usr/lib/wine/wineserver64 -k || true
exit "$rc"'

section "setup"
if ! bash tools/setup.sh; then
  echo "setup failed" >&2
  exit 1
fi

run_preset native
run_preset native-asan

if [ "${ZT_TSAN:-1}" = 1 ]; then
  run_preset native-tsan
fi

# The fuzz programs, each for a bounded time (tools/fuzz.sh prints any finding).
section "fuzz"
t=$SECONDS
if bash tools/fuzz.sh; then
  SUMMARIES+=("--- fuzz: no finding ($(elapsed "$t"))")
else
  SUMMARIES+=("--- fuzz: FAILED ($(elapsed "$t"))")
  FAILED+=("fuzz")
fi

section "Windows libraries"
t=$SECONDS
if ZT_WINDEPS="$(bash tools/build-windows-deps.sh | tail -n 1)" && [ -n "$ZT_WINDEPS" ]; then
  export ZT_WINDEPS
  printf 'ZT_WINDEPS=%s (%s)\n' "$ZT_WINDEPS" "$(elapsed "$t")"
  run_preset windows xvfb-run -a bash -c "$WINDOWS_CTEST"
else
  FAILED+=("windows (libraries)")
fi

section "summary"
for line in "${SUMMARIES[@]}"; do
  printf '%s\n' "$line"
done
printf '\ntotal time %s\n' "$(elapsed "$START")"
if [ "${#FAILED[@]}" -gt 0 ]; then
  printf 'FAILED: %s\n' "${FAILED[@]}"
  exit 1
fi
echo "all passed"
