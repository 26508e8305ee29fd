#!/usr/bin/env bash
# Builds the native benchmark and prints its per-operation figures (run on an idle machine).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native --target zt_bench >/dev/null
./build/native/bench/zt_bench
cmake --build --preset native --target zt_bench_pay >/dev/null
./build/native/bench/zt_bench_pay
