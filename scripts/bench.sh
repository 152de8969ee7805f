#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (build-bench/, optimised) and runs each of them.
# Arguments go to every benchmark, e.g. --benchmark_filter=Receive or --benchmark_repetitions=5.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

vexlin_setup build run bench
vexlin_build bench

export QT_QPA_PLATFORM=offscreen
shopt -s nullglob
benchmarks=("$(vexlin_build_dir bench)"/bench/bench_*)
((${#benchmarks[@]})) || { echo "bench: no benchmarks were built" >&2 && exit 1; }
for benchmark in "${benchmarks[@]}"; do
    [[ -x "$benchmark" && -f "$benchmark" ]] || continue
    echo "== $(basename "$benchmark")"
    "$benchmark" "$@"
done
