#!/usr/bin/env bash
# Builds the book benchmark, starts a sandbox chain for it on loopback and prints its figures.
set -euo pipefail
cd "$(dirname "$0")/.."
RUN=build/native/book_bench_sandbox
cmake --preset native >/dev/null
cmake --build --preset native --target zt_book_bench -j3 >/dev/null
node tools/sandbox/fixture.mjs start "$RUN"
trap 'node tools/sandbox/fixture.mjs stop "$RUN"' EXIT
set -a
. "$RUN/endpoints.env"
set +a
./build/native/bench/zt_book_bench
