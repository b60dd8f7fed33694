#!/bin/bash
# End-to-end: the console program on the sample tables, as a script runs it. --check reports the
# tables that need repair and writes nothing (exit 1); a repair raises their counters (exit 0); --check
# afterwards finds nothing to do (exit 0). Each line on standard output and the summary on standard
# error are compared with what the samples must give.
#   tests/e2e/console.sh [tavrelc.exe]   (default: this machine's build, built first)
set -euo pipefail
program=
[ $# -eq 0 ] || program=$(realpath "$1")
cd "$(dirname "$0")/../.."
. tools/gui-env.sh

out=build/e2e
mkdir -p "$out"
log() { printf 'e2e console: %s\n' "$*"; }
fail() {
    printf 'e2e console: FAILED: %s\n' "$*" >&2
    exit 1
}

if [ -n "$program" ]; then
    exe=$program
else
    dir=$(gui_build_dir)
    gui_build_program "$dir" tavrelc >/dev/null
    exe=$dir/app/tavrelc.exe
fi
samples=$out/console-samples
gui_make_samples "$samples"
folder=$(gui_windows_path "$samples")
trap 'wineserver -k 2>/dev/null || true' EXIT

# Runs tavrelc with <args>; sets $status and leaves its output in $out/tavrelc.out and .err (CR LF
# line ends taken off).
run() {
    status=0
    tools/wine-run.sh "$exe" "$@" </dev/null >"$out/tavrelc.out.raw" 2>"$out/tavrelc.err.raw" || status=$?
    tr -d '\r' <"$out/tavrelc.out.raw" >"$out/tavrelc.out"
    tr -d '\r' <"$out/tavrelc.err.raw" >"$out/tavrelc.err"
    log "tavrelc $*: exit $status"
    sed 's/^/    /' "$out/tavrelc.out" "$out/tavrelc.err"
}

# Checks that the output has the line <expected> for table <name> (by its prefix when the line ends in
# "(", where the figures depend on the table).
expect_line() { # <expected>
    case "$1" in
    *'(') grep -qF -- "$1" "$out/tavrelc.out" || fail "no line starting: $1" ;;
    *) grep -qxF -- "$1" "$out/tavrelc.out" || fail "no line: $1" ;;
    esac
}

expect_summary() { # <ok> <fixed> <need repair>
    local total=$(($1 + $2 + $3))
    local want="$total tables: $1 OK, $2 fixed, $3 need repair, 0 errors"
    # Written to a file, the summary starts with the local date and time, so that nights can be told apart.
    local got
    got=$(cat "$out/tavrelc.err")
    [[ $got =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\ (.*)$ ]] || fail "summary without its date: $got"
    [ "${BASH_REMATCH[1]}" = "$want" ] || fail "summary: $got, expected: <date> $want"
}

tables=$(wc -l <"$samples.expected")
lagging=$(grep -c 'FIXED' "$samples.expected" || true)
sound=$((tables - lagging))
[ "$lagging" -gt 0 ] && [ "$sound" -gt 0 ] || fail "the samples need tables of both kinds"
before=$(cd "$samples" && sha256sum -- *)

# Checks the line of every sample table after a run of <kind> (check or repair), and after a repair
# each counter on disk.
expect_rows() { # <kind>
    local name counter after expected_status
    while read -r name counter after expected_status; do
        if [ "$expected_status" = OK ]; then
            expect_line "$folder\\$name: OK ("
        elif [ "$1" = check ]; then
            expect_line "$folder\\$name: NEEDS REPAIR (counter $counter, highest $after)"
        else
            expect_line "$folder\\$name: $expected_status (counter $counter -> $after)"
        fi
        if [ "$1" = repair ]; then
            got=$(gui_counter "$samples/$name")
            [ "$got" = "$after" ] || fail "$name: counter $got, expected $after"
        fi
    done <"$samples.expected"
}

run --check "$folder"
[ "$status" -eq 1 ] || fail "--check exited $status, expected 1"
expect_rows check
expect_summary "$sound" 0 "$lagging"
[ "$(cd "$samples" && sha256sum -- *)" = "$before" ] || fail "--check changed a table"

run "$folder"
[ "$status" -eq 0 ] || fail "the repair exited $status, expected 0"
expect_rows repair
expect_summary "$sound" "$lagging" 0

run --check "$folder"
[ "$status" -eq 0 ] || fail "--check after the repair exited $status, expected 0"
expect_summary "$tables" 0 0
log "passed ($exe)"
