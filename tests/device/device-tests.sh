#!/bin/sh
# The device tests, run inside the VM by vm-stage2.sh: the product as built (build/cli/zelmo, through
# the real JuceMidiService, ALSA, the USB MIDI class driver and the emulated USB link) against
# zelmo-device on the gadget's device side. One line per test: "PASS name" or "FAIL name: why";
# "FIGURE ..." lines are the benchmark's. zfilter (an extended regular expression) picks tests.
set -u

zelmo="$zbuild/cli/zelmo"
device="$zbuild/sim/zelmo-device"
gadget="$zsource/tests/device/gadget.sh"
# Kept in the results folder, for a look after a failure.
work="$zresults/work"
port="V-Larno MIDI 1"
upgradePort="Orvex firmware upgrade MIDI 1"
tab=$(printf '\t')
mkdir -p "$work"
cd "$work" || exit 1

now_ms() { echo $(($(date +%s%N) / 1000000)); }

selected() { [ -z "${zfilter:-}" ] || echo "$1" | grep -Eq -- "$zfilter"; }

failures=""
pass() { echo "PASS $1"; }
fail() { echo "FAIL $1: $2"; failures="$failures $1"; }

# Waits up to $2 seconds for a line matching $3 in file $1.
wait_for_line()
{
    _deadline=$(($(date +%s) + $2))

    while [ "$(date +%s)" -le "$_deadline" ]; do
        grep -Eq -- "$3" "$1" 2> /dev/null && return 0
        sleep 0.05
    done

    return 1
}

count_lines() { [ -f "$1" ] && wc -l < "$1" || echo 0; }

wait_for_count()   # file lines seconds
{
    _deadline=$(($(date +%s) + $3))

    while [ "$(count_lines "$1")" -lt "$2" ] && [ "$(date +%s)" -le "$_deadline" ]; do
        sleep 0.05
    done
}

# zelmo-device on gadget ctl0, results in $work/NAME/; waits until it plays the controller.
devicePid=""
start_device()   # name [fault]
{
    stop_device
    deviceDir="$work/$1"
    rm -rf "$deviceDir"
    mkdir -p "$deviceDir"
    if [ -n "${2:-}" ]; then
        "$device" --results "$deviceDir" --gadget-script "$gadget" --gadget ctl0 --fault "$2" 2> "$deviceDir/stderr" &
    else
        "$device" --results "$deviceDir" --gadget-script "$gadget" --gadget ctl0 2> "$deviceDir/stderr" &
    fi
    devicePid=$!
    wait_for_line "$deviceDir/events.log" 30 '^normal mode' \
        || { echo "zelmo-device did not come up: $(cat "$deviceDir/stderr")"; return 1; }
    # The host side's port shows once USB enumeration and the class driver are done.
    wait_for_port "$port" 30
}

stop_device()
{
    if [ -n "$devicePid" ]; then
        kill "$devicePid" 2> /dev/null
        wait "$devicePid" 2> /dev/null
        devicePid=""
    fi
}

wait_for_port()   # name seconds
{
    _deadline=$(($(date +%s) + $2))

    while [ "$(date +%s)" -le "$_deadline" ]; do
        # aconnect pads port names with blanks.
        aconnect -l 2> /dev/null | grep -q "'$1 *'" && return 0
        sleep 0.1
    done

    echo "port \"$1\" did not show within $2 s"
    return 1
}

# Waits up to N seconds for a check to pass while a process runs; stops the process when not.
wait_while_running()   # pid seconds check...
{
    _pid=$1
    _deadline=$(($(date +%s) + $2))
    shift 2
    until "$@"; do
        if [ "$(date +%s)" -gt "$_deadline" ] || ! kill -0 "$_pid" 2> /dev/null; then
            kill "$_pid" 2> /dev/null
            return 1
        fi
        sleep 0.2
    done
}

# A program's input is open once its client (ALSA's for zelmo, Wine's for zelmo.exe) has
# subscribed to the controller's port.
input_subscribed() { aconnect -l | sed -n "/'$port/,/^client/p" | grep -q 'Connecting To'; }

# An amidi reader is ready once it holds a rawmidi device open.
rawmidi_open() { ls -l "/proc/$1/fd" 2> /dev/null | grep -q '/dev/snd/midiC'; }

# A firmware file the V-Larno's file-name rule accepts, of the given size.
make_image()   # name size
{
    head -c "$2" /dev/urandom > "$work/$1"
}

# The image as the bootloader keeps it: whole blocks, the last one padded as the program pads it.
padded_sha256()   # file
{
    _size=$(wc -c < "$1")
    _pad=$(( (512 - _size % 512) % 512 ))
    { cat "$1"; [ "$_pad" -gt 0 ] && head -c "$_pad" /dev/zero | tr '\0' '\377'; } | sha256sum | cut -d' ' -f1
}

# Runs a program (zelmo, or zelmo.exe under Wine) with its stderr lines time-stamped (ms) into
# timed.out: the phases' times. Sets code, timedStart, ended.
run_timed_with()   # program arguments...
{
    _program=$1
    shift
    timedStart=$(now_ms)
    { "$_program" "$@" 2>&1 > timed.stdout; echo "exit $?"; } \
        | while IFS= read -r line; do echo "$(now_ms) $line"; done > timed.out
    ended=$(now_ms)
    code=$(sed -n 's/^[0-9]* exit //p' timed.out)
}

run_timed() { run_timed_with "$zelmo" "$@"; }

phase_ms() { sed -n "s/^\([0-9]*\) $1\$/\1/p" timed.out | head -n 1; }

#------------------------------------------------------------------------------
test_ports_and_identify()
{
    name=ports_and_identify
    start_device "$name" || { fail "$name" "device did not come up"; return; }
    "$zelmo" ports > ports.out 2> ports.err
    for direction in out in; do
        grep -q "^$direction$tab$port${tab}81${tab}V-Larno$tab[0-9]*-[0-9]*\$" ports.out \
            || { fail "$name" "zelmo ports has no '$direction $port 81 V-Larno' line: $(cat ports.out ports.err)"; return; }
    done
    "$zelmo" identify "$port" "$upgradePort" > identify.out
    [ "$(sed -n 1p identify.out)" = "81${tab}V-Larno" ] \
        || { fail "$name" "identify '$port' gave '$(sed -n 1p identify.out)'"; return; }
    pass "$name"
}

# Each case: the options of zelmo config/send. Every mode, and Toggle and Slave.
sendCases="--mode=GTR
--mode=Live
--mode=Logic
--mode=Samplitude
--mode=Note
--mode=CC
--mode=Program
--mode=Live --toggle
--mode=Program --slave
--mode=Logic --toggle --slave
--toggle --slave --mode=Note"

# Sends each case (one line of options each) with a program (zelmo, or zelmo.exe under Wine) to a
# port: one line per case, "CASE [options] N ms" or "FAILCASE [options] why". The bytes the device
# side logs must equal `zelmo config`'s for the same options, exactly one message per send.
run_send_cases()   # device-log port program cases
{
    _log=$1
    _port=$2
    _program=$3
    _cases=$4
    while IFS= read -r case <&3; do
        # shellcheck disable=SC2086
        args=$(echo $case | sed 's/--mode=/--mode /g')
        # shellcheck disable=SC2086
        expected=$("$zelmo" config $args)
        before=$(count_lines "$_log")
        start=$(now_ms)
        # shellcheck disable=SC2086
        "$_program" send --port "$_port" $args > send.out 2> send.err && [ "$(cat send.out)" = "Done!" ] \
            || { echo "FAILCASE [$case] send failed: $(cat send.out send.err)"; continue; }
        took=$(($(now_ms) - start))
        # Sent is sent: once send has returned, the message is on its way whatever happens to
        # the sender. The device side reads it within moments, or never.
        wait_for_count "$_log" $((before + 1)) 3
        sleep 0.2
        after=$(count_lines "$_log")
        got=$(tail -n 1 "$_log")
        if [ "$after" -ne $((before + 1)) ]; then
            echo "FAILCASE [$case] the device got $((after - before)) messages, not 1"
        elif [ "$got" != "$expected" ]; then
            echo "FAILCASE [$case] device got: $got; zelmo config: $expected"
        else
            echo "CASE [$case] ${took} ms"
        fi
    done 3<<CASES
$_cases
CASES
}

# What one send costs: the whole send process, start to exit, at this VM's speed.
send_figure()   # what cases-file
{
    sed -n 's/^CASE .* \([0-9]*\) ms$/\1/p' "$2" | sort -n | awk -v what="$1" '{ a[NR] = $1 } END { printf "FIGURE one %s (process start to exit, message delivered): median %d ms, min %d ms, max %d ms over %d sends\n", what, a[int((NR + 1) / 2)], a[1], a[NR], NR }'
}

# The test of run_send_cases: passed when every case is, then the figure of one send.
check_send_cases()   # name port program cases what
{
    run_send_cases "$deviceDir/configs.log" "$2" "$3" "$4" > send-cases.out
    sed 's/^/  /' send-cases.out
    if grep -q '^FAILCASE' send-cases.out; then
        fail "$1" "$(grep -c '^FAILCASE' send-cases.out) of $(echo "$4" | wc -l) cases"
    else
        pass "$1"
        send_figure "$5" send-cases.out
    fi
}

test_send_every_mode()
{
    name=send_every_mode
    start_device "$name" || { fail "$name" "device did not come up"; return; }
    check_send_cases "$name" "$port" "$zelmo" "$sendCases" "zelmo send"
}

test_send_after_unplug_and_replug()
{
    name=send_after_unplug_and_replug
    start_device "$name" || { fail "$name" "device did not come up"; return; }
    stop_device   # unplugs the gadget
    sleep 0.5
    start=$(now_ms)
    "$zelmo" send --port "$port" > send.out 2> send.err
    code=$?
    took=$(($(now_ms) - start))
    # The command line names the port it could not find (the editor's text: editor_window).
    [ $code -eq 1 ] && tail -n 1 send.err | grep -q "$port" \
        || { fail "$name" "send after unplug: exit $code, '$(cat send.err)'"; return; }
    echo "  send after unplug failed in $took ms: $(tail -n 1 send.err)"
    "$zelmo" ports > ports.out 2>&1
    grep -q "$port" ports.out && { fail "$name" "the unplugged port is still listed"; return; }
    # Plugged in again: listed again, and a send arrives.
    start_device "$name-again" || { fail "$name" "device did not come back"; return; }
    "$zelmo" ports > ports.out 2>&1
    [ "$(grep -c "^[a-z]*$tab$port$tab" ports.out)" -eq 2 ] || { fail "$name" "after re-plug: $(cat ports.out)"; return; }
    expected=$("$zelmo" config --mode CC --slave)
    "$zelmo" send --port "$port" --mode CC --slave > /dev/null 2> send.err || { fail "$name" "send after re-plug: $(cat send.err)"; return; }
    wait_for_count "$deviceDir/configs.log" 1 3
    [ "$(tail -n 1 "$deviceDir/configs.log" 2> /dev/null)" = "$expected" ] || { fail "$name" "after re-plug the device got '$(cat "$deviceDir/configs.log" 2> /dev/null)'"; return; }
    pass "$name"
}

# zelmo upgrade across the real re-plug; the device side's SHA-256 against the file's.
run_upgrade()   # name image-size
{
    name=$1
    start_device "$name" || { fail "$name" "device did not come up"; return 1; }
    image="$work/$name/v_larno_v9.99.bin"
    make_image "$name/v_larno_v9.99.bin" "$2"
    run_timed upgrade "$image" --port "$port"
    upgradeMs=$((ended - timedStart))
    if [ "$code" != 0 ]; then
        # What the sequencer made of it: its clients' pools and FIFOs.
        cat /proc/asound/seq/clients > "$work/$name/seq-clients.txt" 2>&1
        fail "$name" "zelmo upgrade exit $code: $(tail -n 3 timed.out | cut -d' ' -f2- | tr '\n' ' ')"
        return 1
    fi
    wait_for_line "$deviceDir/events.log" 10 '^image ' || { fail "$name" "the device side wrote no image"; return 1; }
    got=$(cat "$deviceDir/image.sha256")
    want=$(padded_sha256 "$image")
    [ "$got" = "$want" ] || { fail "$name" "device side sha256 $got, file (padded to whole blocks) $want"; return 1; }
    # Back as the controller after its reset.
    wait_for_line "$deviceDir/events.log" 20 '^normal mode' && \
        [ "$(grep -c '^normal mode' "$deviceDir/events.log")" -ge 2 ] || { fail "$name" "did not come back in normal mode"; return 1; }
    wait_for_port "$port" 30 > /dev/null || { fail "$name" "'$port' did not come back after the reset"; return 1; }
    return 0
}

test_upgrade()
{
    # Whole blocks: the device side's image is the file itself.
    run_upgrade upgrade 4096 || return
    [ "$(sha256sum < "$image" | cut -d' ' -f1)" = "$(cat "$deviceDir/image.sha256")" ] \
        || { fail upgrade "the file's own sha256 differs"; return; }
    pass upgrade
}

# A second unit left in its bootloader, under the same port name and plugged in first: zelmo
# upgrade flashes only the port that appeared after its Erase, and the stray is sent nothing.
test_stray_bootloader()
{
    stop_device
    sh "$gadget" plug ctl1 "Orvex firmware upgrade" 1 && wait_for_port "$upgradePort" 30 > /dev/null \
        || { fail stray_bootloader "the stray gadget did not plug in"; return; }
    amidi -p hw:ctl1,0 -d > stray.hex 2> /dev/null &
    _stray=$!
    if run_upgrade stray_bootloader 1024; then
        kill "$_stray"
        wait "$_stray" 2> /dev/null
        if [ -s stray.hex ]; then
            fail stray_bootloader "the stray unit was sent: $(head -c 120 stray.hex)"
        else
            pass stray_bootloader
        fi
    else
        kill "$_stray"
        wait "$_stray" 2> /dev/null
    fi
    stop_device
    sh "$gadget" unplug ctl1
}

test_upgrade_62k_figures()
{
    # The largest image there is (62 KiB less one byte): 124 blocks, 65,777 MIDI messages.
    run_upgrade upgrade_62k 63487 || return
    pass upgrade_62k
    blocks=124
    messages=$((1 + 17 + 1 + 17 + blocks * 530 + 1 + 17))
    # The floor of the protocol on a full-speed USB MIDI link: 4-byte event packets, 64 bytes
    # per 1-ms frame out, and one frame each way per acknowledged block and command.
    floor=$(( (messages * 4 + 63) / 64 + (blocks + 3) * 2 ))
    flashMs=$(($(phase_ms 'Resetting...') - $(phase_ms 'Connecting...')))
    echo "FIGURE 62 KiB image (63487 bytes, $blocks blocks, $messages MIDI messages): flashed over the emulated USB in $flashMs ms (Connecting... to Resetting...); the whole zelmo upgrade with its re-plug $upgradeMs ms; protocol floor at full-speed USB timing about $floor ms"
}

# The cable pulled mid-flash: the CLI fails with its text within its time-out after the pull (6 s
# for erase, 12 s for a block; its 33-ms slices run long on a loaded emulated machine, hence 6 s
# more) and exits; the unit comes back in upgrade mode, and a later Connect on it says so.
faultCases="pull-at-erase|12|Could not erase existing firmware
pull-at-block=8|18|Could not write new firmware
pull-at-block=15|18|Could not write new firmware"

test_cable_pulled_while_flashing()
{
    name=cable_pulled_while_flashing
    failed=""
    while IFS='|' read -r fault limit text <&3; do
        start_device "pulled-$fault" "$fault" || { echo "FAILCASE [$fault] device did not come up"; continue; }
        image="$deviceDir/v_larno_v9.99.bin"
        # 16 blocks: block 8 is half way, block 15 the last before the reset.
        make_image "pulled-$fault/v_larno_v9.99.bin" 8192
        run_timed upgrade "$image" --port "$port"
        last=$(grep -v ' exit ' timed.out | tail -n 1 | cut -d' ' -f2-)
        pulled=$(sed -n 's/^unplugged at //p' "$deviceDir/events.log")
        took=$((ended - ${pulled:-0}))
        if [ "$code" != 1 ] || [ "$last" != "zelmo: $upgradePort: $text" ]; then
            echo "FAILCASE [$fault] exit $code, last line '$last', not '$text'"
        elif [ -z "$pulled" ] || [ "$took" -gt $((limit * 1000)) ]; then
            echo "FAILCASE [$fault] exited $took ms after the cable was pulled, more than $limit s"
        elif ! wait_for_line "$deviceDir/events.log" 20 '^unplugged' \
             || ! wait_for_port "$upgradePort" 30 > /dev/null; then
            echo "FAILCASE [$fault] the unit did not come back in upgrade mode"
        else
            run_timed upgrade "$image" --port "$upgradePort"
            if [ "$code" != 1 ] || ! grep -q "already in firmware upgrade mode" timed.out; then
                echo "FAILCASE [$fault] Connect on the unit back in upgrade mode: exit $code, $(tail -n 2 timed.out)"
            else
                echo "CASE [$fault] '$text', exited $took ms after the pull; then 'already in firmware upgrade mode'"
            fi
        fi
    done > fault-cases.out 3<<CASES
$faultCases
CASES
    sed 's/^/  /' fault-cases.out
    if grep -q '^FAILCASE' fault-cases.out; then
        fail "$name" "$(grep -c '^FAILCASE' fault-cases.out) of 3 cases"
    else
        pass "$name"
    fi
}

test_silent_device()
{
    name=silent_device
    start_device "$name" silent || { fail "$name" "device did not come up"; return; }
    make_image "$name/v_larno_v9.99.bin" 1024
    run_timed upgrade "$deviceDir/v_larno_v9.99.bin" --port "$port"
    last=$(grep -v ' exit ' timed.out | tail -n 1 | cut -d' ' -f2-)
    took=$((ended - $(phase_ms 'Connecting...')))
    [ "$code" = 1 ] && [ "$last" = "zelmo: $upgradePort: Could not connect to hardware" ] \
        || { fail "$name" "exit $code, last line '$last'"; return; }
    # The connect wait is 6 s; slices run long on a loaded emulated machine.
    [ "$took" -le 12000 ] || { fail "$name" "gave up $took ms after Connecting..., more than 12 s"; return; }
    echo "  'Could not connect to hardware' $took ms after Connecting..."
    pass "$name"
}

# Block 3's acknowledgement sent twice, the copy as block 4 starts: the run must fail and
# never count the copy for block 4 (the unit itself took every block).
test_duplicate_ack()
{
    name=duplicate_ack
    start_device "$name" duplicate-ack=3 || { fail "$name" "device did not come up"; return; }
    make_image "$name/v_larno_v9.99.bin" 4096
    run_timed upgrade "$deviceDir/v_larno_v9.99.bin" --port "$port"
    last=$(grep -v ' exit ' timed.out | tail -n 1 | cut -d' ' -f2-)
    [ "$code" = 1 ] && [ "$last" = "zelmo: $upgradePort: Could not write new firmware" ] \
        || { fail "$name" "exit $code, last line '$last'"; return; }
    grep -q '^image ' "$deviceDir/events.log" && { fail "$name" "the unit was reset as if the image were whole"; return; }
    pass "$name"
}

# Two identical controllers: both listed under the same name, each with its identifier and its
# serial number; a send by that name goes to the first of them in the system's order, the one
# plugged in first, and a send by identifier to that unit only.
test_two_identical_controllers()
{
    name=two_identical_controllers
    stop_device
    sh "$gadget" plug ctl0 V-Larno 0 && wait_for_port "$port" 30 > /dev/null \
        && sh "$gadget" plug ctl1 V-Larno 1 || { fail "$name" "the gadgets did not plug in"; return; }
    _deadline=$(($(date +%s) + 30))
    while [ "$(aconnect -l | grep -c "'$port *'")" -lt 2 ] && [ "$(date +%s)" -le "$_deadline" ]; do sleep 0.1; done
    "$zelmo" ports > ports.out 2>&1
    outs=$(grep -c "^out$tab$port$tab" ports.out)
    ins=$(grep -c "^in$tab$port$tab" ports.out)
    if [ "$outs" -ne 2 ] || [ "$ins" -ne 2 ]; then
        fail "$name" "listed $outs outputs and $ins inputs named '$port': $(cat ports.out)"
    else
        # Each unit's identifier, told apart by its serial number (the gadget's name).
        id0=$(awk -F "$tab" '$1 == "out" && $6 ~ /serial ctl0$/ { print $5 }' ports.out)
        id1=$(awk -F "$tab" '$1 == "out" && $6 ~ /serial ctl1$/ { print $5 }' ports.out)
        amidi -p hw:ctl0,0 -d -t 4 > first.hex 2> /dev/null &
        first=$!
        amidi -p hw:ctl1,0 -d -t 4 > second.hex 2> /dev/null &
        second=$!
        wait_while_running "$first" 10 rawmidi_open "$first"
        wait_while_running "$second" 10 rawmidi_open "$second"
        byName=$("$zelmo" config --mode Samplitude --toggle)
        to0=$("$zelmo" config --mode Note)
        to1=$("$zelmo" config --mode CC)
        "$zelmo" send --port "$port" --mode Samplitude --toggle > /dev/null 2> send.err
        "$zelmo" send --port "$id1" --mode CC > /dev/null 2>> send.err
        "$zelmo" send --port "$id0" --mode Note > /dev/null 2>> send.err
        wait "$first" "$second"
        # amidi prints the bytes as hex, with or without blanks between them.
        got=$(tr -d ' \n' < first.hex)
        other=$(tr -d ' \n' < second.hex)
        if [ -z "$id0" ] || [ -z "$id1" ] || [ "$id0" = "$id1" ]; then
            fail "$name" "no identifier per unit ('$id0', '$id1') in: $(cat ports.out)"
        elif [ "$got" != "$(echo "$byName$to0" | tr -d ' ')" ] || [ "$other" != "$(echo "$to1" | tr -d ' ')" ]; then
            fail "$name" "first gadget got '$got', second '$other'; expected the name's and $id0's send on the first, $id1's on the second: $(cat send.err)"
        else
            echo "  both listed as '$port' ($id0, $id1); by name the send went to the one plugged in first, by identifier to that unit only"
            pass "$name"
        fi
    fi
    sh "$gadget" unplug ctl1
    sh "$gadget" unplug ctl0
}

# The editor's window under Xvfb, driven through its real buttons and chooser (DeviceWindowTests.cpp).
test_editor_window()
{
    name=editor_window
    start_device "$name" || { fail "$name" "device did not come up"; return; }
    run_window_test "$name" 'DeviceWindowTest.ConnectLists*' \
        ZELMO_EXPECTED_CONFIG="$("$zelmo" config --mode Live --toggle)"
}

test_wizard_window_upgrade()
{
    name=wizard_window_upgrade
    start_device "$name" || { fail "$name" "device did not come up"; return; }
    make_image "$name/v_larno_v9.98.bin" 4096
    run_window_test "$name" 'DeviceWindowTest.TheWizardUpgrades*' ZELMO_IMAGE_FILE="$deviceDir/v_larno_v9.98.bin"
}

# The controller's own messages through the real stack: zelmo monitor, as a script reads it,
# names the button of each foot switch pressed on the device side, in the order pressed.
test_monitor_foot_switches()
{
    name=monitor_foot_switches
    start_device "$name" || { fail "$name" "device did not come up"; return; }
    "$zelmo" send --port "$port" --mode CC > /dev/null 2> send.err \
        || { fail "$name" "zelmo send: $(cat send.err)"; return; }
    "$zelmo" monitor --port "$port" --mode CC --count 4 --seconds 30 --json > monitor.out 2> monitor.err &
    _monitor=$!
    wait_while_running $_monitor 30 input_subscribed \
        || { fail "$name" "zelmo monitor did not open its input: $(cat monitor.err)"; return; }
    echo "3 5" > "$deviceDir/press.part" && mv "$deviceDir/press.part" "$deviceDir/press"
    wait $_monitor || { fail "$name" "zelmo monitor: exit $?: $(cat monitor.err)"; return; }
    _buttons=$(grep -o '"button":[0-9null]*' monitor.out | cut -d: -f2 | tr '\n' ' ')
    [ "$_buttons" = "3 3 5 5 " ] || { fail "$name" "buttons '$_buttons' in: $(cat monitor.out)"; return; }
    grep -q '"type":"cc"' monitor.out || { fail "$name" "not CC: $(cat monitor.out)"; return; }
    pass "$name"
}

# What the unit holds, proved and moved as a .syx file on the real stack: a .syx written by zelmo
# config and sent by amidi arrives as zelmo config's bytes, and so does zelmo send --syx; zelmo
# verify, each foot switch pressed twice on the device side, passes for that mapping and names
# every button for another.
test_verify_and_syx()
{
    name=verify_and_syx
    start_device "$name" || { fail "$name" "device did not come up"; return; }
    log="$deviceDir/configs.log"
    steps="--mode Samplitude --toggle"
    # shellcheck disable=SC2086
    expected=$("$zelmo" config $steps)
    # shellcheck disable=SC2086
    "$zelmo" config $steps --syx held.syx 2> config.err || { fail "$name" "zelmo config --syx: $(cat config.err)"; return; }
    _hw=$(amidi -l | awk '/V-Larno/ { print $2; exit }')
    [ -n "$_hw" ] || { fail "$name" "amidi lists no V-Larno: $(amidi -l)"; return; }
    amidi -p "$_hw" -s held.syx 2> amidi.err || { fail "$name" "amidi -s: $(cat amidi.err)"; return; }
    wait_for_count "$log" 1 5
    [ "$(tail -n 1 "$log")" = "$expected" ] || { fail "$name" "after amidi -s the device holds $(tail -n 1 "$log"), not $expected"; return; }
    "$zelmo" send --port "$port" --syx held.syx -q 2> send.err || { fail "$name" "zelmo send --syx: $(cat send.err)"; return; }
    wait_for_count "$log" 2 5
    [ "$(count_lines "$log")" -eq 2 ] && [ "$(tail -n 1 "$log")" = "$expected" ] \
        || { fail "$name" "after send --syx the device log: $(cat "$log")"; return; }

    for _case in "0 $steps" "1 --mode Live"; do
        _code=${_case%% *}
        # shellcheck disable=SC2086
        "$zelmo" verify --port "$port" ${_case#* } --seconds 30 > verify.out 2> verify.err &
        _verify=$!
        wait_while_running $_verify 30 input_subscribed \
            || { fail "$name" "zelmo verify did not open its input: $(cat verify.out verify.err)"; return; }
        echo "1 1 2 2 3 3 4 4 5 5 6 6 7 7 8 8" > "$deviceDir/press.part" && mv "$deviceDir/press.part" "$deviceDir/press"
        wait $_verify
        _got=$?
        [ "$_got" -eq "$_code" ] || { fail "$name" "verify ${_case#* }: exit $_got: $(cat verify.out verify.err)"; return; }
    done

    [ "$(grep -c "${tab}differs${tab}" verify.out)" -eq 8 ] || { fail "$name" "verify --mode Live: $(cat verify.out)"; return; }
    grep -q '^Button 1'"$tab"'differs'"$tab"'sends Note 78 on channel 1 as Toggle; the mapping says Note 40 on channel 1 as Trigger$' verify.out \
        || { fail "$name" "verify --mode Live: $(cat verify.out)"; return; }
    pass "$name"
}

# The same with the cable pulled half way: the wizard's failure text, then Connect finds the unit
# back in upgrade mode.
test_wizard_window_cable_pulled()
{
    name=wizard_window_cable_pulled
    start_device "$name" pull-at-block=8 || { fail "$name" "device did not come up"; return; }
    make_image "$name/v_larno_v9.98.bin" 8192
    run_window_test "$name" 'DeviceWindowTest.TheWizardReports*' ZELMO_IMAGE_FILE="$deviceDir/v_larno_v9.98.bin"
}

run_window_test()   # name gtest-filter [VAR=value...]
{
    _name=$1
    _filter=$2
    shift 2
    env ZELMO_DEVICE_RESULTS="$deviceDir" ZELMO_GADGET_SCRIPT="$gadget" "$@" \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$zbuild/tests/zelmo_device_ui_tests" --gtest_filter="$_filter" \
        > window.out 2>&1
    _code=$?
    grep -E '^(send after unplug|wizard:|.*Failure|Expected|  Actual|Which is|Value of)' window.out | sed 's/^/  /'
    if [ $_code -eq 0 ] && grep -q '\[  PASSED  \] 1 test' window.out; then
        pass "$_name"
    else
        fail "$_name" "exit $_code: $(tail -n 5 window.out | tr '\n' ' ')"
    fi
}

# What zelmo's start costs where it counts: zelmo send against amidi -S with the same 40 bytes,
# and zelmo --version against /bin/true, alternating, in this one run. Figures, not a goal check.
test_start_up_figures()
{
    name=start_up_figures
    start_device "$name" || { fail "$name" "device did not come up"; return; }
    hw=$(amidi -l | awk -v p="$port" 'index($0, p) { print $2; exit }')
    [ -n "$hw" ] || { fail "$name" "amidi -l lists no $port"; return; }
    bytes=$("$zelmo" config)
    : > start-up.out
    for round in 1 2 3 4 5 6 7 8 9 10 11; do
        t=$(now_ms); "$zelmo" send --port "$port" > /dev/null 2>&1 || { fail "$name" "zelmo send failed"; return; }
        echo "send $(($(now_ms) - t))" >> start-up.out
        t=$(now_ms); amidi -p "$hw" -S "$bytes" 2> /dev/null || { fail "$name" "amidi -S failed"; return; }
        echo "amidi $(($(now_ms) - t))" >> start-up.out
        t=$(now_ms); "$zelmo" --version > /dev/null
        echo "version $(($(now_ms) - t))" >> start-up.out
        t=$(now_ms); /bin/true
        echo "true $(($(now_ms) - t))" >> start-up.out
    done
    median() { sed -n "s/^$1 //p" start-up.out | sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }
    send=$(median send) amidi=$(median amidi) version=$(median version) true=$(median true)
    # The shared objects the loader starts, itself included (ldd lists the vDSO too: one more).
    libs=$(LD_DEBUG=libs "$zelmo" send --port "$port" 2>&1 > /dev/null | grep -c 'calling init:')
    pass "$name"
    echo "FIGURE zelmo send loads $libs shared libraries with the real ALSA sequencer (goal <= 10)"
    echo "FIGURE zelmo send $send ms, amidi -S $amidi ms, the same 40 bytes (median of 11, alternating): $(awk "BEGIN { printf \"%.2f\", $send / $amidi }") x (goal <= 1.3 x)"
    echo "FIGURE zelmo --version $version ms, /bin/true $true ms (median of 11, alternating): $(awk "BEGIN { printf \"%.2f\", $version / $true }") x"
}

# The Windows programs under Wine: $wineTests and their functions.
. "$zsource/tests/device/wine-tests.sh"

#------------------------------------------------------------------------------
# Wine starts in the background while the first cases run (wine-tests.sh); the Linux flash's figure
# comes after that start. wine_upgrade_62k's paced flash goes on on the second gadget through
# the cases after it up to wine_cable_pulled: those that keep the unit in its normal mode.
allTests="silent_device duplicate_ack cable_pulled_while_flashing wizard_window_cable_pulled upgrade
          wizard_window_upgrade upgrade_62k_figures two_identical_controllers stray_bootloader
          wine_ports_and_identify wine_upgrade_62k_figures
          wine_send_every_mode wine_editor_window wine_monitor_foot_switches
          ports_and_identify send_after_unplug_and_replug editor_window send_every_mode monitor_foot_switches
          verify_and_syx start_up_figures
          wine_cable_pulled"

for test in $wineTests; do
    if selected "$test"; then
        launch_wine
        break
    fi
done

for test in $allTests; do
    if selected "$test"; then
        started=$(date +%s)
        "test_$test"
        case "$test" in wine_*) wine_exit_report ;; esac
        echo "  ($test: $(($(date +%s) - started)) s)"
    fi
done

wine_flash_end

stop_device
