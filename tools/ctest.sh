#!/bin/bash
# Runs ctest on a build folder as CI does, then prints per test program how many tests ran, passed and
# were skipped (from GoogleTest's summary lines).
#
#   tools/ctest.sh <build dir> [--require <test>]... [more ctest arguments]
#
# TAVREL_NO_SKIP=1: a test that would skip for lack of the corpus of real tables (or anything else a
# machine may lack) fails instead. Only in a run by hand, where the build's corpus (TAVREL_CORPUS_DIR)
# is not on the machine at all, do its tests skip, with a notice, and --require is not checked; under
# CI (CI=true in the environment), which always has the corpus, a missing one fails the run before any
# test. GoogleTest prints only failures and its summary (GTEST_BRIEF=1), and ctest shows every test's
# output (--verbose), so that the summaries reach the log. Fails when ctest fails, or when a test named
# with --require ran no test or skipped one. The log is kept in <build dir>/ctest.log.
#   TAVREL_CTEST_JOBS  how many tests run at once (default: one per processor); each test makes its
#                      own folders.
set -uo pipefail
dir=$1
shift
required=()
args=()
while [ $# -gt 0 ]; do
    case "$1" in
    --require)
        required+=("$2")
        shift 2
        ;;
    *)
        args+=("$1")
        shift
        ;;
    esac
done

# The real tables this build's tests read (TAVREL_CORPUS_DIR) and the table families with lock files
# beside them (TAVREL_CORPUS_FAMILY_DIR). A machine without one cannot run its tests at all: then they
# skip, the notice below says why, and the table at the end shows each skip. CI always has both.
no_skip=1
require_corpus() { # <cache variable> <what it holds>
    local path
    path=$(sed -n "s/^$1:PATH=//p" "$dir/CMakeCache.txt" 2>/dev/null)
    [ -f "$path/MANIFEST.md" ] && return 0
    if [ "${CI:-}" = true ]; then
        printf 'ctest.sh: no corpus of %s at %s (%s of %s): CI always has it\n' "$2" "${path:-(not set)}" "$1" "$dir" >&2
        exit 1
    fi
    printf 'ctest.sh: NOTICE: no corpus of %s on this machine (%s): its tests skip\n' "$2" "$path" >&2
    no_skip=0
    required=()
}
require_corpus TAVREL_CORPUS_DIR "real tables"
require_corpus TAVREL_CORPUS_FAMILY_DIR "table families"

log=$dir/ctest.log
TAVREL_NO_SKIP=$no_skip GTEST_BRIEF=1 ctest --test-dir "$dir" --verbose \
    --parallel "${TAVREL_CTEST_JOBS:-$(nproc)}" "${args[@]}" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}

# Lines of a test's output carry its number: "12: [==========] 40 tests from 6 test suites ran.",
# "12: [  PASSED  ] 39 tests.", "12: [  SKIPPED ] 1 test." (a full printer adds ", listed below:");
# ctest's result line names it: "12/25 Test #12: engine_test ......   Passed    0.40 sec".
counts=$(awk '
    match($0, /^[0-9]+: \[==========\] [0-9]+ tests? from/) {
        split($0, f, /[: ]+/); ran[f[1]] = f[3] }
    match($0, /^[0-9]+: \[  PASSED  \] [0-9]+ tests?/) {
        split($0, f, /[: \[\]]+/); passed[f[1]] = f[3] }
    match($0, /^[0-9]+: \[  SKIPPED \] [0-9]+ tests?/) {
        split($0, f, /[: \[\]]+/); skipped[f[1]] = f[3] }
    match($0, /Test +#[0-9]+: [^ ]+ /) {
        s = substr($0, RSTART, RLENGTH); sub(/Test +#/, "", s); split(s, f, /: /)
        n = f[1]; name[n] = f[2]; sub(/ +$/, "", name[n])
        result[n] = ($0 ~ /Passed/) ? "passed" : "FAILED"; order[++count] = n }
    END {
        for (i = 1; i <= count; i++) {
            n = order[i]
            printf "%s %s %s %s %s\n", name[n], (n in ran) ? ran[n] : "-", (n in passed) ? passed[n] : "-",
                (n in skipped) ? skipped[n] : ((n in ran) ? 0 : "-"), result[n]
        }
    }' "$log")

printf '\n=== tests per program (%s): ran, passed, skipped\n' "$dir"
printf '%-36s %6s %6s %8s  %s\n' program ran passed skipped ctest
while read -r name ran passed skipped result; do
    printf '%-36s %6s %6s %8s  %s\n' "$name" "$ran" "$passed" "$skipped" "$result"
done <<<"$counts"

for test in "${required[@]}"; do
    line=$(awk -v t="$test" '$1 == t' <<<"$counts")
    read -r _ ran _ skipped _ <<<"$line"
    if [ -z "$line" ] || [ "${ran:--}" = - ] || [ "$ran" -eq 0 ] || [ "$skipped" != 0 ]; then
        printf 'ctest.sh: %s did not run all its tests (ran %s, skipped %s)\n' "$test" "${ran:-none}" \
            "${skipped:-?}" >&2
        status=1
    fi
done
exit "$status"
