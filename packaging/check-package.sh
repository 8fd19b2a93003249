#!/bin/sh
# Checks the .deb that `make package` made in the given build folder: lintian finds no
# errors, the package holds what a desktop needs, and its programs run from a scratch root.
set -eu
build=${1:?usage: check-package.sh BUILD_FOLDER}
deb=$(ls "$build"/*.deb | head -n 1)
version=$(sed -n 's/^ *constexpr const char\* number = "\(.*\)";/\1/p' "$build/generated/ZelmoVersion.h")
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

echo "== $deb (version $version)"
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\|Installed-Size\):/  \1:/p'

[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || { echo "package version is not $version"; exit 1; }
dpkg-deb --field "$deb" Depends | grep -q 'libc6' || { echo "no computed dependencies"; exit 1; }
dpkg-deb --field "$deb" Depends | grep -q 'libx11-6' || { echo "no libx11-6: the editor opens no window without it"; exit 1; }
dpkg-deb --field "$deb" Depends | grep -q 'libcurl4' || { echo "no libcurl4: the firmware server cannot be reached without it"; exit 1; }
dpkg-deb --field "$deb" Depends | grep -q 'libasound2' || { echo "no libasound2: no MIDI port can be opened without it"; exit 1; }

dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed 's|^\./|/|' | sort > "$root/contents"
for wanted in \
    /usr/bin/vlarno-zelmo /usr/bin/zelmo \
    /usr/share/applications/example.orvex_audio.vlarno_zelmo.desktop \
    /usr/share/metainfo/example.orvex_audio.vlarno_zelmo.metainfo.xml \
    /usr/share/icons/hicolor/48x48/apps/example.orvex_audio.vlarno_zelmo.png \
    /usr/share/icons/hicolor/256x256/apps/example.orvex_audio.vlarno_zelmo.png \
    /usr/share/icons/hicolor/scalable/apps/example.orvex_audio.vlarno_zelmo.svg \
    /usr/share/man/man1/zelmo.1.gz /usr/share/man/man1/vlarno-zelmo.1.gz \
    /usr/share/bash-completion/completions/zelmo \
    /usr/share/doc/vlarno-zelmo/copyright /usr/share/doc/vlarno-zelmo/changelog.gz
do
    grep -qx "$wanted" "$root/contents" || { echo "missing from the package: $wanted"; exit 1; }
done
if grep -q 'zelmo-demo\|/include/\|\.a$' "$root/contents"; then echo "the package holds build or demo files"; exit 1; fi

dpkg -x "$deb" "$root/fs"
for program in zelmo vlarno-zelmo; do
    printed=$(env -u DISPLAY "$root/fs/usr/bin/$program" --version)
    [ "$printed" = "$program $version" ] || { echo "installed $program --version printed '$printed'"; exit 1; }
    echo "  installed $program --version: $printed"
done
"$root/fs/usr/bin/zelmo" --simulate config --mode Live >/dev/null

if command -v lintian >/dev/null; then
    # Errors fail; warnings are listed (the README says which stay and why).
    lintian --tag-display-limit 0 --display-level '>=warning' "$deb" | tee "$root/lintian"
    if grep -q '^E:' "$root/lintian"; then echo "lintian found errors"; exit 1; fi
    echo "lintian: no errors"
else
    echo "SKIPPED: lintian is not installed (make deps installs it)"
    exit 77
fi
