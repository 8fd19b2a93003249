#!/usr/bin/env bash
# make test-device: builds the VM once (build-vm.sh), boots it with the host's root read-only and the
# source, build and results folders shared, and reports the device tests it ran by name, then
# "N passed, N failed". A VM that does not boot, or a module that does not load, fails the run
# with that reason. KVM when it starts here, else plain emulation (TCG): the run says which.
# The Windows cases (wine_*) run the cross-built programs of WINDOWS_BUILD_DIR under Wine, from a
# prefix prepared here once (wine-prefix.sh).
#   run-device-tests.sh BUILD_DIR [TEST_FILTER] [WINDOWS_BUILD_DIR]
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run-device-tests.sh BUILD_DIR [FILTER]}" && pwd)
filter=${2:-${DEVICE_TESTS:-}}
winBuild=${3:-${DEVICE_WINDOWS_BUILD:-$source/build-windows}}
vm="$build/device-vm"
results="$build/device-results"
# The whole run's limit; a VM that hangs is stopped then.
limit=${DEVICE_TIMEOUT:-900}

[ -d "$winBuild" ] || { echo "device tests: the Windows build $winBuild is missing (make windows)" >&2; exit 1; }
winBuild=$(cd "$winBuild" && pwd)

for path in "$source" "$build" "$winBuild"; do
    case "$path" in
        *[[:space:]]*) echo "device tests: a path with blanks cannot go on the kernel's command line: $path" >&2; exit 1 ;;
    esac
done

for program in "$build/cli/zelmo" "$build/sim/zelmo-device"; do
    [ -x "$program" ] || { echo "device tests: $program is missing (make build)" >&2; exit 1; }
done

for program in cli/zelmo.exe src/ui/app/vlarno-zelmo.exe tests/zelmo_device_ui_tests.exe; do
    [ -f "$winBuild/$program" ] || { echo "device tests: $winBuild/$program is missing (make windows-device)" >&2; exit 1; }
done

started=$(date +%s)
"$here/build-vm.sh" "$vm" || { echo "device tests: FAILED: the VM image could not be built" >&2; exit 1; }
"$here/wine-prefix.sh" "$build/device-wine" || { echo "device tests: FAILED: the Wine prefix could not be prepared" >&2; exit 1; }
built=$(date +%s)

rm -rf "$results"
mkdir -p "$results"

# Boots the VM once with the given accelerator; its console goes to console-ACCEL.log.
boot()
{
    # No SMAP under emulation: qemu's TCG faults the user-mode iretq that Wine returns from its
    # system calls with (a "supervisor read" of the user's stack), which killed every Wine process.
    local accel=$1 seconds=$2 probe=$3 cpu=${DEVICE_CPU:-max,smap=off}
    [ "$accel" = kvm ] && cpu=host

    timeout -k 5 "$seconds" qemu-system-x86_64 \
        -accel "$accel" -cpu "$cpu" -smp 2 -m 1536 \
        -nodefaults -no-user-config -display none -no-reboot \
        -serial "file:$results/console-$accel.log" \
        -kernel "$vm/vmlinuz" -initrd "$vm/initramfs.cpio.gz" \
        -append "console=ttyS0 quiet panic=-1 zkernel=$(cat "$vm/kernel-version") zsource=$source zbuild=$build zwinbuild=$winBuild zresults=$results zfilter=$filter zprobe=$probe" \
        -fsdev local,id=hostroot,path=/,security_model=none,readonly=on,multidevs=remap \
        -device virtio-9p-pci,fsdev=hostroot,mount_tag=hostroot \
        -fsdev local,id=kernel,path="$vm/kernel",security_model=none,readonly=on \
        -device virtio-9p-pci,fsdev=kernel,mount_tag=kernel \
        -fsdev local,id=source,path="$source",security_model=none,readonly=on \
        -device virtio-9p-pci,fsdev=source,mount_tag=source \
        -fsdev local,id=build,path="$build",security_model=none,readonly=on \
        -device virtio-9p-pci,fsdev=build,mount_tag=build \
        -fsdev local,id=winbuild,path="$winBuild",security_model=none,readonly=on \
        -device virtio-9p-pci,fsdev=winbuild,mount_tag=winbuild \
        -fsdev local,id=results,path="$results",security_model=none \
        -device virtio-9p-pci,fsdev=results,mount_tag=results \
        2> "$results/qemu-$accel.log"
}

accel=tcg

# /dev/kvm can open and still run nothing (no vmx/svm for the guest): a probe boot that only
# prints a line decides, with a limit well above its few seconds. A processor that shows neither
# flag cannot run one: no probe then (it waited its whole 12 s here on every run).
if [ -n "${DEVICE_NO_KVM:-}" ] || ! [ -r /dev/kvm ] || ! [ -w /dev/kvm ]; then
    echo "device tests: KVM not tried (/dev/kvm not usable or DEVICE_NO_KVM set); plain emulation (TCG)" >&2
elif ! grep -qwE 'vmx|svm' /proc/cpuinfo; then
    echo "device tests: KVM not tried (the processor shows no vmx or svm flag); plain emulation (TCG)" >&2
else
    boot kvm 12 1
    if grep -q ZELMO-VM-PROBE "$results/console-kvm.log" 2> /dev/null; then
        accel=kvm
    else
        echo "device tests: KVM did not run the probe VM within 12 s here; plain emulation (TCG)" >&2
    fi
fi

boot "$accel" "$limit" 0
ended=$(date +%s)

console="$results/console-$accel.log"
echo "device tests: VM with $accel, image $((built - started)) s, VM run $((ended - built)) s"

if ! grep -q '^booted' "$results/vm-status" 2> /dev/null; then
    echo "device tests: FAILED: the VM did not boot. qemu said:" >&2
    cat "$results/qemu-$accel.log" >&2
    echo "--- console (last lines):" >&2
    tail -n 30 "$console" >&2
    exit 1
fi

if grep -q 'did not load' "$results/vm-status"; then
    echo "device tests: FAILED: $(grep 'did not load' "$results/vm-status")" >&2
    exit 1
fi

if ! grep -q '^tests ended' "$results/vm-status"; then
    echo "device tests: FAILED: the tests did not finish inside the VM (time limit ${limit} s?). Their log:" >&2
    cat "$results/tests.log" >&2
    tail -n 30 "$console" >&2
    exit 1
fi

sed 's/^/device tests: VM /' "$results/vm-status"

# The tests' own lines: "PASS name", "FAIL name: why", "FIGURE text"; everything else is detail.
cat "$results/tests.log"
passed=$(grep -c '^PASS ' "$results/tests.log")
failed=$(grep -c '^FAIL ' "$results/tests.log")
echo
echo "device tests: $passed passed, $failed failed"

[ $((passed + failed)) -gt 0 ] || { echo "device tests: FAILED: no test ran" >&2; exit 1; }
[ "$failed" -eq 0 ]
