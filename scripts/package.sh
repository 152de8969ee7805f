#!/usr/bin/env bash
# Installs what is missing, builds the program (build/) and its Debian package with CPack into
# build/package/ (vexlin_VERSION-RELEASE_ARCH.deb), then checks what the package holds:
# appstreamcli, desktop-file-validate and lintian must report no errors. Prints the package's path
# as its last line.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

vexlin_setup build package
vexlin_build normal --target vexlin

build=$(vexlin_build_dir normal)
output=$build/package
rm -rf "$output"
cpack --config "$build/CPackConfig.cmake" -B "$output" >&2
rm -rf "$output/_CPack_Packages"
packages=("$output"/vexlin_*.deb)
[[ -f "${packages[0]}" ]] || { echo "package: cpack made no package" >&2 && exit 1; }
deb=${packages[0]}

contents=$(mktemp -d)
trap 'rm -rf "$contents"' EXIT
dpkg-deb -x "$deb" "$contents"
appstreamcli validate --no-net "$contents"/usr/share/metainfo/*.metainfo.xml >&2
desktop-file-validate "$contents/usr/share/applications/vexlin.desktop" >&2
lintian --fail-on error "$deb" >&2
echo "$deb"
