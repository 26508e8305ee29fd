#!/usr/bin/env bash
# Builds the lots benchmark, starts a sandbox chain for it on loopback and prints its figures.
set -euo pipefail
cd "$(dirname "$0")/.."
RUN=build/native/lots_bench_sandbox
cmake --preset native >/dev/null
cmake --build --preset native --target zt_lots_bench -j3 >/dev/null
node tools/sandbox/fixture.mjs start "$RUN" >/dev/null
trap 'node tools/sandbox/fixture.mjs stop "$RUN"' EXIT
./build/native/bench/zt_lots_bench "$RUN/endpoints.env"
