#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite:
#   scripts/test.sh [normal] [asan]
# Without arguments both flavours run, as in CI: the normal build (build/) and the
# AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/), where any finding fails the
# test that made it. A flavour whose build fails stops the script; failed tests of the first
# flavour do not keep the second from running, and the script fails at the end. Last it lists,
# per flavour, the test cases that were skipped, each with its reason.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if (($#)); then
    flavours=("$@")
else
    flavours=(normal asan)
fi

vexlin_setup build run test

# Findings stop the process and fail its test; leaks count as findings (none come from Qt or the
# system libraries here, so nothing is suppressed).
sanitizer_environment() {
    local checks=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1
    export ASAN_OPTIONS=halt_on_error=1:$checks:strict_init_order=1
    export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
}

# The cases that the flavour's last run skipped, each with its reason, as QtTest gave them in the
# run's log (one "SKIP   : Class::case(row) reason" line each).
print_skipped() {
    local log skips
    log="$(vexlin_build_dir "$1")/Testing/Temporary/LastTest.log"
    skips=$( (grep -E '^SKIP +: ' "$log" 2>/dev/null || true) | sed -E 's/^SKIP +: /  /' | sort -u)
    if [[ -z "$skips" ]]; then
        echo "== $1: no test skipped"
    else
        echo "== $1: skipped, and why:"
        echo "$skips"
    fi
}

failed=()
for flavour in "${flavours[@]}"; do
    started=$SECONDS
    echo "== $flavour: build"
    vexlin_build "$flavour"
    echo "== $flavour: built in $((SECONDS - started)) s; test"
    (
        [[ "$flavour" == asan ]] && sanitizer_environment
        ctest --test-dir "$(vexlin_build_dir "$flavour")" --output-on-failure --no-tests=error \
            -j "${CTEST_PARALLEL_LEVEL:-$(nproc)}"
    ) || failed+=("$flavour")
done

for flavour in "${flavours[@]}"; do
    print_skipped "$flavour"
done

if ((${#failed[@]})); then
    echo "test: tests failed in: ${failed[*]}" >&2
    exit 1
fi
