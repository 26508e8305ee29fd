#!/usr/bin/env bash
# The one "install and run" command: installs what is missing, builds both targets, starts
# the sandbox chain with the demo scenario (two sellers' picture and token listings on the
# book, this program's wallet funded) and opens the Windows program under wine64 (on a
# virtual display when there is no X display) on a fresh demo data folder in which that
# wallet is registered, so it binds without Kelvo. The sandbox stops when the program ends.
# Until the program exists it says what it built.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$ROOT"
PROGRAM=ZelmarTovani.exe

section() { printf '\n==================== %s ====================\n' "$*"; }

section "setup"
bash tools/setup.sh

section "native build"
cmake --preset native
cmake --build --preset native

section "Windows libraries"
ZT_WINDEPS="$(bash tools/build-windows-deps.sh | tail -n 1)"
export ZT_WINDEPS

section "Windows build"
cmake --preset windows
cmake --build --preset windows

section "built"
list_programs() {
  find "$1" -path '*/CMakeFiles' -prune -o -path '*/googletest' -prune -o \
    -type f "${@:2}" -print | sort
}
echo "native programs (build/native):"
list_programs build/native -perm -u+x ! -name '*.so*' | sed 's/^/  /'
echo "Windows programs (build/windows):"
list_programs build/windows -name '*.exe' | sed 's/^/  /'
echo "Windows libraries they load, in $ZT_WINDEPS/bin:"
(cd "$ZT_WINDEPS/bin" && ls -1 ./*.dll) | sed 's|^\./|  |'

program="$(list_programs build/windows -name "$PROGRAM" | head -n 1)"
if [ -z "$program" ]; then
  echo
  echo "$PROGRAM is not part of the build yet; nothing to start."
  exit 0
fi

section "demo sandbox"
DEMO="$ROOT/build/demo"
node tools/sandbox/fixture.mjs start "$DEMO/sandbox" demo
stop_sandbox() { node tools/sandbox/fixture.mjs stop "$DEMO/sandbox" || true; }
trap stop_sandbox EXIT
endpoints="$(sed -n 's/^ZT_LOOPBACK_ENDPOINTS=//p' "$DEMO/sandbox/endpoints.env")"
# A fresh data folder each run: the sandbox's chain is new each time too.
rm -rf "$DEMO/appdata"
node tools/sandbox/demo_folder.mjs demo "$DEMO/appdata"

win() { printf 'Z:%s' "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")" | tr / '\\'; }
# Wine sets LOCALAPPDATA from its own profile, whatever the Unix value: the batch file sets
# it for the program.
printf '@echo off\r\nset "LOCALAPPDATA=%s"\r\nset "ZT_LOOPBACK_ENDPOINTS=%s"\r\n"%s"\r\n' \
  "$(win "$DEMO/appdata")" "$endpoints" "$(win "$program")" > "$DEMO/run-demo.bat"

section "starting $program"
echo "data folder: $DEMO/appdata; services: $endpoints"
status=0
if [ -n "${DISPLAY:-}" ]; then
  bash tools/wine-run.sh cmd /c "$(win "$DEMO/run-demo.bat")" || status=$?
else
  xvfb-run -a -s "-screen 0 1600x1000x24" bash tools/wine-run.sh cmd /c "$(win "$DEMO/run-demo.bat")" || status=$?
fi
echo "$PROGRAM ended ($status)"
exit "$status"
