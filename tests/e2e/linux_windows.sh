#!/bin/bash
# End-to-end: the Linux console program and the Windows one give the same rows over the same folder:
# the sample tables, a file that is no table, and the corpus of real tables (when it is
# there), with --check and --health, as text and as CSV. Paths aside (Z:\...\ against /.../), every
# line and the summary must be the same, and so must the exit status. Two programs that fail alike
# (both exit 64 with nothing printed) would agree, so each run must also give the figures expected of
# the folder: exit status 2 (the file that is no table), one row per .db file, the summary counting
# them, and for the sample tables exactly the rows tests/support/make_samples.cpp builds them for.
#   tests/e2e/linux_windows.sh <native build dir> <Windows build dir>
set -euo pipefail
[ $# -eq 2 ] || {
    echo "usage: $0 <native build dir> <Windows build dir>" >&2
    exit 2
}
native=$(realpath "$1")/app/tavrelc
windows=$(realpath "$2")/app/tavrelc.exe
cd "$(dirname "$0")/../.."
root=$PWD
log() { printf 'e2e linux/windows: %s\n' "$*"; }
fail() {
    printf 'e2e linux/windows: FAILED: %s\n' "$*" >&2
    exit 1
}
[ -x "$native" ] || fail "no native program at $native"
[ -f "$windows" ] || fail "no Windows program at $windows"

work=$(mktemp -d)
trap 'rm -rf "$work"; wineserver -k 2>/dev/null || true' EXIT
data=$work/data
mkdir -p "$data"
"$(dirname "$native")/../tests/support/make_samples" "$data/samples" >/dev/null
# A file that is no table: an error row, whose message names the file.
printf '%3000s' '' | tr ' ' 'x' >"$data/samples/junk.db"
corpus=${TAVREL_CORPUS_DIR:-$root/../shared/corpus}
if [ -f "$corpus/MANIFEST.md" ]; then
    cp -r "$corpus" "$data/corpus"
else
    log "no corpus of real tables at $corpus: the samples only"
fi
printf '123\r\n' >"$work/passwords.txt"
windows_data="Z:$(printf '%s' "$data" | tr / '\\')"

# Standard input's lines without CR, each path below <folder> as "DATA/..." with '/' separators (in
# JSON lines, in the strings as read), sorted.
unify() { # <folder>
    python3 -c '
import json, re, sys
folder = sys.argv[1]
below = re.compile(re.escape(folder) + r"([^ ,:;\"]*)")
def paths(text):
    return below.sub(lambda m: "DATA" + m.group(1).replace("\\", "/"), text)
lines = []
for line in sys.stdin.read().replace("\r\n", "\n").splitlines():
    if line.startswith("{"):
        row = json.loads(line)
        row = {k: paths(v) if isinstance(v, str) else v for k, v in row.items()}
        line = json.dumps(row, ensure_ascii=False, separators=(",", ":"))
    else:
        line = paths(line)
    lines.append(line)
print("\n".join(sorted(lines)))
' "$1"
}

# Every .db file below the folder (none is hidden): one row each.
tables=$(find "$data" -type f -iname '*.db' | wc -l)
[ "$tables" -gt 7 ] || fail "only $tables tables in $data"
# The rows of the sample tables, with --check and with --health (the rows after the paths' folder is
# made "DATA"; the junk file's message names it).
junk='DATA/samples/junk.db: ERROR: Cannot read table "DATA/samples/junk.db": not a Paradox table (file type byte 0x78)'
expected_check="DATA/samples/CUSTOMER.DB: NEEDS REPAIR (counter 12, highest 40)
DATA/samples/Invoices.db: OK (counter 0, highest 0)
DATA/samples/RATES.DB: OK (no auto-increment field)
DATA/samples/VENDORS.DB: OK (counter 8, highest 8)
DATA/samples/history.db: NEEDS REPAIR (counter 1, highest 600)
$junk
DATA/samples/orders.db: NEEDS REPAIR (counter 4, highest 31)"
behind() { # <name> <counter> <highest>
    printf 'DATA/samples/%s: NEEDS REPAIR (counter %s, highest %s); counter-behind: the counter %s is behind the highest value %s: the next insert collides; missing-index: a keyed table without its primary index %s.PX' \
        "$1" "$2" "$3" "$2" "$3" "${1%.*}"
}
expected_health="$(behind CUSTOMER.DB 12 40)
DATA/samples/Invoices.db: WARNING (counter 0, highest 0); missing-index: a keyed table without its primary index Invoices.PX
DATA/samples/RATES.DB: OK (no auto-increment field)
DATA/samples/VENDORS.DB: WARNING (counter 8, highest 8); missing-index: a keyed table without its primary index VENDORS.PX
$(behind history.db 1 600)
$junk
$(behind orders.db 4 31)"

# Checks the Linux run (the Windows one is the same, see compare) against the figures expected of the
# folder: its exit status, one row per table, the summary's count and, as text, the samples' rows.
expect_figures() { # <args...>
    local args=("$@") rows summary_tables expected
    [ "$linux_status" = 2 ] || fail "tavrelc ${args[*]}: exit $linux_status, expected 2 (the junk file)"
    rows=$(grep -vc '^path,status,' "$work/linux.sorted" || true)
    [ "$rows" = "$tables" ] || fail "tavrelc ${args[*]}: $rows rows, expected one per table: $tables"
    summary_tables=${linux_summary%% *}
    [ "$summary_tables" = "$tables" ] || fail "tavrelc ${args[*]}: the summary counts $summary_tables tables, not $tables: $linux_summary"
    case " ${args[*]} " in
    *" --csv "* | *" --json "*) return ;;
    *" --health "*) expected=$expected_health ;;
    *) expected=$expected_check ;;
    esac
    if ! diff <(printf '%s\n' "$expected") <(grep '^DATA/samples/' "$work/linux.sorted") >"$work/diff"; then
        sed 's/^/    /' "$work/diff" >&2
        fail "tavrelc ${args[*]}: the sample tables' rows differ (< expected, > printed)"
    fi
}

# Runs both programs with <args> over the folder; compares their lines with the paths' folder and
# separators made the same, their summaries without the date, and their exit statuses.
compare() {
    local args=("$@") windows_status=0
    linux_status=0
    "$native" "${args[@]}" --password-file "$work/passwords.txt" "$data" \
        >"$work/linux.out" 2>"$work/linux.err" </dev/null || linux_status=$?
    tools/wine-run.sh "$windows" "${args[@]}" --password-file "Z:$(printf '%s' "$work/passwords.txt" | tr / '\\')" \
        "$windows_data" >"$work/windows.raw" 2>"$work/windows.err.raw" </dev/null || windows_status=$?
    unify <"$work/windows.raw" "$windows_data" >"$work/windows.out"
    unify <"$work/linux.out" "$data" >"$work/linux.sorted"
    if ! diff "$work/windows.out" "$work/linux.sorted" >"$work/diff"; then
        sed 's/^/    /' "$work/diff" >&2
        fail "tavrelc ${args[*]}: the rows differ (< Windows, > Linux)"
    fi
    local windows_summary
    linux_summary=$(sed -E 's/^[0-9T:-]{19} //' "$work/linux.err")
    windows_summary=$(tr -d '\r' <"$work/windows.err.raw" | sed -E 's/^[0-9T:-]{19} //')
    [ "$linux_summary" = "$windows_summary" ] || fail "tavrelc ${args[*]}: summaries differ: $windows_summary / $linux_summary"
    [ "$linux_status" = "$windows_status" ] || fail "tavrelc ${args[*]}: exit $windows_status on Windows, $linux_status on Linux"
    expect_figures "${args[@]}"
    log "tavrelc ${args[*]}: $(wc -l <"$work/linux.sorted") rows the same, exit $linux_status; $linux_summary"
}

compare --check --recursive
compare --health --recursive
compare --health --recursive --csv
compare --check --recursive --json
