#!/usr/bin/env bash
# Installs the Debian packages that the named tasks need and that are missing:
#   scripts/setup.sh [build] [run] [test] [bench] [package]
# A machine that has them all installs nothing and needs no network. Missing packages are installed
# as root directly, otherwise through sudo (without asking when sudo allows it, with a password
# prompt when there is a terminal); otherwise the exact command is printed and the script stops.
set -euo pipefail

declare -A packages=(
    [build]="cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libxcb1-dev libssl-dev"
    # The SVG plugins draw the program's icon; the fixed-pitch face shows the data panes.
    [run]="libqt6svg6 fonts-dejavu-core"
    # A real X server, its window lookup and input, the accessibility bus, serial pairs/peers,
    # the openssl command for the TLS peers and their certificates, and a Modbus client that polls
    # the responder.
    [test]="xvfb xauth xdotool fonts-dejavu-core socat
            python3 python3-pyatspi dbus-daemon at-spi2-core openssl mbpoll"
    [bench]="libbenchmark-dev socat openssl"
    # CPack's dependency lookup (dpkg-shlibdeps, file) and the checkers of the package's contents.
    [package]="dpkg-dev file appstream desktop-file-utils lintian"
)

usage() {
    echo "usage: $0 [build] [run] [test] [bench] [package]" >&2
    exit 2
}

wanted=()
for task in "${@:-build}"; do
    [[ -n "${packages[$task]+set}" ]] || usage
    read -r -d "" -a names <<<"${packages[$task]}" || true
    wanted+=("${names[@]}")
done

if ! command -v dpkg-query >/dev/null; then
    echo "setup: not a Debian system; make sure these are installed: ${wanted[*]}" >&2
    exit 0
fi

missing=()
for name in $(printf '%s\n' "${wanted[@]}" | sort -u); do
    status=$(dpkg-query -W -f='${db:Status-Abbrev}' "$name" 2>/dev/null || true)
    [[ "$status" == ii* ]] || missing+=("$name")
done
((${#missing[@]} == 0)) && exit 0

install_cmd=(apt-get install -y --no-install-recommends "${missing[@]}")
if ((EUID == 0)); then
    as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
elif command -v sudo >/dev/null && [[ -t 0 ]]; then
    as_root=(sudo)
else
    echo "setup: these packages are missing: ${missing[*]}" >&2
    echo "setup: install them as root, then run this again:" >&2
    echo "  apt-get update && ${install_cmd[*]}" >&2
    exit 1
fi

echo "setup: installing ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive "${install_cmd[@]}"
