#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and
# runs each for SECONDS (30 unless given) from its seed corpus with its dictionary, two at a time;
# run all at once (no TARGET named), they share the time of eight targets (4 x SECONDS in all).
#   scripts/fuzz.sh [SECONDS] [TARGET...]     e.g. scripts/fuzz.sh 600 fp_frames
# Each target keeps the inputs it found in build-fuzz/fuzz/work/<target>, so a later run goes on
# from there. A crash, leak, time-out or sanitizer report ends the script non-zero; the input is in
# build-fuzz/fuzz/findings/<target>/ and the report in build-fuzz/fuzz/<target>.log. Reproduce one
# with build-fuzz/fuzz/fuzz_<target> <input>.
set -euo pipefail
cd "$(dirname "$0")/.."
TIME="${1:-30}"
[ $# -gt 0 ] && shift
TARGETS=("$@")
EACH="$TIME"
if [ ${#TARGETS[@]} -eq 0 ]; then
    TARGETS=(register_answers article_answer fp_frames journal_records csv_articles xml_articles spreadsheets
        settings_file web_requests)
    # The whole set keeps to the time eight targets took, two at a time: each gets its share.
    EACH=$((TIME * 8 / ${#TARGETS[@]}))
fi
BUILD=build-fuzz
CC=clang-14 CXX=clang++-14 cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTZ_FUZZ=ON >/dev/null
cmake --build "$BUILD" --target fuzz_all -j"$(nproc)"

export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"

run_one() {
    local t="$1"
    local work="$BUILD/fuzz/work/$t" findings="$BUILD/fuzz/findings/$t" log="$BUILD/fuzz/$t.log"
    mkdir -p "$work" "$findings"
    local rc=0
    "$BUILD/fuzz/fuzz_$t" -max_total_time="$EACH" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -dict="fuzz/dict/$t.dict" -artifact_prefix="$findings/" -print_final_stats=1 \
        "$work" "fuzz/corpus/$t" >"$log" 2>&1 || rc=$?
    local runs speed
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)"
    speed="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)"
    if [ "$rc" -eq 0 ]; then
        echo "$t: clean, ${runs:-?} runs, ${speed:-?} runs/s"
    else
        echo "$t: FAILED (exit $rc) after ${runs:-?} runs; report: $log, input: $findings/"
        grep -m 8 -E "ERROR|SUMMARY|runtime error|deadly signal|Test unit written" "$log" || true
    fi
    return "$rc"
}

# Two targets at a time; each is one process with one thread of its own.
failed=0
pids=()
names=()
for t in "${TARGETS[@]}"; do
    run_one "$t" &
    pids+=($!)
    names+=("$t")
    if [ ${#pids[@]} -eq 2 ]; then
        wait "${pids[0]}" || failed=1
        pids=("${pids[@]:1}")
        names=("${names[@]:1}")
    fi
done
for p in "${pids[@]}"; do
    wait "$p" || failed=1
done
exit "$failed"
