#!/bin/bash
# End-to-end: the console program on the sample tables, as a script runs it. --check reports the
# tables that need repair and writes nothing (exit 1); a repair raises their counters (exit 0); --check
# afterwards finds nothing to do (exit 0) and writes nothing. In each run every line on standard output
# (path, status and figures) and the summary on standard error are compared whole with the lines
# written out below.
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

# Compares what the last run printed with <expected lines> (the table lines, each without the folder
# and its "\", which every line must start with; in any order, as the folder lists them) and <summary>
# (all of standard error). Every line must match whole: path, status and figures.
expect_output() { # <expected lines> <summary>
    local want got line
    want=$(while IFS= read -r line; do printf '%s\\%s\n' "$folder" "$line"; done <<<"$1" | LC_ALL=C sort)
    got=$(LC_ALL=C sort "$out/tavrelc.out")
    if [ "$got" != "$want" ]; then
        diff <(printf '%s\n' "$want") <(printf '%s\n' "$got") | sed 's/^/    /' >&2 || true
        fail "the lines differ from the expected ones (< expected, > printed)"
    fi
    # Written to a file, the summary starts with the local date and time, so that nights can be told apart.
    local err
    err=$(cat "$out/tavrelc.err")
    [[ $err =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\ (.*)$ ]] || fail "summary without its date: $err"
    [ "${BASH_REMATCH[1]}" = "$2" ] || fail "standard error: $err, expected: <date> $2"
}

# Checks each counter on disk after the repair against the sample generator's list.
expect_counters() {
    local name counter after expected_status got
    while read -r name counter after expected_status; do
        got=$(gui_counter "$samples/$name")
        [ "$got" = "$after" ] || fail "$name: counter $got, expected $after"
    done <"$samples.expected"
}

before=$(cd "$samples" && sha256sum -- *)

# What each run must print for the sample tables (tests/support/make_samples.cpp).
run --check "$folder"
[ "$status" -eq 1 ] || fail "--check exited $status, expected 1"
expect_output 'CUSTOMER.DB: NEEDS REPAIR (counter 12, highest 40)
VENDORS.DB: OK (counter 8, highest 8)
orders.db: NEEDS REPAIR (counter 4, highest 31)
Invoices.db: OK (counter 0, highest 0)
RATES.DB: OK (no auto-increment field)
history.db: NEEDS REPAIR (counter 1, highest 600)' \
    '6 tables: 3 OK, 0 fixed, 3 need repair, 0 errors'
[ "$(cd "$samples" && sha256sum -- *)" = "$before" ] || fail "--check changed a table"

run "$folder"
[ "$status" -eq 0 ] || fail "the repair exited $status, expected 0"
expect_output 'CUSTOMER.DB: FIXED: Table repaired (counter 12 -> 40)
VENDORS.DB: OK (counter 8, highest 8)
orders.db: FIXED: Table repaired (counter 4 -> 31)
Invoices.db: OK (counter 0, highest 0)
RATES.DB: OK (no auto-increment field)
history.db: FIXED: Table repaired (counter 1 -> 600)' \
    '6 tables: 3 OK, 3 fixed, 0 need repair, 0 errors'
expect_counters
repaired=$(cd "$samples" && sha256sum -- *)

run --check "$folder"
[ "$status" -eq 0 ] || fail "--check after the repair exited $status, expected 0"
expect_output 'CUSTOMER.DB: OK (counter 40, highest 40)
VENDORS.DB: OK (counter 8, highest 8)
orders.db: OK (counter 31, highest 31)
Invoices.db: OK (counter 0, highest 0)
RATES.DB: OK (no auto-increment field)
history.db: OK (counter 600, highest 600)' \
    '6 tables: 6 OK, 0 fixed, 0 need repair, 0 errors'
[ "$(cd "$samples" && sha256sum -- *)" = "$repaired" ] || fail "--check after the repair changed a table"
log "passed ($exe)"
