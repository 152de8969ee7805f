#!/usr/bin/env bash
# Installs what is missing, builds the benchmarks (build-bench/, optimised) and runs them:
#   scripts/bench.sh [bench_NAME...]
# Without names every program of bench/ runs. They run under the offscreen platform, with a
# settings store and runtime folder of their own.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

vexlin_setup build run bench
vexlin_build bench

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 700 "$scratch"
export QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR=$scratch XDG_CONFIG_HOME=$scratch/config

folder=$(vexlin_build_dir bench)/bench
if (($#)); then
    benchmarks=("${@/#/$folder/}")
else
    shopt -s nullglob
    benchmarks=()
    for candidate in "$folder"/bench_*; do
        [[ -f "$candidate" && -x "$candidate" ]] && benchmarks+=("$candidate")
    done
fi
((${#benchmarks[@]})) || { echo "bench: no benchmarks were built" >&2 && exit 1; }
for benchmark in "${benchmarks[@]}"; do
    echo "== $(basename "$benchmark")"
    "$benchmark"
done
