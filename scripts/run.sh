#!/usr/bin/env bash
# Installs what is missing, builds the program (build/) and starts it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

vexlin_setup build run
vexlin_build normal --target vexlin

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "run: built $(vexlin_build_dir normal)/app/vexlin, but there is no display to show it on" >&2
    exit 1
fi
exec "$(vexlin_build_dir normal)/app/vexlin"
