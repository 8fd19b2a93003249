#!/usr/bin/env bash
# libpng, libjpeg-turbo and expat for the Windows build, cross-built with MinGW-w64 from Debian's
# own source packages (Debian's JUCE carries no copies of the first two; expat reads outside
# XML). Static libraries, installed into PREFIX (include/, lib/); each library finished there
# is kept and reused.
# Usage: build-image-libs.sh PREFIX
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(realpath -m "${1:?usage: build-image-libs.sh PREFIX}")
stamp="$prefix/.complete"               # libpng and libjpeg-turbo
expatStamp="$prefix/.expat-complete"
jobs=${JOBS:-$(nproc)}
sudo=$([ "$(id -u)" = 0 ] || echo sudo)

[ -f "$stamp" ] && [ -f "$expatStamp" ] && exit 0

# `apt-get source` needs deb-src entries: add them, in a file of our own, mirroring the
# machine's deb entries (same mirrors, suites, components and keys).
ensureSourceEntries()
{
    apt-cache showsrc libpng1.6 2>/dev/null | grep '^Package:' >/dev/null && return 0

    local sources=/etc/apt/sources.list.d/zelmo-deb-src.sources list=/etc/apt/sources.list.d/zelmo-deb-src.list
    local deb822 oneLine
    deb822=$(for f in /etc/apt/sources.list.d/*.sources; do
                 if [ -f "$f" ] && [ "$f" != "$sources" ]; then cat "$f"; echo; fi
             done | awk 'BEGIN { RS = ""; ORS = "\n\n" }
                         /(^|\n)Types:[^\n]*deb([ \n]|$)/ && !/(^|\n)Enabled: *no/ {
                             sub (/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub (/^\n/, ""); print }')
    oneLine=$(sed -n 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list 2>/dev/null || true)
    if [ -n "$deb822" ]; then printf '%s\n' "$deb822" | $sudo tee "$sources" >/dev/null; fi
    if [ -n "$oneLine" ]; then printf '%s\n' "$oneLine" | $sudo tee "$list" >/dev/null; fi
    echo "Added deb-src entries in /etc/apt/sources.list.d/zelmo-deb-src.*"
    $sudo apt-get update -qq
}

configureAndInstall()    # source folder, build folder, extra CMake options...
{
    local src=$1 build=$2
    shift 2
    cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/WindowsToolchain.cmake" \
          -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$build.log" 2>&1 \
        || { cat "$build.log"; return 1; }
    cmake --build "$build" -j"$jobs" >>"$build.log" 2>&1 && cmake --install "$build" >>"$build.log" 2>&1 \
        || { tail -50 "$build.log"; return 1; }
}

# The newest source first; a mirror that lacks it (a security pocket) falls back to older ones.
fetchSource()
{
    local version
    apt-get source -qq "$1" >>sources.log 2>&1 && return 0
    for version in $(apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -urV); do
        rm -rf "$1"-*/
        apt-get source -qq "$1=$version" >>sources.log 2>&1 && return 0
    done
    cat sources.log
    return 1
}

ensureSourceEntries
work="$prefix/src"
mingwRoot=/usr/x86_64-w64-mingw32

buildImageLibs()
{
    echo "Fetching Debian's libpng1.6 and libjpeg-turbo sources"
    fetchSource libpng1.6
    fetchSource libjpeg-turbo

    echo "Cross-building libjpeg-turbo"
    configureAndInstall "$(ls -d libjpeg-turbo-*/ | head -1)" "$work/jpeg-build" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
    # JUCE's loader includes jpeglib.h with JPEG_INTERNALS (which wants jpegint.h), inside a
    # namespace of its own after windows.h, where jmorecfg.h leaves `boolean` to rpcndr.h:
    # give the namespace its own typedef, the same type the library was built with.
    cp "$(ls -d libjpeg-turbo-*/ | head -1)jpegint.h" "$prefix/include/"
    cat >>"$prefix/include/jconfig.h" <<'EOH'

/* Added for JUCE's MinGW build: see windows/build-image-libs.sh */
typedef unsigned char boolean;
#ifndef HAVE_BOOLEAN
#define HAVE_BOOLEAN
#endif
EOH

    echo "Cross-building libpng"
    configureAndInstall "$(ls -d libpng1.6-*/ | head -1)" "$work/png-build" \
        -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_TOOLS=OFF \
        -DZLIB_LIBRARY="$mingwRoot/lib/libz.a" -DZLIB_INCLUDE_DIR="$mingwRoot/include"
}

buildExpat()
{
    echo "Fetching Debian's expat source"
    fetchSource expat

    # Debian's source is the upstream repository: the library is in its expat/ folder. Only
    # the library is built; a program linking it defines XML_STATIC. Without DTD support:
    # the program refuses every document type, and Debian's security patches test
    # `XML_DTD == 1`, which expat's CMake leaves defined empty.
    echo "Cross-building expat"
    configureAndInstall "$(ls -d expat-*/ | head -1)expat" "$work/expat-build" \
        -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF -DEXPAT_BUILD_TESTS=OFF \
        -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_DTD=OFF
}

buildOnce()    # stamp, build function
{
    [ -f "$1" ] && return 0
    rm -rf "$work"
    mkdir -p "$work"
    ( cd "$work"; "$2" )
    rm -rf "$work"
    touch "$1"
}

buildOnce "$stamp" buildImageLibs
buildOnce "$expatStamp" buildExpat

echo "libpng, libjpeg-turbo and expat installed in $prefix"
