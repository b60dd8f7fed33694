#!/bin/bash
# Runs the table fuzzer for a while and fails on any finding (crash, hang, leak, excess memory).
#   fuzz/run.sh <build-dir> <seconds>
# The build dir is one configured with CC=clang CXX=clang++ -DTAVREL_FUZZ=ON. Seeds: the tables in
# fuzz/seeds/ and, when it is there, every .db and .px of the corpus of real tables. The corpus the
# fuzzer grows is kept in <build-dir>/fuzz/corpus, findings go to <build-dir>/fuzz/findings/.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: $0 <build-dir> <seconds>" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "$1" && pwd)
seconds=$2
fuzzer=$build/fuzz/table_fuzzer
[ -x "$fuzzer" ] || cmake --build "$build" --target table_fuzzer

work=$build/fuzz
seeds=$work/seeds
findings=$work/findings
# Findings are this run's: an earlier run's, already reported, would fail every later one.
rm -rf "$findings"
mkdir -p "$work/corpus" "$findings"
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
echo "fuzz: $(ls "$seeds" | wc -l) seeds, running for ${seconds}s"

# Inputs up to 64 KiB: enough for a 32 KiB block after the largest header. Larger seeds are cut.
# A small ASan quarantine and short allocation stacks triple the speed; a finding is replayed with
# build/fuzz/fuzz/table_fuzzer_replay for the full report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16:malloc_context_size=2}
status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 -max_len=65536 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$work/corpus" "$seeds" || status=$?
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "fuzz: FINDINGS (exit status $status):" >&2
    ls -l "$findings" >&2
    exit 1
fi
echo "fuzz: no findings"
