#!/usr/bin/env bash
# Runs one system test on an X display, a session bus and an accessibility bus of its own, with a
# home, settings folder and runtime folder of its own, so that nothing of the user's is touched:
#   xsession.sh SERVERNUM COMMAND [ARGUMENTS...]
# SERVERNUM is where the search for a free display number starts; tests that may run in parallel
# start at different numbers.
set -euo pipefail

servernum=$1
shift

missing=()
for tool in xvfb-run:xvfb xauth:xauth xdotool:xdotool dbus-run-session:dbus-daemon \
    /usr/libexec/at-spi-bus-launcher:at-spi2-core; do
    command -v "${tool%%:*}" >/dev/null || missing+=("${tool#*:}")
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || missing+=(python3-pyatspi)
if ((${#missing[@]})); then
    echo "xsession: missing packages: ${missing[*]} (scripts/setup.sh test installs them)" >&2
    exit 1
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/vexlin-system.XXXXXX")
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home/.config" "$root/home/.cache" "$root/home/.local/share"
mkdir -m 700 "$root/runtime"

export HOME=$root/home
export XDG_CONFIG_HOME=$HOME/.config XDG_CACHE_HOME=$HOME/.cache XDG_DATA_HOME=$HOME/.local/share
export XDG_RUNTIME_DIR=$root/runtime
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS QT_ACCESSIBILITY

# Inside the display, the command first notes the X server's process id (from its lock file):
# xvfb-run only signals its server on the way out, and the server must be gone before the next
# test may take its number. -noreset: by default the server resets whenever its last client
# leaves (each xdotool call), and a client that connects during a reset is turned away.
# shellcheck disable=SC2016 # expanded by the inner shell, inside the display
inside='tr -d " " <"/tmp/.X${DISPLAY#:}-lock" >"$0/xserver.pid" && exec dbus-run-session -- "$@"'
status=0
xvfb-run -a -n "$servernum" -e "$root/xserver.log" -s "-screen 0 1280x1024x24 -noreset" \
    bash -c "$inside" "$root" "$@" || status=$?
if [[ -s "$root/xserver.pid" ]]; then
    server=$(<"$root/xserver.pid")
    for _ in $(seq 200); do
        kill -0 "$server" 2>/dev/null || break
        sleep 0.05
    done
fi
if ((status != 0)) && [[ -s "$root/xserver.log" ]]; then
    echo "xsession: the X server said:" >&2
    cat "$root/xserver.log" >&2
fi
exit $status
