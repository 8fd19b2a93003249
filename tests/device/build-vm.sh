#!/usr/bin/env bash
# Builds, once, the virtual machine the device tests run in: Debian's own kernel (unpacked with
# dpkg -x from linux-image-amd64, never installed), its modules prepared for modprobe, and a small
# busybox initramfs that mounts the host's root over 9p. Everything lands in OUT (the build folder's
# device-vm/); a later run reuses it. Prints nothing but progress on stderr.
#   build-vm.sh OUT
set -euo pipefail

out=${1:?usage: build-vm.sh OUT}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The image depends on this script and the init it packs: a change to either rebuilds it.
stamp=$(cat "$here/build-vm.sh" "$here/vm-init" | sha256sum | cut -c1-16)

if [ -f "$out/ready" ] && [ "$(cat "$out/ready")" = "$stamp" ]; then
    exit 0
fi

rm -f "$out/ready"

# busybox-static's busybox: the initramfs has no libraries.
busybox=/bin/busybox

for tool in qemu-system-x86_64 "$busybox" depmod; do
    command -v "$tool" > /dev/null || { echo "build-vm: $tool is missing (make deps installs it)" >&2; exit 1; }
done

# Debian's current kernel package, as linux-image-amd64 names it.
kernelPackage=$(apt-cache depends linux-image-amd64 2> /dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -1)

if [ -z "$kernelPackage" ]; then
    echo "build-vm: no package list for linux-image-amd64 yet: apt-get update" >&2
    apt-get update -qq
    kernelPackage=$(apt-cache depends linux-image-amd64 | sed -n 's/^ *Depends: \(linux-image-[0-9].*\)$/\1/p' | head -1)
fi

[ -n "$kernelPackage" ] || { echo "build-vm: apt cannot name Debian's kernel package (linux-image-amd64)" >&2; exit 1; }

mkdir -p "$out/deb"

if ! ls "$out/deb/${kernelPackage}"_*.deb > /dev/null 2>&1; then
    echo "build-vm: downloading $kernelPackage" >&2
    ( cd "$out/deb" && { apt-get download -o APT::Sandbox::User=root "$kernelPackage" \
                         || { apt-get update -qq && apt-get download -o APT::Sandbox::User=root "$kernelPackage"; }; } )
fi

deb=$(ls "$out/deb/${kernelPackage}"_*.deb | head -1)
rm -rf "$out/kernel" "$out/initramfs"
dpkg -x "$deb" "$out/kernel"

version=$(ls "$out/kernel/lib/modules" | head -1)
modules="$out/kernel/lib/modules/$version"
depmod -b "$out/kernel" "$version"
cp "$out/kernel/boot/vmlinuz-$version" "$out/vmlinuz"
echo "$version" > "$out/kernel-version"

# The initramfs: busybox, the modules that reach the 9p root (in load order), and the init.
root="$out/initramfs"
mkdir -p "$root"/{bin,dev,proc,sys,newroot,modules}
cp "$busybox" "$root/bin/busybox"
ln -s busybox "$root/bin/sh"

for module in virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci \
              9pnet 9pnet_virtio netfs fscache 9p; do
    path=$(find "$modules/kernel" -name "$module.ko" | head -1)

    if [ -n "$path" ]; then
        cp "$path" "$root/modules/"
        echo "$module" >> "$root/modules/order"
    elif ! grep -q "/$module.ko" "$modules/modules.builtin"; then
        echo "build-vm: module $module is neither in $deb nor built in" >&2
        exit 1
    fi
done

install -m 755 "$here/vm-init" "$root/init"
( cd "$root" && find . | "$busybox" cpio -o -H newc 2> /dev/null | gzip -1 ) > "$out/initramfs.cpio.gz"

echo "$stamp" > "$out/ready"
echo "build-vm: kernel $version ready in $out" >&2
