#!/usr/bin/env bash
# Builds the fuzz preset (libFuzzer, ASan + UBSan, Debian's clang 14) and runs every fuzz
# program for a bounded time, up to nproc of them at once, each on a fresh copy of its
# committed seeds (tests/fuzz/corpus/<name>/ stays as committed). Fails when a program finds
# anything (crash, sanitizer report, leak, time-out, broken property) or does not run; for each
# finding it prints the reproducer's path, the command that replays it, and the report.
#
# Usage: tools/fuzz.sh [name...]     (default: every tests/fuzz/<name>_fuzz.cpp)
#   ZT_FUZZ_SECONDS  time per program (default 20)
#   ZT_FUZZ_JOBS     programs at once (default nproc)
# Work folders (corpus copies, logs, reproducers): build/fuzz/run/<name>/, replaced per run;
# the programs' own files go to a scratch folder that is removed at the end.
set -uo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
SECONDS_EACH="${ZT_FUZZ_SECONDS:-20}"
JOBS="${ZT_FUZZ_JOBS:-$(nproc)}"
BUILD="$ROOT/build/fuzz"
RUN="$BUILD/run"
# The programs' scratch folders (the library's data folder) go to memory when it can: the
# library syncs every file it replaces, which on a disk would cut the runs a second to tens.
SCRATCH="$(mktemp -d /dev/shm/zt-fuzz.XXXXXX 2>/dev/null || mktemp -d)"
trap 'rm -rf "$SCRATCH"' EXIT

log() { printf '[fuzz] %s\n' "$*"; }

build() {
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake --preset fuzz "${launcher[@]}" >"$RUN.configure.log" 2>&1 || {
    cat "$RUN.configure.log"
    return 1
  }
  cmake --build --preset fuzz
}

# One program in its own folder; the exit status lands in rc. An input that runs 25 s (longer
# than the whole run) is a finding too: a hang never reaches the end of the bounded time.
run_one() {
  local name="$1" work="$RUN/$1"
  mkdir -p "$work/corpus" "$work/findings" "$SCRATCH/$name"
  cp -R "tests/fuzz/corpus/$name/." "$work/corpus/"
  (
    cd "$work" || exit 1
    TMPDIR="$SCRATCH/$name" \
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:symbolize=1" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
      "$BUILD/tests/fuzz/zt_fuzz_$name" -max_total_time="$SECONDS_EACH" -timeout=25 \
        -artifact_prefix="$work/findings/" -print_final_stats=1 corpus >"$work/log" 2>&1
    echo $? >"$work/rc"
  )
}

# What a failed program printed from its first report line on, and how to replay each finding.
report() {
  local name="$1" work="$RUN/$1" file
  printf '\n---------- %s: FINDING (exit %s) ----------\n' "$name" "$(cat "$work/rc" 2>/dev/null || echo none)"
  for file in "$work"/findings/*; do
    [ -e "$file" ] || continue
    printf 'reproducer: %s\nreplay:     %s %s\n' "$file" "$BUILD/tests/fuzz/zt_fuzz_$name" "$file"
  done
  sed -n '/==ERROR\|runtime error:\|property broken\|ERROR: libFuzzer\|deadly signal\|Test unit written/,$p' \
    "$work/log" | head -n 120
  if ! grep -q 'ERROR\|runtime error\|property broken\|deadly signal' "$work/log"; then tail -n 40 "$work/log"; fi
}

main() {
  local names=("$@") name failed=()
  if [ "${#names[@]}" -eq 0 ]; then
    for name in tests/fuzz/*_fuzz.cpp; do
      name="$(basename "$name" _fuzz.cpp)"
      names+=("$name")
    done
  fi
  rm -rf "$RUN"
  mkdir -p "$RUN"
  build || { log "build failed"; return 1; }
  for name in "${names[@]}"; do
    if [ ! -x "$BUILD/tests/fuzz/zt_fuzz_$name" ] || [ ! -d "tests/fuzz/corpus/$name" ]; then
      log "$name: no program or no seeds (tests/fuzz/corpus/$name)"
      failed+=("$name")
    fi
  done
  [ "${#failed[@]}" -eq 0 ] || return 1

  log "${#names[@]} programs, ${SECONDS_EACH}s each, $JOBS at once"
  for name in "${names[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n; done
    run_one "$name" &
  done
  wait

  for name in "${names[@]}"; do
    local rc findings execs
    rc="$(cat "$RUN/$name/rc" 2>/dev/null || echo none)"
    findings="$(find "$RUN/$name/findings" -type f | wc -l)"
    execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$RUN/$name/log" | tail -n 1)"
    if [ "$rc" = 0 ] && [ "$findings" -eq 0 ]; then
      log "$name: no finding (${execs:-?} runs)"
    else
      failed+=("$name")
      report "$name"
    fi
  done
  if [ "${#failed[@]}" -gt 0 ]; then
    log "FAILED: ${failed[*]}"
    return 1
  fi
  log "all ${#names[@]} programs ran ${SECONDS_EACH}s without a finding"
}

main "$@"
