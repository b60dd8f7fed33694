#!/bin/bash
# Runs the fuzz targets within a time budget and fails on any finding (crash, failed check, hang, leak,
# excess memory).
#   fuzz/run.sh <build-dir> <seconds>
# The build dir is one configured with CC=clang CXX=clang++ -DTAVREL_FUZZ=ON. The seconds are shared:
# a sixth each to console_input_fuzzer and row_writer_fuzzer (whose inputs are small and fast), the
# rest to table_fuzzer; each gets at least a second. Seeds: for the table fuzzer the tables in
# fuzz/seeds/ and, when it is there, every .db and .px of the corpus of real tables; for the others
# fuzz/seeds-console/ and fuzz/seeds-rows/; for family_fuzzer (a sixth too) fuzz/seeds-family/ and,
# when it is there, every lock file and .px of the corpus of real families. The corpora the fuzzers grow are kept in
# <build-dir>/fuzz/corpus*, findings go to <build-dir>/fuzz/findings/ (named after their target).
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 <build-dir> <seconds>" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=$2
for target in table_fuzzer console_input_fuzzer row_writer_fuzzer family_fuzzer; do
    [ -x "$build/fuzz/$target" ] || cmake --build "$build" --target "$target"
done

work=$build/fuzz
seeds=$work/seeds
findings=$work/findings
# Findings are this run's: an earlier run's, already reported, would fail every later one.
rm -rf "$findings"
mkdir -p "$work/corpus" "$work/corpus-console" "$work/corpus-rows" "$work/corpus-family" "$findings"
rm -rf "$seeds"
mkdir -p "$seeds"
cp "$root"/fuzz/seeds/* "$seeds"/
corpus_dir=${TAVREL_CORPUS_DIR:-$root/../shared/corpus}
if [ -d "$corpus_dir" ]; then
    # One file per table, named after its place in the corpus.
    while IFS= read -r -d '' table; do
        name=${table#"$corpus_dir"/}
        cp "$table" "$seeds/corpus_${name//\//_}"
    done < <(find "$corpus_dir" -type f \( -iname '*.db' -o -iname '*.px' \) -print0)
else
    echo "fuzz: no corpus of real tables at $corpus_dir; seeding from fuzz/seeds only"
fi

family_seeds=$work/seeds-family
rm -rf "$family_seeds"
mkdir -p "$family_seeds"
cp "$root"/fuzz/seeds-family/* "$family_seeds"/
family_dir=${TAVREL_CORPUS_FAMILY_DIR:-$(dirname "$corpus_dir")/corpus-family}
if [ -d "$family_dir" ]; then
    while IFS= read -r -d '' file; do
        name=${file#"$family_dir"/}
        cp "$file" "$family_seeds/family_${name//\//_}"
    done < <(find "$family_dir" -type f \( -iname '*.lck' -o -iname '*.net' -o -iname '*.px' \) -print0)
else
    echo "fuzz: no corpus of real families at $family_dir; seeding from fuzz/seeds-family only"
fi

share=$((seconds / 6))
[ "$share" -ge 1 ] || share=1
table_seconds=$((seconds - 3 * share))
[ "$table_seconds" -ge 1 ] || table_seconds=1

# A small ASan quarantine and short allocation stacks triple the speed; a finding is replayed with
# <build-dir>/fuzz/<target>_replay for the full report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=2}
failed=0
run() { # <target> <seconds> <max input length> <corpus> <seeds>
    local target=$1 time=$2 max_len=$3 corpus=$4 from=$5
    echo "fuzz: $target, $(ls "$from" | wc -l) seeds, ${time}s"
    local status=0
    "$work/$target" -max_total_time="$time" -timeout=10 -rss_limit_mb=1024 -max_len="$max_len" \
        -artifact_prefix="$findings/$target-" -print_final_stats=1 "$corpus" "$from" || status=$?
    if [ "$status" -ne 0 ]; then
        echo "fuzz: $target exited with status $status" >&2
        failed=1
    fi
}
# Table inputs up to 64 KiB: enough for a 32 KiB block after the largest header. Larger seeds are
# cut. A command line with a password file, and a row, need far less.
run table_fuzzer "$table_seconds" 65536 "$work/corpus" "$seeds"
run console_input_fuzzer "$share" 4096 "$work/corpus-console" "$root/fuzz/seeds-console"
run row_writer_fuzzer "$share" 4096 "$work/corpus-rows" "$root/fuzz/seeds-rows"
# Lock files are at most 13,030 bytes where it matters (PDOXUSRS.NET); small indexes fit too.
run family_fuzzer "$share" 16384 "$work/corpus-family" "$family_seeds"

if [ "$failed" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "fuzz: FINDINGS:" >&2
    ls -l "$findings" >&2
    exit 1
fi
echo "fuzz: no findings"
