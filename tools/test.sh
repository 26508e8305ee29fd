#!/usr/bin/env bash
# The one test command: installs what is missing, then builds and runs every test of both
# targets. One function per stage:
#   stage_setup        tools/setup.sh (the command stops here if it fails)
#   stage_native_asan  every native test program, cross-check and the layer check under ASan and
#                      UBSan; nothing needs the plain build as well (the `native` preset stays
#                      for the benchmark and tools/run.sh)
#   stage_native_tsan  the test programs under ThreadSanitizer (ZT_TSAN=0 skips it)
#   stage_fuzz         each fuzz program for a bounded time (tools/fuzz.sh prints any finding)
#   stage_windows      the Windows libraries (cached), the cross-build, its tests under wine64
#                      (the installer's among them: setup_wine drives ZelmarTovaniSetup.exe in
#                      fresh prefixes on an X server of its own, screenshots in build/screenshots);
#                      it runs in the background beside the native stages (ZT_SERIAL=1: after
#                      them), its output shown when it ends
# The tests mostly wait on sockets and child processes, so the other lane's compiles fill the
# idle processors; compiles run niced so that tests keep their timing.
# Every stage runs even when an earlier one failed; the exit status is non-zero when any
# failed. Every compile goes through ccache (cmake/ccache.cmake), whose cache lives outside
# the clone, so a second run or a fresh clone on the same machine compiles little.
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
# This run's compiles only, for the hit count at the end.
export CCACHE_STATSLOG="$LOG_DIR/ccache-stats.log"
rm -f "$CCACHE_STATSLOG"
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
  local preset="$1" t=$SECONDS step
  shift
  section "$preset: configure"
  cmake --preset "$preset" || { FAILED+=("$preset (configure)"); return; }
  section "$preset: build"
  step=$SECONDS
  nice -n 5 cmake --build --preset "$preset" || { FAILED+=("$preset (build)"); return; }
  printf '%s build took %s\n' "$preset" "$(elapsed "$step")"
  section "$preset: test"
  step=$SECONDS
  run_ctest "$preset" "$@" || FAILED+=("$preset (tests)")
  printf '%s tests took %s; %s in all\n' "$preset" "$(elapsed "$step")" "$(elapsed "$t")"
}

stage_setup() {
  section "setup"
  bash tools/setup.sh
}

stage_native_asan() {
  run_preset native-asan
}

stage_native_tsan() {
  [ "${ZT_TSAN:-1}" = 1 ] || return 0
  run_preset native-tsan
}

stage_fuzz() {
  local t=$SECONDS
  section "fuzz"
  if bash tools/fuzz.sh; then
    SUMMARIES+=("--- fuzz: no finding ($(elapsed "$t"))")
  else
    SUMMARIES+=("--- fuzz: FAILED ($(elapsed "$t"))")
    FAILED+=("fuzz")
  fi
}

# Under a virtual display, since Windows programs may open windows; one program at a time,
# since programs side by side in one wine prefix have hung in socket calls (for the same
# reason a second test command on the machine waits for the prefix). wine leaves its
# server behind for a few seconds: let it end while Xvfb still runs. (A string, not a
# function: xvfb-run is a dash script, which drops exported bash functions.)
WINDOWS_CTEST='rc=0
ctest --preset windows -j1 || rc=$?
timeout 60 /usr/lib/wine/wineserver64 -w || /usr/lib/wine/wineserver64 -k || true
exit "$rc"'

stage_windows() {
  local t=$SECONDS
  section "Windows libraries"
  if ! ZT_WINDEPS="$(bash tools/build-windows-deps.sh | tail -n 1)" || [ -z "$ZT_WINDEPS" ]; then
    FAILED+=("windows (libraries)")
    return
  fi
  export ZT_WINDEPS
  printf 'ZT_WINDEPS=%s (%s)\n' "$ZT_WINDEPS" "$(elapsed "$t")"
  run_preset windows flock "$WINEPREFIX.tests-lock" xvfb-run -a bash -c "$WINDOWS_CTEST"
}

stage_summary() {
  section "summary"
  for line in "${SUMMARIES[@]}"; do
    printf '%s\n' "$line"
  done
  if [ -s "$CCACHE_STATSLOG" ]; then
    printf '\nccache, this run: %s\n' \
      "$(ccache --show-log-stats 2>/dev/null | sed -n 's/^ *\(Hits\|Misses\): */\1 /p' | paste -sd ';')"
  fi
  printf '\ntotal time %s\n' "$(elapsed "$START")"
}

# Runs a stage in a background subshell: its output goes to build/logs/<name>.log, its
# failures and ctest summaries to files that finish_background takes back.
BACKGROUND_PID=
start_background() {
  local name="$1" stage="$2"
  rm -f "$LOG_DIR/$name".{failed,summary}
  (
    FAILED=()
    SUMMARIES=()
    "$stage"
    printf '%s\n' "${FAILED[@]}" >"$LOG_DIR/$name.failed"
    printf '%s\n' "${SUMMARIES[@]}" >"$LOG_DIR/$name.summary"
  ) >"$LOG_DIR/$name.log" 2>&1 </dev/null &
  BACKGROUND_PID=$!
  printf '\n%s runs in the background; its output (%s) follows the other stages\n' \
    "$name" "build/logs/$name.log"
}

finish_background() {
  local name="$1" t=$SECONDS failed
  wait "$BACKGROUND_PID"
  section "$name (ran in the background; waited $(elapsed "$t") for it)"
  cat "$LOG_DIR/$name.log"
  if [ ! -f "$LOG_DIR/$name.failed" ]; then
    FAILED+=("$name (did not finish)")
    return
  fi
  mapfile -t failed < <(grep . "$LOG_DIR/$name.failed")
  FAILED+=("${failed[@]}")
  SUMMARIES+=("$(cat "$LOG_DIR/$name.summary")")
}

stage_setup || { echo "setup failed" >&2; exit 1; }
if [ "${ZT_SERIAL:-0}" = 1 ]; then
  stage_native_asan
  stage_native_tsan
  stage_fuzz
  stage_windows
else
  start_background windows stage_windows
  stage_native_asan
  stage_native_tsan
  stage_fuzz
  finish_background windows
fi
stage_summary
if [ "${#FAILED[@]}" -gt 0 ]; then
  printf 'FAILED: %s\n' "${FAILED[@]}"
  exit 1
fi
echo "all passed"
