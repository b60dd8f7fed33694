# shellcheck shell=bash disable=SC2154  # work, make_samples, first_folder...: set by the sourcing script
# The comparison shared by the end-to-end runs of two console programs over one folder
# (tests/e2e/linux_windows.sh, tests/e2e/linux_aarch64.sh). The folder holds the sample tables, a file
# that is no table, the corpus of real tables and the one of whole table families with their indexes
# and lock files (each when it is there); `compare <args...>` runs both programs on it with --check,
# --health or --locks, as text, CSV or JSON, and fails unless every line (paths made the same), the
# summary (without its date) and the exit status agree. Two programs that fail alike (both exit 64
# with nothing printed) would agree, so the first program's run must also give the figures expected
# of the folder: exit status 2 (the file that is no table; 0 with --locks, which reads no table), one
# row per .db file (none with --locks) and with --health or --locks one per lock file, the summary
# counting the tables, and for the sample tables exactly the rows tests/support/make_samples.cpp builds
# them for.
#
# Sourced (from the repository's root) by a script that has defined log and fail and set
#   work                      an empty folder of its own, which that script removes
#   make_samples              the native build's tests/support/make_samples
#   first_name, second_name   the two programs as the messages name them
# and that defines, before it calls compare,
#   first_folder, second_folder   how each program spells the folder "$data" (for the paths in its rows)
#   run_first, run_second <out> <err> <args...>   run that program with <args>, --password-file
#       "$passwords" and the folder as it spells them, input from /dev/null, standard output into <out>
#       and standard error into <err>; the function's exit status is the program's.

data=$work/data
mkdir -p "$data"
"$make_samples" "$data/samples" >/dev/null
# A file that is no table: an error row, whose message names the file.
printf '%3000s' '' | tr ' ' 'x' >"$data/samples/junk.db"
corpus=${TAVREL_CORPUS_DIR:-$PWD/../shared/corpus}
if [ -f "$corpus/MANIFEST.md" ]; then
    cp -r "$corpus" "$data/corpus"
else
    log "no corpus of real tables at $corpus"
fi
family=${TAVREL_CORPUS_FAMILY_DIR:-$PWD/../shared/corpus-family}
if [ -f "$family/MANIFEST.md" ]; then
    cp -r "$family" "$data/family"
else
    log "no corpus of table families at $family"
fi
passwords=$work/passwords.txt
printf '123\r\n' >"$passwords"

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

# Standard input's summary without CR and without the date and time a summary to a file starts with.
undated() { tr -d '\r' | sed -E 's/^[0-9T:-]{19} //'; }

# Every .db file below the folder (none is hidden): one row each; and with --health or --locks one row
# per lock file.
tables=$(find "$data" -type f -iname '*.db' | wc -l)
[ "$tables" -gt 7 ] || fail "only $tables tables in $data"
locks=$(find "$data" -type f \( -iname pdoxusrs.lck -o -iname paradox.lck -o -iname pdoxusrs.net \) | wc -l)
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

# Checks the first program's run (the second one's is the same, see compare) against the figures
# expected of the folder: its exit status, one row per table, the summary's count and, as text, the
# samples' rows.
expect_figures() { # <args...>
    local args=("$@") rows lock_rows summary_tables expected want_tables=$tables want_locks=0 want_status=2
    case " ${args[*]} " in
    *" --health "*) want_locks=$locks ;;
    *" --locks "*) want_locks=$locks want_tables=0 want_status=0 ;;
    esac
    [ "$first_status" = "$want_status" ] ||
        fail "tavrelc ${args[*]}: exit $first_status, expected $want_status"
    rows=$(grep -vc '^path,status,' "$work/first.sorted" || true)
    # A lock row's path ends in the lock file's name (text: before ": ", CSV: before ",", JSON: before '"').
    lock_rows=$(grep -Eic '/(pdoxusrs\.lck|paradox\.lck|pdoxusrs\.net)[:,"]' "$work/first.sorted" || true)
    [ "$lock_rows" = "$want_locks" ] ||
        fail "tavrelc ${args[*]}: $lock_rows lock file rows, expected $want_locks"
    [ "$((rows - lock_rows))" = "$want_tables" ] ||
        fail "tavrelc ${args[*]}: $((rows - lock_rows)) table rows, expected $want_tables"
    summary_tables=${first_summary%% *}
    [ "$summary_tables" = "$want_tables" ] || fail "tavrelc ${args[*]}: the summary counts $summary_tables tables, not $want_tables: $first_summary"
    case " ${args[*]} " in
    *" --csv "* | *" --json "*) return ;;
    *" --health "*) expected=$expected_health ;;
    *" --locks "*) return ;;
    *) expected=$expected_check ;;
    esac
    if ! diff <(printf '%s\n' "$expected") <(grep '^DATA/samples/' "$work/first.sorted") >"$work/diff"; then
        sed 's/^/    /' "$work/diff" >&2
        fail "tavrelc ${args[*]}: the sample tables' rows differ (< expected, > printed)"
    fi
}

# Runs both programs with <args> over the folder; compares their lines with the paths' folder and
# separators made the same, their summaries without the date, and their exit statuses.
compare() { # <args...>
    local args=("$@") second_status=0 second_summary
    first_status=0
    run_first "$work/first.out" "$work/first.err" "${args[@]}" || first_status=$?
    run_second "$work/second.out" "$work/second.err" "${args[@]}" || second_status=$?
    unify <"$work/first.out" "$first_folder" >"$work/first.sorted"
    unify <"$work/second.out" "$second_folder" >"$work/second.sorted"
    if ! diff "$work/first.sorted" "$work/second.sorted" >"$work/diff"; then
        sed 's/^/    /' "$work/diff" >&2
        fail "tavrelc ${args[*]}: the rows differ (< $first_name, > $second_name)"
    fi
    first_summary=$(undated <"$work/first.err")
    second_summary=$(undated <"$work/second.err")
    [ "$first_summary" = "$second_summary" ] ||
        fail "tavrelc ${args[*]}: summaries differ: $first_summary ($first_name) / $second_summary ($second_name)"
    [ "$first_status" = "$second_status" ] ||
        fail "tavrelc ${args[*]}: exit $first_status from $first_name, $second_status from $second_name"
    expect_figures "${args[@]}"
    log "tavrelc ${args[*]}: $(wc -l <"$work/first.sorted") rows the same, exit $first_status; $first_summary"
}
