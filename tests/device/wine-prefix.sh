#!/usr/bin/env bash
# Prepares, once, on the host, the Wine prefix the device tests start from inside the VM: a new
# prefix there takes minutes under plain emulation, here seconds. The VM copies it onto a tmpfs of
# its own (qemu's 9p refuses sockets, and Wine writes to its prefix), all but its copies of Wine's
# builtin DLLs (system32, 630 MB), which it links to this read-only one. A new Wine or a change to
# this script prepares it again.
#   wine-prefix.sh OUT        (OUT: the build folder's device-wine/)
set -euo pipefail

out=${1:?usage: wine-prefix.sh OUT}
here=$(cd "$(dirname "$0")" && pwd)

command -v wine > /dev/null || { echo "wine-prefix: wine is missing (make deps-windows installs it)" >&2; exit 1; }

mkdir -p "$out"
out=$(cd "$out" && pwd)
stamp=$( { WINEDEBUG=-all wine --version; cat "$here/wine-prefix.sh"; } | sha256sum | cut -c1-16)

if [ -f "$out/ready" ] && [ "$(cat "$out/ready")" = "$stamp" ]; then
    exit 0
fi

rm -rf "$out/prefix" "$out/ready"
echo "wine-prefix: preparing a Wine prefix in $out/prefix" >&2
export WINEPREFIX="$out/prefix" WINEDEBUG=-all
# No menu entries, no .NET or browser installers: nothing here needs them.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
wineboot -i > "$out/wineboot.log" 2>&1 || { echo "wine-prefix: wineboot failed:" >&2; cat "$out/wineboot.log" >&2; exit 1; }
# ALSA only: the VM has no sound server for Wine to look for first.
wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d alsa /f >> "$out/wineboot.log" 2>&1
wineserver -w   # the server writes the registry files as it ends
[ -f "$WINEPREFIX/system.reg" ] || { echo "wine-prefix: wineboot made no registry" >&2; exit 1; }

# The user's folder is named after $USER: the VM runs the programs as this same user.
echo "${USER:-$(id -un)}" > "$out/user"
echo "$stamp" > "$out/ready"
