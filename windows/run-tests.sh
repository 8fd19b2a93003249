#!/usr/bin/env bash
# Runs the Windows build's tests under Wine inside Xvfb: a private Wine prefix under the build
# folder (created on first use), one Wine server kept up for the whole run (each test is a
# process of its own), and test firmware servers started on the Linux side by
# tests/fixtures/server_broker.py, whose port the tests find in ZELMO_SERVER_BROKER_PORT.
# Usage: run-tests.sh BUILD_DIR [ctest arguments...]
set -euo pipefail

build=$(realpath "${1:?usage: run-tests.sh BUILD_DIR [ctest arguments...]}")
shift
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${ZELMO_IN_XVFB:-}" ]; then
    exec env ZELMO_IN_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$@"
fi

export WINEPREFIX="$build/wine"
export WINEDEBUG=-all
brokerPortFile=$(mktemp)
brokerPid=

cleanup()
{
    [ -n "$brokerPid" ] && kill "$brokerPid" 2>/dev/null || true
    rm -f "$brokerPortFile"
    wineserver -k 2>/dev/null || true
}
trap cleanup EXIT

started=$(date +%s)
"$root/windows/wine-run" cmd /c exit      # creates the prefix on first use
wineserver -w                              # that server lingers a few seconds; a second one
wineserver -p                              # that stays up between the tests' processes would fail
# Wine's helper processes (services and the like) start with the first program and outlive it:
# started here, they hold no test's output pipe open (a test's runner would wait for them).
"$root/windows/wine-run" cmd /c exit </dev/null >/dev/null 2>&1
# Not the desktop (explorer.exe /desktop): the first program that makes a window starts it, and
# it keeps that program's stderr, so CTest waits for that test until its time-out. Started here
# it holds none of ours, and the `wine` that starts it keeps it up for the run (one started by a
# window ends a second after the last program with a window). Its X windows say it is up:
# asking Wine would start a second one.
"$root/windows/wine-run" explorer.exe /desktop </dev/null >/dev/null 2>&1 &
for _ in $(seq 100); do xwininfo -root -children | grep -F '"explorer.exe"' >/dev/null && break; sleep 0.1; done
xwininfo -root -children | grep -F '"explorer.exe"' >/dev/null || { echo "Wine's desktop did not start" >&2; exit 1; }
echo "Wine ready in $(( $(date +%s) - started )) s (prefix $WINEPREFIX)"

: >"$brokerPortFile"
python3 "$root/tests/fixtures/server_broker.py" --port-file "$brokerPortFile" --wineprefix "$WINEPREFIX" &
brokerPid=$!
for _ in $(seq 100); do [ -s "$brokerPortFile" ] && break; sleep 0.1; done
[ -s "$brokerPortFile" ] || { echo "the test firmware server broker did not start" >&2; exit 1; }
export ZELMO_SERVER_BROKER_PORT=$(cat "$brokerPortFile")

cd "$build"
ctest "$@"
