#!/bin/bash
# End-to-end: the Linux console program and the Windows one give the same rows over the same folder:
# the sample tables, a file that is no table, the corpus of real tables and the one of table families
# with their lock files (when they are there), with --check, --health and --locks, as text, CSV and
# JSON. Paths aside (Z:\...\ against /.../), every line and the
# summary must be the same, and so must the exit status, and the Linux run must give the figures
# expected of the folder (see tests/e2e/same_rows.sh).
#   tests/e2e/linux_windows.sh <native build dir> <Windows build dir> [<Linux program>]
# The Linux program is the native build's unless named (the release's static one, say); the sample
# tables are built with the native build's tests/support/make_samples.
set -euo pipefail
[ $# -eq 2 ] || [ $# -eq 3 ] || {
    echo "usage: $0 <native build dir> <Windows build dir> [<Linux program>]" >&2
    exit 2
}
native_build=$(realpath "$1")
native=$(realpath "${3:-$native_build/app/tavrelc}")
windows=$(realpath "$2")/app/tavrelc.exe
make_samples=$native_build/tests/support/make_samples
cd "$(dirname "$0")/../.."
log() { printf 'e2e linux/windows: %s\n' "$*"; }
fail() {
    printf 'e2e linux/windows: FAILED: %s\n' "$*" >&2
    exit 1
}
[ -x "$native" ] || fail "no Linux program at $native"
[ -f "$windows" ] || fail "no Windows program at $windows"

work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
first_name=Linux
second_name=Windows
source tests/e2e/same_rows.sh

windows_path() { printf 'Z:%s' "$1" | tr / '\\'; }
first_folder=$data
second_folder=$(windows_path "$data")
run_first() { # <out> <err> <args...>
    local out=$1 err=$2
    shift 2
    "$native" "$@" --password-file "$passwords" "$data" >"$out" 2>"$err" </dev/null
}
run_second() { # <out> <err> <args...>
    local out=$1 err=$2
    shift 2
    tools/wine-run.sh "$windows" "$@" --password-file "$(windows_path "$passwords")" "$second_folder" \
        >"$out" 2>"$err" </dev/null
}

log "the Linux program: $native"
compare --check --recursive
compare --health --recursive
compare --health --recursive --csv
compare --check --recursive --json
compare --health --recursive --json
compare --locks --recursive
