#!/bin/bash
# The files a desktop and a package need, checked by the tools that read them.
# usage: check-dist-files.sh CHECK SOURCE_FOLDER BUILD_FOLDER
# Exit 77 (shown by CTest as skipped) when the tool is missing: make deps installs it.
set -eu
check=$1 source=$2 build=$3
id=example.orvex_audio.vlarno_zelmo
version=$(sed -n 's/^ *constexpr const char\* number = "\(.*\)";/\1/p' "$build/generated/ZelmoVersion.h")

need()
{
    command -v "$1" >/dev/null || { echo "SKIPPED: $1 is not installed (make deps installs it)"; exit 77; }
}

# Fails with the tool's output when it printed anything.
quiet()
{
    local output
    output=$("$@" 2>&1) || { echo "$output"; return 1; }
    [ -z "$output" ] || { echo "$* printed:"; echo "$output"; return 1; }
}

case $check in
desktop-entry)
    need desktop-file-validate
    quiet desktop-file-validate "$source/packaging/linux/$id.desktop"
    # The menu entry names the window JUCE makes: its class is the application name.
    grep -qx 'StartupWMClass=V-Larno Zelmo' "$source/packaging/linux/$id.desktop"
    grep -qx "Icon=$id" "$source/packaging/linux/$id.desktop"
    grep -qx 'Categories=Audio;Midi;AudioVideo;' "$source/packaging/linux/$id.desktop"
    ;;

metainfo)
    need appstreamcli
    file="$build/packaging/$id.metainfo.xml"
    appstreamcli validate --no-net --explain "$file"
    grep -q "<release version=\"$version\"" "$file"
    grep -q '<screenshot type="default">' "$file"
    grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$file"
    ;;

manual-pages)
    need man
    for page in zelmo vlarno-zelmo; do
        # As lintian renders them: any warning of groff's is a fault.
        warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$build/packaging/$page.1.gz" 2>&1 >/dev/null)
        [ -z "$warnings" ] || { echo "$page.1 renders with warnings:"; echo "$warnings"; exit 1; }
        LC_ALL=C.UTF-8 MANWIDTH=80 man -E UTF-8 -l "$build/packaging/$page.1.gz" 2>/dev/null | grep -q "V-Larno Zelmo $version"
    done
    ;;

bash-completion)
    [ -r /usr/share/bash-completion/bash_completion ] \
        || { echo "SKIPPED: bash-completion is not installed (make deps installs it)"; exit 77; }
    PATH="$build/cli:$PATH"
    source /usr/share/bash-completion/bash_completion
    source "$build/packaging/zelmo.bash-completion"

    completes()   # completes "LINE BEING TYPED" "EXPECTED WORD..."
    {
        local line=$1 expected=$2
        COMP_LINE=$line COMP_POINT=${#line}
        read -ra COMP_WORDS <<< "$line"
        [[ $line == *" " ]] && COMP_WORDS+=("")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMPREPLY=()
        _zelmo zelmo "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" || true
        local got="${COMPREPLY[*]}"
        [ "$got" = "$expected" ] || { echo "'$line' completed to '$got', not '$expected'"; return 1; }
    }

    completes "zelmo " "ports identify config send save backup restore history firmware flash upgrade monitor verify"
    completes "zelmo restore x --b" "--backup"
    completes "zelmo fi" "firmware"
    completes "zelmo firmware " "list check"
    completes "zelmo config --mode L" "Live Logic"
    completes "zelmo send --p" "--port"
    completes "zelmo firmware list --" "--product --server --json --help --simulate"
    completes "zelmo monitor --c" "--count"
    completes "zelmo --simulate monitor --port " 'V-Larno\ MIDI\ 1'
    completes "zelmo --simulate=pr" "--simulate=press="
    completes "zelmo --simulate send --port " 'V-Larno\ MIDI\ 1'
    completes "zelmo --simulate verify --port " 'V-Larno\ MIDI\ 1'
    completes "zelmo config --s" "--slave --syx --simulate"
    completes "zelmo --simulate=power-cycle,sil" "--simulate=power-cycle,silent-connect --simulate=power-cycle,silent-erase --simulate=power-cycle,silent-block= --simulate=power-cycle,silent-reset"
    ;;

install)
    # make install's rules, on the build at hand, into a scratch root.
    root=$(mktemp -d)
    trap 'rm -rf "$root"' EXIT
    DESTDIR="$root" cmake --install "$build" --prefix /opt/zelmo >/dev/null
    (cd "$root/opt/zelmo" && find . -type f | sort) > "$root/installed"
    expected=$(cat <<LIST
./bin/vlarno-zelmo
./bin/zelmo
./share/applications/$id.desktop
./share/bash-completion/completions/zelmo
./share/doc/vlarno-zelmo/changelog.gz
./share/doc/vlarno-zelmo/copyright
$(for size in 128 16 22 24 256 32 48 64; do echo "./share/icons/hicolor/${size}x${size}/apps/$id.png"; done)
./share/icons/hicolor/scalable/apps/$id.svg
./share/man/man1/vlarno-zelmo.1.gz
./share/man/man1/zelmo.1.gz
./share/metainfo/$id.metainfo.xml
LIST
)
    diff <(echo "$expected") "$root/installed"
    for program in zelmo vlarno-zelmo; do
        printed=$(env -u DISPLAY "$root/opt/zelmo/bin/$program" --version)
        [ "$printed" = "$program $version" ] || { echo "installed $program --version printed '$printed'"; exit 1; }
    done
    for size in 16 48 256; do
        [ "$(identify -format %wx%h "$root/opt/zelmo/share/icons/hicolor/${size}x${size}/apps/$id.png")" = "${size}x${size}" ]
    done
    ;;

*)
    echo "unknown check $check"; exit 2 ;;
esac
echo "$check: ok"
