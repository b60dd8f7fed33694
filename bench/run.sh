#!/bin/bash
# Builds and runs the benchmarks; each prints medians and ratios to a baseline measured in the same run,
# and checks every timed run's answers against the values its tables were built with.
#
#   bash bench/run.sh                  the full run: tables of 1 MiB .. 1 GiB, folders of 100 .. 10000 tables
#   bash bench/run.sh --quick          a quick run: 1 and 10 MiB, folders of 100 and 1000, 3 runs each
#
#   ENGINE_SIZES  table sizes for the engine benchmark   (default 1M,10M,100M,1G; quick 1M,10M)
#   PXLIB_MAX     largest size pxlib reads                (default 10M: pxlib takes ~25 us per record)
#   SCAN_COUNTS   folder sizes for the pass under Wine    (default 100,1000,10000; quick 100,1000)
#   RUNS          runs per case                           (default 5; quick 3)
#   LIVE_RUNS     runs per writer and mode of the checks under a writer (default 100; quick 10)
#   BENCH_DIR     scratch folder (default a folder under /tmp; the scan folders are kept there between
#                 runs, the engine's tables are removed after each case)
#
# The engine benchmark and the Linux console program's (check_bench) run natively; the pass runs in
# the 64-bit Windows build under Wine (tools/wine-run.sh), since it exercises the Windows file calls. Both need ~4 GB of free disk for the
# full run (the largest table, one at a time, and the folders of tables).
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
[ "${1:-}" = --quick ] && quick=1
if [ $quick = 1 ]; then
    : "${ENGINE_SIZES:=1M,10M}" "${SCAN_COUNTS:=100,1000}" "${RUNS:=3}" "${LIVE_RUNS:=10}"
fi
: "${LIVE_RUNS:=100}"
: "${ENGINE_SIZES:=1M,10M,100M,1G}" "${SCAN_COUNTS:=100,1000,10000}" "${RUNS:=5}" "${PXLIB_MAX:=10M}"
: "${BENCH_DIR:=/tmp/tavrel-bench}"
export WINEPREFIX=${WINEPREFIX:-$HOME/.cache/tavrel-wine64}
mkdir -p "$BENCH_DIR/engine" "$BENCH_DIR/scan" "$BENCH_DIR/check"

cmake -S . -B build/bench-native -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DTAVREL_BENCH=ON >/dev/null
cmake --build build/bench-native -j2 --target engine_bench check_bench live_bench >/dev/null
cmake -S . -B build/bench-win64 -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DTAVREL_BENCH=ON \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null
cmake --build build/bench-win64 -j2 --target scan_bench >/dev/null

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
echo
# Each benchmark fails when a run did not do its work or a figure cannot be true (a run faster than
# reading the files); both run either way, and this script then fails.
status=0
build/bench-native/bench/engine_bench --sizes "$ENGINE_SIZES" --runs "$RUNS" --pxlib-max "$PXLIB_MAX" \
    --dir "$BENCH_DIR/engine" || status=1
echo
build/bench-native/bench/check_bench --counts "$SCAN_COUNTS" --runs "$RUNS" --dir "$BENCH_DIR/check" || status=1
echo
tools/wine-run.sh build/bench-win64/bench/scan_bench.exe --counts "$SCAN_COUNTS" --runs "$RUNS" \
    --dir "Z:$(echo "$BENCH_DIR/scan" | tr / '\\')" || status=1
echo
# --check and --health while a writer thread inserts: every row must be OK or say the table changed.
build/bench-native/bench/live_bench --runs "$LIVE_RUNS" --dir "$BENCH_DIR/live" || status=1
echo
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
[ "$status" = 0 ] || echo "bench/run.sh: a benchmark failed (see above): its figures are not valid" >&2
exit "$status"
