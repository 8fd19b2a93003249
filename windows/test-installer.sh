#!/usr/bin/env bash
# The installer round trip under Wine: a silent install, the installed zelmo.exe answering
# --version and config (the same bytes as the built one), then a silent uninstall that leaves
# neither files, nor shortcut, nor the Apps & features entry. Runs in the test run's prefix.
# Usage: test-installer.sh INSTALLER BUILT_ZELMO_EXE VERSION      (exit 77: no installer built)
set -euo pipefail

installer=$1 built=$2 version=$3
run=$(dirname "$0")/wine-run
[ -f "$installer" ] || { echo "skipped: no installer (make windows-installer)"; exit 77; }
: "${WINEPREFIX:?run through windows/run-tests.sh}"

fail() { echo "FAILED: $*" >&2; exit 1; }
folder="$WINEPREFIX/drive_c/Program Files/Orvex/V-Larno Zelmo"
shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/V-Larno Zelmo.lnk"
key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VLarnoZelmo'

"$run" "$installer" /S || fail "the silent install exited with $?"
for f in vlarno-zelmo.exe zelmo.exe Uninstall.exe; do
    [ -f "$folder/$f" ] || fail "not installed: $f"
done
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
"$run" reg query "$key" /v DisplayVersion | grep -q "$version" || fail "no uninstall entry for $version"

out=$("$run" "$folder/zelmo.exe" --version) || fail "zelmo.exe --version exited with $?"
echo "zelmo.exe --version: $out"
grep -q "$version" <<<"$out" || fail "--version does not name $version"

installed=$("$run" "$folder/zelmo.exe" config) || fail "zelmo.exe config exited with $?"
expected=$("$run" "$built" config)
[ "$installed" = "$expected" ] || fail "installed zelmo.exe config differs from the built one"
echo "zelmo.exe config: ${installed:0:60}..."

# The uninstaller copies itself away and returns at once: wait for its last step, the removal of
# the uninstall entry (the folder goes before it, so a gone folder is no sign of the end).
"$run" "$folder/Uninstall.exe" /S || fail "the silent uninstall exited with $?"
for _ in $(seq 120); do "$run" reg query "$key" >/dev/null 2>&1 || break; sleep 0.5; done
! "$run" reg query "$key" >/dev/null 2>&1 || fail "the uninstall entry is still there"
[ ! -e "$folder" ] || fail "left behind: $(ls -A "$folder")"
[ ! -e "$shortcut" ] || fail "the shortcut is still there"
echo "installed, ran and uninstalled silently"
