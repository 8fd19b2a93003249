# The Windows cases of the device tests (sourced by device-tests.sh, whose helpers they use): the
# cross-built Release programs of $zwinbuild under Wine, inside the VM, through JUCE's Windows MIDI
# code, Wine's multimedia MIDI API and its ALSA driver, to the same emulated controller. Their
# names start with wine_. A Wine that does not start fails each of them with the reason.

# wine_upgrade_62k_figures's paced flash goes on while the cases after it run (see there).
wineTests="wine_ports_and_identify wine_upgrade_62k_figures wine_send_every_mode wine_editor_window
           wine_monitor_foot_switches wine_cable_pulled"

# Every mode once, Toggle and Slave alone and together: a Windows program's start costs seconds
# under emulation, so not the Linux case's eleven.
wineSendCases="--mode=GTR
--mode=Live --toggle
--mode=Logic --slave
--mode=Samplitude --toggle --slave
--mode=Note
--mode=CC --toggle
--slave --mode=Program"

zelmoExe="$zwinbuild/cli/zelmo.exe"
# Wine's prefix and its server's sockets on the VM's own tmpfs (/tmp): 9p cannot hold sockets.
wineRoot=/tmp/wine
preparedPrefix="$zbuild/device-wine/prefix"
wineReady=""
wineError=""
wineLauncher=""
# Each Windows program run's exit code and name; the flash beside the other cases keeps its own.
wineRuns="$wineRoot/runs.log"

# Windows paths for files the Windows programs open: the Linux root is Wine's drive Z:.
windows_path() { echo "Z:$1" | tr / '\\'; }

# Wine's settings, the same for its start and for every case.
export WINEPREFIX="$wineRoot/prefix" WINEDEBUG=-all WINELOADER=/usr/lib/wine/wine64
# Wine's ALSA driver stays on (the host-side Windows tests turn it off): it is the MIDI path.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
export USER
USER=$(cat "$zbuild/device-wine/user" 2> /dev/null || echo "${USER:-root}")

# Wine's start, once, in the background while the Linux cases run (it costs some 40 s of the VM's
# time): the prefix copied from the one prepared on the host (its Windows folder's 690 MB, builtin
# DLL copies mostly, linked entry by entry, not copied), an X server for the windows, one Wine
# server for every case, Wine's desktop and helper processes started before any case (a desktop
# started by a case's program would hold that program's output open). It ends with the file
# ready, or error holding the reason.
launch_wine()
{
    rm -rf "$wineRoot"
    mkdir -p "$wineRoot/prefix"
    ( wine_start_steps > "$wineRoot/start.log" 2>&1 ) < /dev/null &
    wineLauncher=$!
}

wine_start_steps()
{
    _started=$(now_ms)
    _fail() { echo "$1" > "$wineRoot/error.part" && mv "$wineRoot/error.part" "$wineRoot/error"; exit 1; }

    [ -f "$preparedPrefix/system.reg" ] || _fail "no prepared prefix in $preparedPrefix"
    [ -f "$zelmoExe" ] || _fail "$zelmoExe is missing"
    # The X server starts while the prefix is copied.
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$wineRoot/display" 2> "$wineRoot/xvfb.log" &
    ( cd "$preparedPrefix" && tar --exclude=./drive_c/windows --exclude=./wineserver -cf - . ) \
        | ( cd "$WINEPREFIX" && tar -xf - ) || _fail "the prefix could not be copied to $WINEPREFIX"
    mkdir "$WINEPREFIX/drive_c/windows"
    for _entry in "$preparedPrefix/drive_c/windows"/*; do
        ln -s "$_entry" "$WINEPREFIX/drive_c/windows/"
    done
    echo "  Wine's prefix in $WINEPREFIX after $(($(now_ms) - _started)) ms"

    wait_for_line "$wineRoot/display" 30 '^[0-9]+$' || _fail "Xvfb did not start: $(cat "$wineRoot/xvfb.log")"
    export DISPLAY=":$(cat "$wineRoot/display")"
    echo "  Xvfb on $DISPLAY after $(($(now_ms) - _started)) ms"
    wineserver -p || _fail "wineserver did not start"
    # The first program in a prefix starts Wine's services (about 25 s here); the desktop after it.
    "$WINELOADER" cmd /c exit < /dev/null > "$wineRoot/first.log" 2>&1 \
        || _fail "wine cmd /c exit failed: $(tail -n 5 "$wineRoot/first.log")"
    echo "  Wine's first program ended after $(($(now_ms) - _started)) ms"
    "$WINELOADER" explorer.exe /desktop < /dev/null > "$wineRoot/desktop.log" 2>&1 &
    _deadline=$(($(date +%s) + 60))
    until xwininfo -root -children 2> /dev/null | grep -qF '"explorer.exe"'; do
        [ "$(date +%s)" -le "$_deadline" ] || _fail "Wine's desktop did not start within 60 s: $(tail -n 5 "$wineRoot/desktop.log")"
        sleep 0.2
    done
    echo "  Wine's desktop up after $(($(now_ms) - _started)) ms"
    _version=$(now_ms)
    "$WINELOADER" "$zelmoExe" --version > "$wineRoot/version.out" 2>&1 \
        || _fail "zelmo.exe --version failed: $(cat "$wineRoot/version.out")"
    echo "  Wine $(wine --version) ready in $(($(now_ms) - _started)) ms (in the background; zelmo.exe --version $(($(now_ms) - _version)) ms): zelmo.exe $(cat "$wineRoot/version.out")"
    : > "$wineRoot/ready"
}

# Before the first Windows case: waits for Wine's start, or takes its reason.
start_wine()
{
    [ -n "$wineReady" ] && return 0
    [ -n "$wineError" ] && return 1
    [ -n "$wineLauncher" ] || launch_wine
    _waited=$(now_ms)
    wait "$wineLauncher"
    cat "$wineRoot/start.log"
    if [ ! -f "$wineRoot/ready" ]; then
        wineError=$(cat "$wineRoot/error" 2> /dev/null || echo "Wine did not start: $(tail -n 3 "$wineRoot/start.log")")
        return 1
    fi
    echo "  the first Windows case waited $(($(now_ms) - _waited)) ms for Wine"
    export DISPLAY=":$(cat "$wineRoot/display")"
    wineReady=1
}

# Wine 8.0's ALSA MIDI driver crashes many a process in its exit (signal 11 in its thread
# "winealsa_midi_notify", after the program's work and output are done; measured on this VM with
# two CPU models), so a Windows program's exit code is often lost: the cases judge by what the
# program printed and what the device side got, and say how often it happened.
wineExitCrash=139

run_wine()   # program.exe arguments...
{
    "$WINELOADER" "$@"
    _exit=$?
    echo "$_exit $(basename "$1") $2" >> "$wineRuns"
    return $_exit
}

zelmo_exe() { run_wine "$zelmoExe" "$@"; }

# zelmo.exe send judged by its "Done!" when Wine crashed in its exit (run_send_cases's send.out).
zelmo_exe_send()
{
    zelmo_exe "$@"
    _exit=$?
    [ $_exit -eq $wineExitCrash ] && [ "$(cat send.out)" = "Done!" ] && return 0
    return $_exit
}

# Whether an exit code is the one wanted, or lost in Wine's exit crash.
exit_is()   # code wanted
{
    [ "$1" = "$2" ] || [ "$1" = $wineExitCrash ]
}

# After each case: how many of its Windows programs' exits Wine crashed.
wine_exit_report()   # [runs-log]
{
    _runs=${1:-$wineRuns}
    [ -f "$_runs" ] || return 0
    _crashed=$(grep -c "^$wineExitCrash " "$_runs")
    echo "  Wine crashed in the exit of $_crashed of $(wc -l < "$_runs") Windows program runs (signal 11 in winealsa_midi_notify)"
    rm -f "$_runs"
}

# Starts Wine for a case, or fails the case with the reason.
wine_case()   # name
{
    start_wine && return 0
    fail "$1" "$wineError"
    return 1
}

# A case's start: Wine, the controller on the gadget, and Wine's names for its ports.
start_wine_case()   # name [fault]
{
    wine_case "$1" || return 1
    start_device "$@" || { fail "$1" "device did not come up"; return 1; }
    controller_ports || { fail "$1" "zelmo.exe ports lists no V-Larno pair: $(cat ports.out ports.err)"; return 1; }
}

# The names zelmo.exe gives the ports, by direction and the text they contain: wineOut, wineIn.
find_wine_ports()   # text
{
    zelmo_exe ports > ports.out 2> ports.err
    wineOut=$(grep "^out$tab" ports.out | cut -f2 | grep -F "$1" | head -n 1)
    wineIn=$(grep "^in$tab" ports.out | cut -f2 | grep -F "$1" | head -n 1)
    [ -n "$wineOut" ] && [ -n "$wineIn" ]
}

# The controller's names, listed once per run: they follow its product string, which every
# case plugs in alike (a Windows program's start costs seconds here).
controllerOut=""
controllerIn=""
controller_ports()
{
    if [ -z "$controllerOut" ]; then
        find_wine_ports V-Larno || return 1
        controllerOut=$wineOut
        controllerIn=$wineIn
    fi
    wineOut=$controllerOut
    wineIn=$controllerIn
}

editor_window_shown() { xwininfo -root -children 2> /dev/null | grep -qF '"V-Larno Zelmo V'; }

#------------------------------------------------------------------------------
test_wine_ports_and_identify()
{
    name=wine_ports_and_identify
    controllerOut=""
    start_wine_case "$name" || return
    echo "  normal mode, Wine's names: out '$wineOut', in '$wineIn'"
    for direction in out in; do
        grep -Eq "^$direction$tab[^$tab]*V-Larno[^$tab]*${tab}81${tab}V-Larno($tab|\$)" ports.out \
            || { fail "$name" "no '$direction ... 81 V-Larno' line: $(cat ports.out)"; return; }
    done
    zelmo_exe identify "$wineOut" "$wineIn" > identify.out
    [ "$(sort -u identify.out)" = "81${tab}V-Larno" ] || { fail "$name" "identify gave '$(cat identify.out)'"; return; }

    # Upgrade mode: the unit as its bootloader shows it. The upgrade port is any name containing
    # "Orvex firmware upgrade", letter case ignored, and both directions must carry the same name.
    stop_device
    sh "$gadget" plug ctl0 "Orvex firmware upgrade" && wait_for_port "$upgradePort" 30 > /dev/null \
        || { fail "$name" "the gadget did not plug in as the upgrade port"; return; }
    find_wine_ports "Orvex firmware upgrade" || { fail "$name" "upgrade mode: no pair: $(cat ports.out ports.err)"; sh "$gadget" unplug ctl0; return; }
    sh "$gadget" unplug ctl0
    echo "  upgrade mode, Wine's names: out '$wineOut', in '$wineIn'"
    [ "$wineOut" = "$wineIn" ] || { fail "$name" "upgrade mode: the output and input names differ"; return; }
    pass "$name"
}

test_wine_send_every_mode()
{
    name=wine_send_every_mode
    start_wine_case "$name" || return
    check_send_cases "$name" "$wineOut" zelmo_exe_send "$wineSendCases" "zelmo.exe send under Wine"
}

# Under Wine the multimedia MIDI API lists the ports a process finds when it starts (Wine's winmm
# counts its driver's ports once): the upgrade port that shows after the re-plug is not seen by
# the zelmo.exe that sent the unit there.
wineRelistNote="  (under Wine a process does not see ports that appear after it started, so zelmo.exe upgrade cannot find the upgrade port after the re-plug; a second zelmo.exe flashes it: the Windows program's whole upgrade in one process needs a real Windows)"

# zelmo.exe flash on Wine's name for the upgrade port: the Windows pacing. Sets upgradeName and
# run_timed's code and timed.out.
flash_under_wine()   # image
{
    wait_for_port "$upgradePort" 30 > /dev/null || { echo "the unit did not enter upgrade mode"; return 1; }
    find_wine_ports "Orvex firmware upgrade" || { echo "zelmo.exe lists no upgrade port: $(cat ports.out)"; return 1; }
    upgradeName=$wineOut
    run_timed_with zelmo_exe flash "$(windows_path "$1")" --port "$upgradeName"
}

# The paced 62 KiB flash costs minutes of the VM's time under Wine, most of it Wine's own work per
# message and the pauses. So it runs on the second gadget (ctl1) while the next cases, Windows
# and Linux, use the first with the unit in its normal mode; its unit stays unplugged after the
# image, so they never see a second V-Larno, and wine_cable_pulled (the upgrade port again) waits
# for its end (wine_flash_end). Its figure is then an upper one.
flashJob=""
flashDevicePid=""
flashDir=""
flashImage=""

test_wine_upgrade_62k_figures()
{
    # The largest image there is: 124 blocks, 65,777 MIDI messages.
    name=wine_upgrade_62k
    wine_case "$name" || return
    stop_device   # the one V-Larno, when zelmo.exe lists the ports
    wait_for_no_port "$port" 30 || { fail "$name" "'$port' still listed after the unplug"; return; }
    flashDir="$work/$name"
    rm -rf "$flashDir"
    mkdir -p "$flashDir"
    "$device" --results "$flashDir" --gadget-script "$gadget" --gadget ctl1 --after-image unplugged 2> "$flashDir/stderr" &
    flashDevicePid=$!
    wait_for_line "$flashDir/events.log" 30 '^normal mode' && wait_for_port "$port" 30 > /dev/null \
        && controller_ports || { fail "$name" "device did not come up on ctl1: $(cat "$flashDir/stderr" ports.out)"; stop_flash_device; return; }
    flashImage="$flashDir/v_larno_v9.99.bin"
    make_image "$name/v_larno_v9.99.bin" 63487
    cd "$flashDir" || return
    run_timed_with zelmo_exe upgrade "$(windows_path "$flashImage")" --port "$wineOut"
    if grep -q "No \"Orvex firmware upgrade\" port appeared" timed.out; then
        echo "$wineRelistNote"
        wait_for_port "$upgradePort" 30 > /dev/null && find_wine_ports "Orvex firmware upgrade" \
            || { fail "$name" "no upgrade port after the re-plug: $(cat ports.out)"; cd "$work"; stop_flash_device; return; }
        upgradeName=$wineOut
        ( wineRuns="$flashDir/runs.log"
          run_timed_with zelmo_exe flash "$(windows_path "$flashImage")" --port "$upgradeName"
          echo "$code" > flash.code ) &
        flashJob=$!
        echo "  the paced flash goes on on ctl1 while the next cases run on ctl0"
    else
        echo "$code" > flash.code
        flashJob=done
    fi
    cd "$work" || return
}

wait_for_no_port()   # name seconds
{
    _deadline=$(($(date +%s) + $2))
    while aconnect -l 2> /dev/null | grep -q "'$1 *'"; do
        [ "$(date +%s)" -le "$_deadline" ] || return 1
        sleep 0.1
    done
}

stop_flash_device()
{
    [ -n "$flashDevicePid" ] || return 0
    kill "$flashDevicePid" 2> /dev/null
    wait "$flashDevicePid" 2> /dev/null
    flashDevicePid=""
}

# The end of wine_upgrade_62k's flash: its PASS or FAIL line and its figure.
wine_flash_end()
{
    [ -n "$flashJob" ] || return 0
    [ "$flashJob" = done ] || wait "$flashJob"
    flashJob=""
    name=wine_upgrade_62k
    cd "$flashDir" || return
    code=$(cat flash.code)
    wine_flash_check
    wine_exit_report "$flashDir/runs.log"
    cd "$work" || return
    stop_flash_device
}

wine_flash_check()
{
    exit_is "$code" 0 && grep -q '^Your firmware has been upgraded!' timed.stdout \
        || { fail "$name" "zelmo.exe exit $code: $(tail -n 3 timed.out | cut -d' ' -f2- | tr '\n' ' ')"; return; }
    wait_for_line "$flashDir/events.log" 10 '^image ' || { fail "$name" "the device side wrote no image"; return; }
    [ "$(padded_sha256 "$flashImage")" = "$(cat "$flashDir/image.sha256")" ] \
        || { fail "$name" "device side sha256 $(cat "$flashDir/image.sha256"), the file's (padded to whole blocks) $(padded_sha256 "$flashImage")"; return; }
    pass "$name"
    blocks=124
    messages=$((1 + 17 + 1 + 17 + blocks * 530 + 1 + 17))
    # The Windows pacing: a 1-ms pause after every second message of the run, on top of the
    # protocol's floor at full-speed USB timing (test_upgrade_62k_figures).
    floor=$(( (messages * 4 + 63) / 64 + (blocks + 3) * 2 + messages / 2 ))
    flashMs=$(($(phase_ms 'Resetting...') - $(phase_ms 'Connecting...')))
    echo "FIGURE 62 KiB image under Wine, paced ($messages MIDI messages): flashed over the emulated USB in $flashMs ms (Connecting... to Resetting...), beside other cases; paced floor about $floor ms"
}

test_wine_cable_pulled()
{
    # 16 blocks, the cable pulled at block 8: "Could not write new firmware" within the block's
    # time-out after the pull (12 s, and 6 s for a loaded emulated machine), no hang. The unit is
    # sent into upgrade mode from the Linux side (amidi): that step is wine_upgrade_62k's.
    # The upgrade port again: after wine_upgrade_62k's flash beside the other cases has ended.
    wine_flash_end
    name=wine_cable_pulled
    wine_case "$name" || return
    start_device "$name" pull-at-block=8 || { fail "$name" "device did not come up"; return; }
    image="$deviceDir/v_larno_v9.99.bin"
    make_image "$name/v_larno_v9.99.bin" 8192
    card=$(amidi -l | sed -n "s/^IO *\(hw:[0-9,]*\) *$port\$/\1/p" | head -n 1)
    amidi -p "$card" -S "F0 1D 03 00 55 55 7F F7 8F 7F 7F" || { fail "$name" "amidi could not send the enter-upgrade message to '$card'"; return; }
    flash_under_wine "$image" > flash.out || { fail "$name" "$(cat flash.out)"; return; }
    last=$(grep -v -e ' exit ' -e ' Segmentation fault' timed.out | tail -n 1 | cut -d' ' -f2-)
    pulled=$(sed -n 's/^unplugged at //p' "$deviceDir/events.log")
    took=$((ended - ${pulled:-0}))
    exit_is "$code" 1 && [ "$last" = "zelmo: $upgradeName: Could not write new firmware" ] \
        || { fail "$name" "exit $code, last line '$last'"; return; }
    [ -n "$pulled" ] && [ "$took" -le 18000 ] || { fail "$name" "exited $took ms after the pull, more than 18 s"; return; }
    echo "  'Could not write new firmware', exited $took ms after the pull"
    pass "$name"
}

# The editor's window (the device window test, built for Windows) under Wine: the real chooser
# lists Wine's name for the controller, Send Data delivers zelmo config's bytes.
test_wine_editor_window()
{
    name=wine_editor_window
    start_wine_case "$name" || return
    ZELMO_DEVICE_RESULTS=$(windows_path "$deviceDir") ZELMO_DEVICE_PORT=$wineOut \
        ZELMO_EXPECTED_CONFIG="$("$zelmo" config --mode Live --toggle)" \
        run_wine "$zwinbuild/tests/zelmo_device_ui_tests.exe" --gtest_filter='DeviceWindowTest.ConnectLists*' \
        < /dev/null > window.out 2>&1
    _code=$?
    grep -E '(Failure|Expected|  Actual|Which is|Value of)' window.out | sed 's/^/  /'
    exit_is $_code 0 && grep -q '\[  PASSED  \] 1 test' window.out \
        || { fail "$name" "exit $_code: $(tail -n 5 window.out | tr '\n' ' ')"; return; }
    echo "  (the send after an unplug is the Linux case's: a Windows program cannot run the gadget script)"
    # The editor itself, vlarno-zelmo.exe, opens its window here too.
    "$WINELOADER" "$zwinbuild/src/ui/app/vlarno-zelmo.exe" < /dev/null > editor.out 2>&1 &
    _editor=$!
    wait_while_running $_editor 60 editor_window_shown \
        || { fail "$name" "vlarno-zelmo.exe showed no window within 60 s: $(tail -n 3 editor.out)"; return; }
    _title=$(xwininfo -root -children | grep -o '"V-Larno Zelmo V[^"]*"' | head -n 1)
    echo "  vlarno-zelmo.exe opened its window $_title"
    kill $_editor   # ended without writing its settings: nothing here reads them
    wait $_editor 2> /dev/null
    pass "$name"
}

test_wine_monitor_foot_switches()
{
    name=wine_monitor_foot_switches
    start_wine_case "$name" || return
    zelmo_exe_send send --port "$wineOut" --mode CC > send.out 2> send.err || { fail "$name" "zelmo.exe send: $(cat send.err)"; return; }
    zelmo_exe monitor --port "$wineIn" --mode CC --count 4 --seconds 60 --json > monitor.out 2> monitor.err &
    _monitor=$!
    wait_while_running $_monitor 60 input_subscribed \
        || { fail "$name" "zelmo.exe monitor did not open its input: $(cat monitor.err)"; return; }
    echo "3 5" > "$deviceDir/press.part" && mv "$deviceDir/press.part" "$deviceDir/press"
    wait $_monitor
    exit_is $? 0 || { fail "$name" "zelmo.exe monitor: exit $?: $(cat monitor.err)"; return; }
    _buttons=$(grep -o '"button":[0-9null]*' monitor.out | cut -d: -f2 | tr '\n' ' ')
    [ "$_buttons" = "3 3 5 5 " ] || { fail "$name" "buttons '$_buttons' in: $(cat monitor.out)"; return; }
    grep -q '"type":"cc"' monitor.out || { fail "$name" "not CC: $(cat monitor.out)"; return; }
    pass "$name"
}
