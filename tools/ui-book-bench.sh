#!/usr/bin/env bash
# The book view's benchmark: ZelmarTovaniBench.exe under wine64 on a 400-row book with warm
# caches (bench/ui/book_bench.py): 50 search keystrokes, a silent reload tick and the offer
# alert flashing, with the longest handler of each kind and the keystroke-to-repaint time.
# Needs the Windows build (build/windows). Screenshots go to build/screenshots/book-bench-*.png.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
BUILD="$ROOT/build/windows"
: "${ZT_WINDEPS:=$(cat /tmp/windeps.dir 2>/dev/null || true)}"
export WINEPREFIX="${WINEPREFIX:-${ZT_CACHE_DIR:-$HOME/.cache/zelmar-tovani}/wineprefix}"
RUN="$ROOT/build/ui-book-bench"
rm -rf "$RUN"
mkdir -p "$RUN" "$ROOT/build/screenshots"

python3 bench/ui/book_bench_scenario.py tools/sandbox "$RUN/book_bench.json"
node tools/sandbox/fixture.mjs start "$RUN/sandbox" basic
trap 'node tools/sandbox/fixture.mjs stop "$RUN/sandbox"' EXIT
flock "$WINEPREFIX.tests-lock" python3 bench/ui/book_bench.py \
  --driver "$BUILD/tests/ui_driver/zt_ui_driver.exe" --program "$BUILD/app/ZelmarTovaniBench.exe" \
  --kelvo "$BUILD/tests/kelvo_standin/Kelvo.exe" --windeps "$ZT_WINDEPS" --sandbox-run "$RUN/sandbox" \
  --sandbox-dir "$ROOT/tools/sandbox" --screenshots "$ROOT/build/screenshots" \
  --scenario "$RUN/book_bench.json" --out "$RUN/handlers.json"
