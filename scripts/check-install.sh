#!/usr/bin/env bash
# Builds the program (build/), installs it into a temporary prefix with `cmake --install` and checks
# that the program, its desktop entry, its icon, its metainfo and its manual page arrived where a
# desktop and man look for them.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

vexlin_setup build
vexlin_build normal --target vexlin

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$(vexlin_build_dir normal)" --prefix "$prefix"

expected=(bin/vexlin share/applications/vexlin.desktop share/icons/hicolor/scalable/apps/vexlin.svg
    share/metainfo/com.quorvane.vexlin.metainfo.xml share/man/man1/vexlin.1.gz)
status=0
for file in "${expected[@]}"; do
    if [[ -s "$prefix/$file" ]]; then
        echo "install: $file"
    else
        echo "install: $file is missing" >&2
        status=1
    fi
done
[[ -x "$prefix/bin/vexlin" ]] || { echo "install: bin/vexlin is not executable" >&2 && status=1; }
grep -qx 'Exec=vexlin' "$prefix/share/applications/vexlin.desktop" ||
    { echo "install: the desktop entry does not start vexlin" >&2 && status=1; }
grep -qx 'Icon=vexlin' "$prefix/share/applications/vexlin.desktop" ||
    { echo "install: the desktop entry does not name the icon" >&2 && status=1; }
exit $status
