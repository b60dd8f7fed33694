#!/bin/bash
# End-to-end: the README's cron line, taken from the README itself, run as cron runs it: by `sh -c`, as
# an unprivileged user (nobody, through runuser, when this runs as root; else this user), with only
# HOME, LOGNAME, SHELL and cron's PATH set. The program's path and the data folder are replaced by the
# built program and a folder of sample tables. Two nights in a row: the log folder must be made, and
# each night must append its rows (one JSON object per table) and its dated summary.
#   tests/e2e/cron_line.sh <native build dir>
set -euo pipefail
[ $# -eq 1 ] || {
    echo "usage: $0 <native build dir>" >&2
    exit 2
}
build=$(realpath "$1")
cd "$(dirname "$0")/../.."
log() { printf 'e2e cron line: %s\n' "$*"; }
fail() {
    printf 'e2e cron line: FAILED: %s\n' "$*" >&2
    exit 1
}
[ -x "$build/app/tavrelc" ] || fail "no native program at $build/app/tavrelc"
[ -x "$build/tests/support/make_samples" ] || fail "no sample maker at $build/tests/support/make_samples"

line=$(grep -m1 -E '^30 2 \* \* \* ' README.md) || fail "README.md has no cron line (30 2 * * * ...)"
command=${line#30 2 \* \* \* }
program=/usr/local/bin/tavrelc
folder=/srv/paradox/data
[[ $command == *"$program "* ]] || fail "the README's cron line does not run $program: $command"
[[ $command == *" $folder "* ]] || fail "the README's cron line does not check $folder: $command"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
install -m 755 "$build/app/tavrelc" "$work/tavrelc"
"$build/tests/support/make_samples" "$work/data" >/dev/null
chmod -R a+rX "$work/data"
tables=$(find "$work/data" -maxdepth 1 -iname '*.db' | wc -l)
[ "$tables" -gt 0 ] || fail "no sample tables"
home=$work/home
mkdir "$home"

command=${command//$program/$work/tavrelc}
command=${command//$folder/$work/data}
if [ "$(id -u)" -eq 0 ]; then
    user=nobody
    chown "$user" "$home"
    as_user=(runuser -u "$user" --)
else
    user=$(id -un)
    as_user=()
fi
log "as $user: $command"

night() {
    local status=0
    "${as_user[@]}" env -i HOME="$home" LOGNAME="$user" SHELL=/bin/sh PATH=/usr/bin:/bin \
        /bin/sh -c "$command" >"$work/cron-mail" 2>&1 || status=$?
    # Cron mails whatever the line itself prints: the program's output all goes to the logs.
    [ ! -s "$work/cron-mail" ] || fail "the line printed (cron would mail it): $(cat "$work/cron-mail")"
    # --health: 1 when a sample table has a finding, never 2 (a table or folder not read) or 64.
    [ "$status" -le 1 ] || fail "the line exited $status"
}

for nights in 1 2; do
    night
    rows=$(find "$home" -name health.jsonl)
    summaries=$(find "$home" -name summary.log)
    [ -n "$rows" ] && [ -n "$summaries" ] || fail "night $nights: no logs under the user's home: $(find "$home")"
    [ "$(wc -l <"$rows")" -eq $((tables * nights)) ] ||
        fail "night $nights: $(wc -l <"$rows") rows in $rows, expected $((tables * nights))"
    bad=$(grep -vc "^{\"path\":\"$work/data/[^\"]*\",\"status\":\"" "$rows" || true)
    [ "$bad" -eq 0 ] || fail "night $nights: $bad rows are not one table's JSON object: $(cat "$rows")"
    [ "$(wc -l <"$summaries")" -eq "$nights" ] || fail "night $nights: summaries: $(cat "$summaries")"
    grep -qE "^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2} $tables tables: .*warnings?$" \
        <(tail -n1 "$summaries") || fail "night $nights: the summary is not dated and complete: $(cat "$summaries")"
    owner=$(stat -c %U "$rows")
    [ "$owner" = "$user" ] || fail "the log belongs to $owner, not $user"
done
log "two nights: $((tables * 2)) rows and 2 dated summaries in the logs of $user"
