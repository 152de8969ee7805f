# shellcheck shell=bash
# Shared by the scripts of this folder (sourced, not run). The build flavours:
#   normal  build/        optimised with debug information: the program and the tests
#   asan    build-asan/   AddressSanitizer + UndefinedBehaviorSanitizer, for the tests
#   bench   build-bench/  optimised, with the benchmarks under bench/
# The folders sit in the source tree, or in $VEXLIN_BUILD_ROOT when that is set.

vexlin_source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

vexlin_build_dir() {
    local root=${VEXLIN_BUILD_ROOT:-$vexlin_source_dir}
    case "$1" in
    normal) echo "$root/build" ;;
    asan) echo "$root/build-asan" ;;
    bench) echo "$root/build-bench" ;;
    *) echo "unknown build flavour '$1' (normal, asan, bench)" >&2 && return 2 ;;
    esac
}

# vexlin_build FLAVOUR [cmake --build arguments...]: configures and builds one flavour.
vexlin_build() {
    local flavour=$1 dir
    shift
    dir=$(vexlin_build_dir "$flavour")
    local -a options
    case "$flavour" in
    normal) options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
    asan) options=(-DCMAKE_BUILD_TYPE=Debug -DVEXLIN_SANITIZE=ON) ;;
    bench) options=(-DCMAKE_BUILD_TYPE=Release -DVEXLIN_BENCH=ON) ;;
    esac
    cmake -S "$vexlin_source_dir" -B "$dir" -G Ninja "${options[@]}"
    cmake --build "$dir" "$@"
}

# vexlin_setup TASK...: installs what the tasks need (scripts/setup.sh).
vexlin_setup() {
    "$vexlin_source_dir/scripts/setup.sh" "$@"
}
