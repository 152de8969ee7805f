#!/usr/bin/env bash
# Installs what is missing, builds the program (build/) and starts it.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

vexlin_setup build run
vexlin_build normal --target vexlin

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run: $(vexlin_build_dir normal)/app/vexlin is built; there is no display to show it" >&2
    exit 1
fi
exec "$(vexlin_build_dir normal)/app/vexlin"
