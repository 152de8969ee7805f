#!/usr/bin/env bash
# Builds the Debian package (scripts/package.sh), installs it with apt as a user would, and checks
# the installed copy: every file the package lists is in place, the program finds all its
# libraries, and `vexlin --version`, run from a clean environment (no display, no home, only the
# system's path), names the package's version. Removes the package again unless it was installed
# before. Needs root (CI runs as root).
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

if ((EUID != 0)); then
    echo "check-package: installing a package needs root" >&2
    exit 1
fi

deb=$("$vexlin_source_dir/scripts/package.sh" | tail -n 1)
was_installed=$(dpkg-query -W -f='${db:Status-Abbrev}' vexlin 2>/dev/null || true)
if [[ "$was_installed" != ii* ]]; then
    trap 'DEBIAN_FRONTEND=noninteractive apt-get purge -y -q vexlin >/dev/null' EXIT
fi
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb"

status=0
while read -r file; do
    [[ -e "$file" ]] || { echo "check-package: $file is missing" >&2 && status=1; }
done < <(dpkg-query -L vexlin)
for file in /usr/bin/vexlin /usr/share/applications/vexlin.desktop /usr/share/man/man1/vexlin.1.gz \
    /usr/share/icons/hicolor/scalable/apps/vexlin.svg /usr/share/metainfo/com.quorvane.vexlin.metainfo.xml; do
    dpkg-query -S "$file" >/dev/null 2>&1 ||
        { echo "check-package: the package does not install $file" >&2 && status=1; }
done
if ldd /usr/bin/vexlin | grep -q 'not found'; then
    echo "check-package: the installed program misses libraries:" >&2
    ldd /usr/bin/vexlin | grep 'not found' >&2
    status=1
fi
man -l /usr/share/man/man1/vexlin.1.gz >/dev/null || status=1
expected="vexlin $(dpkg-query -W -f='${Version}' vexlin | sed 's/-[^-]*$//')"
version=$(cd / && env -i PATH=/usr/bin:/bin timeout 20 vexlin --version 2>&1) || true
if [[ "$version" != "$expected" ]]; then
    echo "check-package: the installed 'vexlin --version' said '$version', not '$expected'" >&2
    status=1
fi
((status == 0)) && echo "check-package: $(basename "$deb") installs, is complete and says: $version"
exit $status
