#!/bin/sh
# Plugs the emulated controller in and out, as root inside the VM, through the gadget's configfs
# folder. The host side of the VM then sees a USB MIDI device whose product string names its
# ALSA port ("V-Larno" gives "V-Larno MIDI 1"); the device side is an ALSA card whose id is
# the gadget's name.
#   gadget.sh plug NAME PRODUCT [UDC_INDEX]   unplug if plugged, set the product string, plug in
#                                            (ctlN: device controller N unless UDC_INDEX says)
#   gadget.sh unplug NAME
set -eu

gadgets=/sys/kernel/config/usb_gadget
action=${1:?usage: gadget.sh plug|unplug NAME [PRODUCT] [UDC_INDEX]}
name=${2:?gadget name}
dir="$gadgets/$name"

unplug()
{
    if [ -d "$dir" ] && [ -n "$(cat "$dir/UDC")" ]; then
        echo "" > "$dir/UDC"
    fi
}

make()
{
    [ -d "$dir" ] && return 0

    mkdir "$dir"
    echo 0x1d03 > "$dir/idVendor"
    echo 0x0051 > "$dir/idProduct"
    echo 0x0100 > "$dir/bcdDevice"
    mkdir "$dir/strings/0x409"
    echo Orvex > "$dir/strings/0x409/manufacturer"
    echo "$name" > "$dir/strings/0x409/serialnumber"
    mkdir "$dir/configs/c.1"
    mkdir "$dir/functions/midi.usb0"
    # The device side's card id, so a program there can tell two gadgets apart.
    echo "$name" > "$dir/functions/midi.usb0/id"
    ln -s "$dir/functions/midi.usb0" "$dir/configs/c.1/"
}

case "$action" in
    plug)
        product=${3:?product string}
        # By default ctlN takes device controller N, so two gadgets can be plugged in side by side.
        index=${4:-$(echo "$name" | sed -n 's/^ctl\([0-9]\)$/\1/p')}
        index=${index:-0}
        udc=$(ls /sys/class/udc | sed -n "$((index + 1))p")
        [ -n "$udc" ] || { echo "gadget.sh: no USB device controller number $index" >&2; exit 1; }
        make
        unplug
        echo "$product" > "$dir/strings/0x409/product"
        echo "$udc" > "$dir/UDC"
        ;;
    unplug)
        unplug
        ;;
    *)
        echo "gadget.sh: unknown action $action" >&2
        exit 2
        ;;
esac
