#!/usr/bin/env bash
# Runs every fuzzer of a ZELMO_FUZZ build for a set time each, on a corpus seeded from the
# test fixtures, and fails if any of them found a crash, a leak, a time-out or a sanitizer
# report. Reproducers go to BUILD_DIR/fuzz/findings/; replay one with
#     BUILD_DIR/fuzz/<fuzzer> BUILD_DIR/fuzz/findings/<file>
#
#     run-fuzzers.sh BUILD_DIR [SECONDS_EACH] [FUZZER...]
set -u

build_dir=${1:?usage: run-fuzzers.sh BUILD_DIR [SECONDS_EACH] [FUZZER...]}
seconds=${2:-60}
shift $(( $# >= 2 ? 2 : $# ))

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
fuzz_dir=$(cd "$build_dir/fuzz" && pwd) || { echo "no fuzz build in $build_dir (make fuzz)"; exit 2; }

fuzzers=("$@")
if [ ${#fuzzers[@]} -eq 0 ]; then
    for f in "$fuzz_dir"/fuzz_*; do
        [ -x "$f" ] && [ -f "$f" ] && fuzzers+=("$(basename "$f")")
    done
fi
[ ${#fuzzers[@]} -gt 0 ] || { echo "no fuzzers built in $fuzz_dir"; exit 2; }

seeds="$fuzz_dir/seeds"
rm -rf "$seeds"
python3 "$here/make-seeds.py" "$source_dir" "$seeds" || exit 2
mkdir -p "$fuzz_dir/corpus" "$fuzz_dir/findings" "$fuzz_dir/logs"

# Leaks count as findings; UBSan already stops at its first report (-fno-sanitize-recover).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:symbolize=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Settings written by the mapping fuzzer's Veltro stay out of the user's folder.
export XDG_CONFIG_HOME="$fuzz_dir/xdg-config"

passed=0
failed=0
failures=()

for name in "${fuzzers[@]}"; do
    corpus="$fuzz_dir/corpus/$name"
    mkdir -p "$corpus"
    options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=8192
             -print_final_stats=1 -artifact_prefix="$fuzz_dir/findings/$name-")

    case "$name" in
        fuzz_mapping_file|fuzz_firmware_index) options+=(-dict="$here/xml.dict") ;;
    esac

    log="$fuzz_dir/logs/$name.log"
    echo "== $name: ${seconds}s"
    start=$(date +%s)
    "$fuzz_dir/$name" "${options[@]}" "$corpus" "$seeds/$name" >"$log" 2>&1
    status=$?
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{print $2}')
    echo "   exit $status, ${runs:-?} runs in $(( $(date +%s) - start ))s, corpus $(ls "$corpus" | wc -l) files"

    if [ $status -eq 0 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failures+=("$name")
        echo "   --- last lines of $log"
        grep -v '^#' "$log" | tail -40 | sed 's/^/   /'
    fi
done

echo "fuzz: $passed passed, $failed failed"
if [ $failed -gt 0 ]; then
    echo "failed: ${failures[*]} (reproducers in $fuzz_dir/findings/)"
    exit 1
fi
