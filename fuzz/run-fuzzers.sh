#!/usr/bin/env bash
# Runs every fuzzer of a ZELMO_FUZZ build for a set time each, then merges what each run
# found into the kept corpus fuzz/corpus/<fuzzer>/ (only inputs that add coverage; the files
# already there, named findings included, stay). Fails if any fuzzer found a crash, a leak,
# a time-out or a sanitizer report. Reproducers go to BUILD_DIR/fuzz/findings/; replay one
# with
#     BUILD_DIR/fuzz/<fuzzer> BUILD_DIR/fuzz/findings/<file>
# and, once mended, keep it as fuzz/corpus/<fuzzer>/finding-<what-it-was>.
#
#     run-fuzzers.sh BUILD_DIR [SECONDS_EACH] [FUZZER...]
#     run-fuzzers.sh --merge-only BUILD_DIR [FUZZER...]     (merge the last runs' finds only)
#
# FUZZ_MERGE=0 skips the merge; FUZZ_TIMEOUT sets the seconds an input may take (default 10).
# FUZZ_WORKERS=N runs N processes per fuzzer on one shared run corpus (each reads the others'
# finds as it goes); FUZZ_RUNS=M ends a fuzzer once its processes have run M inputs together,
# or at SECONDS_EACH, whichever comes first (a long campaign: FUZZ_RUNS=10000000).
# Prints runs, exec/s (all processes together), coverage and corpus sizes per fuzzer.
set -u

merge_only=0
if [ "${1:-}" = "--merge-only" ]; then
    merge_only=1
    shift
fi

build_dir=${1:?usage: run-fuzzers.sh [--merge-only] BUILD_DIR [SECONDS_EACH] [FUZZER...]}
shift
seconds=60
if [ $merge_only -eq 0 ] && [ $# -gt 0 ]; then
    seconds=$1
    shift
fi

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
kept_dir="$here/corpus"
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
# A target without made seeds starts from its kept corpus alone.
for name in "${fuzzers[@]}"; do mkdir -p "$seeds/$name"; done
mkdir -p "$fuzz_dir/corpus" "$fuzz_dir/findings" "$fuzz_dir/logs"

# Leaks count as findings; UBSan already stops at its first report (-fno-sanitize-recover).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:symbolize=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
# Settings written by the mapping fuzzer's Veltro stay out of the user's folder.
export XDG_CONFIG_HOME="$fuzz_dir/xdg-config"

# A time-out is wall-clock time: on a loaded machine a niced run needs the longer FUZZ_TIMEOUT.
common_options=(-timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb=2048 -max_len=8192)

options_for() {
    case "$1" in
        fuzz_mapping_file|fuzz_firmware_index) echo "-dict=$here/xml.dict" ;;
    esac
}

# Adds to the kept corpus the inputs of the run's corpus that bring coverage it lacks.
# Edges count, not hit counts (-use_counters=0), which keeps it to a few hundred files.
merge() {
    local name=$1 kept="$kept_dir/$1" found="$fuzz_dir/corpus/$1"
    mkdir -p "$kept"
    local before; before=$(ls "$kept" | wc -l)
    "$fuzz_dir/$name" -merge=1 -use_counters=0 "${common_options[@]}" "$kept" "$found" "$seeds/$name" \
        >"$fuzz_dir/logs/$name.merge.log" 2>&1 || { echo "   merge failed: $fuzz_dir/logs/$name.merge.log"; return 1; }
    echo "   kept corpus fuzz/corpus/$name: $before -> $(ls "$kept" | wc -l) files"
}

if [ $merge_only -eq 1 ]; then
    status=0
    for name in "${fuzzers[@]}"; do
        echo "== $name: merge"
        merge "$name" || status=1
    done
    exit $status
fi

passed=0
failed=0
failures=()
summary=()

for name in "${fuzzers[@]}"; do
    corpus="$fuzz_dir/corpus/$name"
    mkdir -p "$corpus" "$kept_dir/$name"
    log="$fuzz_dir/logs/$name.log"
    echo "== $name: ${seconds}s"
    start=$(date +%s)
    workers=${FUZZ_WORKERS:-1}
    run_limit=()
    [ -z "${FUZZ_RUNS:-}" ] || run_limit=(-runs=$(( (FUZZ_RUNS + workers - 1) / workers )))
    pids=()
    for worker in $(seq "$workers"); do
        worker_log="$fuzz_dir/logs/$name.$worker.log"
        [ "$workers" -gt 1 ] || worker_log=$log
        # New inputs go to the first folder (the build's); the kept corpus is read only here.
        # shellcheck disable=SC2046
        "$fuzz_dir/$name" -max_total_time="$seconds" "${run_limit[@]}" "${common_options[@]}" $(options_for "$name") \
            -print_final_stats=1 -artifact_prefix="$fuzz_dir/findings/$name-" \
            "$corpus" "$kept_dir/$name" "$seeds/$name" >"$worker_log" 2>&1 &
        pids+=($!)
    done
    status=0
    for pid in "${pids[@]}"; do wait "$pid" || status=$?; done
    [ "$workers" -eq 1 ] || cat "$fuzz_dir/logs/$name".[0-9]*.log >"$log"
    elapsed=$(( $(date +%s) - start ))
    runs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | awk '{ n += $2 } END { if (NR) print n }')
    last=$(grep -E '^#[0-9]+' "$log" | tail -1)
    rate=$(( elapsed > 0 && ${runs:-0} > 0 ? ${runs:-0} / elapsed : 0 ))
    [ "$workers" -gt 1 ] || rate=$(echo "$last" | grep -o 'exec/s: [0-9]*' | awk '{print $2}')
    cov=$(grep -E '^#[0-9]+' "$log" | grep -o 'cov: [0-9]*' | awk '$2 > m { m = $2 } END { print m }')
    corp=$(grep -E '^#[0-9]+' "$log" | grep -o 'corp: [0-9]*' | awk '$2 > m { m = $2 } END { print m }')
    echo "   exit $status, ${runs:-?} runs in ${elapsed}s (${workers} process(es)), ${rate:-?} exec/s, cov ${cov:-?}, corpus ${corp:-?} inputs"
    summary+=("$(printf '%-28s %10s %8s %6s %6s' "$name" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${corp:-?}")")

    if [ $status -eq 0 ]; then
        passed=$((passed + 1))
        [ "${FUZZ_MERGE:-1}" = 0 ] || merge "$name"
    else
        failed=$((failed + 1))
        failures+=("$name")
        echo "   --- last lines of $log"
        grep -v '^#' "$log" | tail -40 | sed 's/^/   /'
    fi
done

echo
printf '%-28s %10s %8s %6s %6s\n' target runs exec/s cov corpus
printf '%s\n' "${summary[@]}"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "fuzz: $passed passed, $failed failed"
if [ $failed -gt 0 ]; then
    echo "failed: ${failures[*]} (reproducers in $fuzz_dir/findings/)"
    exit 1
fi
