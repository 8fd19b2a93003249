#!/bin/sh
# The VM's second stage, on the host's root (read-only) as process 1: loads the USB gadget, USB MIDI
# and sequencer modules, runs the device tests and powers off. Whatever happens, the host's runner
# reads the outcome from the results folder: "booted", then "modules loaded" or the reason they
# did not, then the tests' own lines.
export PATH=/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/tmp/home
mkdir -p "$HOME"

status="$zresults/vm-status"
uptime() { cut -d' ' -f1 /proc/uptime; }
echo "booted $(uname -r) at $(uptime) s" > "$status"

finish()
{
    sync
    /bin/busybox poweroff -f
}

# usb_f_midi is loaded by hand: the kernel's own loader would look for it in the initramfs.
# Two device controllers: one test plugs in two identical controllers at once.
for module in "dummy_hcd num=2" libcomposite usb_f_midi snd-usb-audio snd-seq snd-seq-midi; do
    if ! error=$(modprobe -d /run/zelmo-kernel $module 2>&1); then
        echo "module $module did not load: $error" >> "$status"
        finish
    fi
done

if ! error=$(mount -t configfs configfs /sys/kernel/config 2>&1); then
    echo "configfs did not mount: $error" >> "$status"
    finish
fi

echo "modules loaded at $(uptime) s" >> "$status"

if [ -n "$zshell" ]; then
    sh -i < /dev/console > /dev/console 2>&1
else
    sh "$zsource/tests/device/device-tests.sh" > "$zresults/tests.log" 2>&1
    echo "tests ended $? at $(uptime) s" >> "$status"
fi

finish
