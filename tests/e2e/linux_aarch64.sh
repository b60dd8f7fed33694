#!/bin/bash
# End-to-end: the Linux console program for 64-bit ARM, run here under QEMU's user-mode emulator
# (qemu-aarch64-static), and the x86-64 one give the same rows over the same folder: the sample
# tables, a file that is no table, and the corpus of real tables (when it is there), with --check and
# --health, as text, CSV and JSON, each under another locale. Every line, the summary and the exit
# status must be the same, and the x86-64 run must give the figures expected of the folder (see
# tests/e2e/same_rows.sh).
#   tests/e2e/linux_aarch64.sh <native build dir> <x86-64 program> <aarch64 program>
# The release's two static programs, say; the sample tables are built with the native build's
# tests/support/make_samples.
set -euo pipefail
[ $# -eq 3 ] || {
    echo "usage: $0 <native build dir> <x86-64 program> <aarch64 program>" >&2
    exit 2
}
make_samples=$(realpath "$1")/tests/support/make_samples
x86_64=$(realpath "$2")
aarch64=$(realpath "$3")
cd "$(dirname "$0")/../.."
log() { printf 'e2e x86-64/aarch64: %s\n' "$*"; }
fail() {
    printf 'e2e x86-64/aarch64: FAILED: %s\n' "$*" >&2
    exit 1
}
[ -x "$x86_64" ] || fail "no x86-64 program at $x86_64"
[ -x "$aarch64" ] || fail "no aarch64 program at $aarch64"
command -v qemu-aarch64-static >/dev/null || fail "no qemu-aarch64-static (Debian's qemu-user-static)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
first_name=x86-64
second_name=aarch64
source tests/e2e/same_rows.sh

first_folder=$data
second_folder=$data
# The two programs under different locales (the Japanese one tools/setup.sh makes, against C): the rows
# must not depend on the system's locales. QEMU gets no library path: the program must need none.
run_first() { # <out> <err> <args...>
    local out=$1 err=$2
    shift 2
    LC_ALL=C "$x86_64" "$@" --password-file "$passwords" "$data" >"$out" 2>"$err" </dev/null
}
run_second() { # <out> <err> <args...>
    local out=$1 err=$2
    shift 2
    LC_ALL=ja_JP.UTF-8 qemu-aarch64-static "$aarch64" "$@" --password-file "$passwords" "$data" \
        >"$out" 2>"$err" </dev/null
}

compare --check --recursive
compare --check --recursive --csv
compare --check --recursive --json
compare --health --recursive
compare --health --recursive --csv
compare --health --recursive --json
compare --locks --recursive
